#include "tools/level/level_files.h"

#include <cmath>

#include "platform/assets/data_asset.h"
#include "platform/store/atomic_file.h"

namespace rf {

std::optional<LevelData> LoadNamedLevel(const std::string& what, std::string* error) {
    const bool file = what.find('/') != std::string::npos || what.ends_with(".json");
    return file ? LoadLevelDataFile(what, error) : LoadLevelData(what, error);
}

namespace {

using Json = nlohmann::ordered_json;

double Round3(float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; }

Json Pair(glm::vec2 v) { return Json::array({Round3(v.x), Round3(v.y)}); }
Json Triple(glm::vec3 v) { return Json::array({Round3(v.x), Round3(v.y), Round3(v.z)}); }

Json BoxJson(const LevelData::Box& b, bool withPosition = true) {
    Json j = Json::object();
    if (withPosition) j["position"] = Pair(b.position);
    j["size"] = Pair(b.size);
    if (b.rotation != 0) j["rotation"] = Round3(b.rotation);
    if (b.depth != 2) j["depth"] = Round3(b.depth);
    return j;
}

template <class J>
void CompactTo(const J& v, std::string& out) {
    if (v.is_object()) {
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            out += J(it.key()).dump() + ": ";
            CompactTo(it.value(), out);
        }
        out += '}';
    } else if (v.is_array()) {
        out += '[';
        for (size_t i = 0; i < v.size(); ++i) {
            if (i) out += ", ";
            CompactTo(v[i], out);
        }
        out += ']';
    } else {
        out += v.dump();
    }
}

template <class J>
void FormatTo(const J& v, int indent, std::string& out) {
    constexpr size_t kLine = 116;
    std::string compact;
    CompactTo(v, compact);
    const bool container = v.is_object() || v.is_array();
    if (!container || (compact.size() + static_cast<size_t>(indent) <= kLine && indent > 0) || v.empty()) {
        out += compact;
        return;
    }
    const std::string pad(static_cast<size_t>(indent + 2), ' ');
    if (v.is_object()) {
        out += "{\n";
        size_t i = 0;
        for (auto it = v.begin(); it != v.end(); ++it, ++i) {
            out += pad + J(it.key()).dump() + ": ";
            FormatTo(it.value(), indent + 2, out);
            out += i + 1 < v.size() ? ",\n" : "\n";
        }
        out += std::string(static_cast<size_t>(indent), ' ') + "}";
    } else {
        out += "[\n";
        for (size_t i = 0; i < v.size(); ++i) {
            out += pad;
            FormatTo(v[i], indent + 2, out);
            out += i + 1 < v.size() ? ",\n" : "\n";
        }
        out += std::string(static_cast<size_t>(indent), ' ') + "]";
    }
}

}  // namespace

nlohmann::ordered_json LevelToJson(const LevelData& level) {
    Json j = Json::object();
    j["startPad"] = level.startPad;
    j["pads"] = Json::array();
    for (size_t i = 0; i < level.pads.size(); ++i) {
        const LevelData::Pad& p = level.pads[i];
        Json pad = Json::object();
        pad["position"] = Pair(p.position);
        if (p.rotation != 0) pad["rotation"] = Round3(p.rotation);
        if (p.size != glm::vec2(3, 0.6f)) pad["size"] = Pair(p.size);
        if (p.depth != 2) pad["depth"] = Round3(p.depth);
        pad["bounces"] = Json::array();
        for (const LevelData::Bounce& b : p.bounces) {
            Json bounce = {{"givenSpeed", Round3(b.givenSpeed)}, {"angle", Round3(b.angle)}};
            const ArcTarget next = i + 1 < level.pads.size() ? ArcTarget{ArcTarget::Kind::Pad, static_cast<int>(i + 1)}
                                                             : ArcTarget{ArcTarget::Kind::Horse, 0};
            if (!(b.target == next) || i + 1 == level.pads.size()) bounce["target"] = b.target.ToString();
            pad["bounces"].push_back(bounce);
        }
        j["pads"].push_back(pad);
    }
    if (!level.ramps.empty()) {
        j["ramps"] = Json::array();
        for (const LevelData::Ramp& r : level.ramps) {
            Json ramp = {{"startPoint", Pair(r.startPoint)}, {"endPoint", Pair(r.endPoint)},
                         {"velocity", Round3(r.velocity)}, {"thickness", Round3(r.thickness)}};
            if (r.depth != 2) ramp["depth"] = Round3(r.depth);
            ramp["target"] = r.target.ToString();
            j["ramps"].push_back(ramp);
        }
    }
    if (!level.catapults.empty()) {
        j["catapults"] = Json::array();
        for (const LevelData::Catapult& c : level.catapults) {
            Json cat = {{"pivot", Pair(c.pivot)},
                        {"armLength", Round3(c.armLength)},
                        {"armThickness", Round3(c.armThickness)},
                        {"startRotation", Round3(c.startRotation)},
                        {"targetRotation", Round3(c.targetRotation)},
                        {"rotationTime", Round3(c.rotationTime)},
                        {"givenSpeed", Round3(c.givenSpeed)},
                        {"kickDelay", Round3(c.kickDelay)}};
            cat["rotationCurve"] = Json::array();
            for (glm::vec2 k : c.rotationCurve) cat["rotationCurve"].push_back(Pair(k));
            cat["trigger"] = BoxJson(c.trigger);
            cat["target"] = c.target.ToString();
            j["catapults"].push_back(cat);
        }
    }
    for (const auto& [key, list] : {std::pair{"touchableBoxes", &level.touchableBoxes},
                                    std::pair{"deadlyBoxes", &level.deadlyBoxes}}) {
        if (list->empty()) continue;
        j[key] = Json::array();
        for (const LevelData::Box& b : *list) j[key].push_back(BoxJson(b));
    }
    j["horse"] = {{"position", Pair(level.horse.position)}, {"runTime", Round3(level.horse.runTime)},
                  {"moveSpeed", Round3(level.horse.moveSpeed)}};
    Json ground = {{"y", Round3(level.ground.y)}};
    // An unset extent (as a generated level has) is left to the loader's default.
    if (level.ground.extent != glm::vec2(0, 0)) ground["extent"] = Pair(level.ground.extent);
    if (level.ground.thickness != 1) ground["thickness"] = Round3(level.ground.thickness);
    if (level.ground.depth != 20) ground["depth"] = Round3(level.ground.depth);
    j["ground"] = ground;
    const LevelData::Scenery& s = level.scenery;
    Json scenery = {{"blockLength", Round3(s.blockLength)},
                    {"repeatersCount", s.repeatersCount},
                    {"nextPosDelay", s.nextPosDelay},
                    {"position", Triple(s.position)}};
    if (s.offset != glm::vec3(0)) scenery["offset"] = Triple(s.offset);
    if (s.usingLayers != std::vector<int>{9}) scenery["usingLayers"] = s.usingLayers;
    if (!s.colors.empty()) {
        scenery["colors"] = Json::array();
        for (glm::vec3 c : s.colors) scenery["colors"].push_back(Triple(c));
    }
    j["scenery"] = scenery;
    const LevelData::Camera& c = level.camera;
    Json camera = {{"offset", Triple(c.offset)}, {"rotation", Triple(c.rotation)},
                   {"horizontalFOV", std::round(static_cast<double>(c.horizontalFOV) * 1e5) / 1e5}};
    if (c.lerpOn) camera["lerpOn"] = true;
    if (c.lerpSpeed != 10) camera["lerpSpeed"] = Round3(c.lerpSpeed);
    j["camera"] = camera;
    const LevelData::Generator& g = level.generator;
    Json gen = {{"defaultDistance", Round3(g.defaultDistance)}, {"defaultHeight", Round3(g.defaultHeight)},
                {"bouncerInactiveTime", Round3(g.bouncerInactiveTime)}};
    if (g.removeEmpty) gen["removeEmpty"] = true;
    if (g.autoPos) gen["autoPos"] = true;
    if (g.CustomSoftValue) gen["CustomSoftValue"] = true;
    if (!g.setPlayerToStart) gen["setPlayerToStart"] = false;
    if (g.debugTime != 10) gen["debugTime"] = Round3(g.debugTime);
    if (g.debugPeriod != 0.2f) gen["debugPeriod"] = Round3(g.debugPeriod);
    j["generator"] = gen;
    const LevelData::Rider& r = level.rider;
    j["rider"] = {{"torquePower", Round3(r.torquePower)},
                  {"acceliration", Round3(r.acceliration)},
                  {"torqueInertion", Round3(r.torqueInertion)},
                  {"torqueInertionAfterKick", Round3(r.torqueInertionAfterKick)},
                  {"angleToFlip", Round3(r.angleToFlip)},
                  {"immortalTimerAfterBounce", Round3(r.immortalTimerAfterBounce)},
                  {"height", Round3(r.height)}};
    j["controller"] = {{"startKickForce", Round3(level.startKickForce)}};
    return j;
}

std::string FormatLevelJson(const nlohmann::ordered_json& json) {
    std::string out;
    FormatTo(json, 0, out);
    out += '\n';
    return out;
}

bool WriteLevelFile(const LevelData& level, const std::filesystem::path& file, std::string* error) {
    return WriteFileAtomic(file, FormatLevelJson(LevelToJson(level)), error);
}

bool WriteSpeedsIntoFile(const LevelData& level, const std::filesystem::path& file, std::string* error) {
    const std::optional<std::string> text = ReadTextFile(file, error);
    if (!text) return false;
    Json j = Json::parse(*text, nullptr, false);
    auto fail = [&](const std::string& why) {
        if (error) *error = file.string() + ": " + why;
        return false;
    };
    if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
    auto list = [&](const char* key, size_t count) -> Json* {
        if (count == 0) return nullptr;
        if (!j.contains(key) || !j[key].is_array() || j[key].size() != count) return nullptr;
        return &j[key];
    };
    if (Json* pads = list("pads", level.pads.size())) {
        for (size_t i = 0; i < level.pads.size(); ++i) {
            Json& bounces = (*pads)[i]["bounces"];
            if (!bounces.is_array() || bounces.size() != level.pads[i].bounces.size())
                return fail("/pads/" + std::to_string(i) + "/bounces: the file no longer matches the level");
            for (size_t k = 0; k < bounces.size(); ++k) bounces[k]["givenSpeed"] = Round3(level.pads[i].bounces[k].givenSpeed);
        }
    } else {
        return fail("/pads: the file no longer matches the level");
    }
    if (Json* ramps = list("ramps", level.ramps.size()))
        for (size_t i = 0; i < level.ramps.size(); ++i) (*ramps)[i]["velocity"] = Round3(level.ramps[i].velocity);
    if (Json* cats = list("catapults", level.catapults.size()))
        for (size_t i = 0; i < level.catapults.size(); ++i) (*cats)[i]["givenSpeed"] = Round3(level.catapults[i].givenSpeed);
    return WriteFileAtomic(file, FormatLevelJson(j), error);
}

}  // namespace rf
