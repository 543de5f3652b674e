/*
 * Turns level data into JSON text in one layout and back into files. Writing a whole level builds
 * the JSON from the level's records; writing speeds instead parses the existing file and changes
 * numbers in that tree, so the fields it does not touch survive. Both then go through the same
 * formatter and the same checked write, which reads the text back before the file is replaced. The
 * JSON type keeps keys in insertion order, so the order of assignments here is the order in the
 * file.
 */
#include "tools/level/level_files.h"

#include <cmath>

#include "platform/assets/data_asset.h"
#include "platform/store/atomic_file.h"

namespace rf {

// "name.json" and "./name" are opened as files, while plain "name" is looked up in the catalogue,
// so a file without the extension needs a slash in its path.
std::optional<LevelData> LoadNamedLevel(const std::string& what, std::string* error) {
    const bool file = what.find('/') != std::string::npos || what.ends_with(".json");
    return file ? LoadLevelDataFile(what, error) : LoadLevelData(what, error);
}

namespace {

using Json = nlohmann::ordered_json;

// Widens to double before rounding so the number prints short: the float nearest 7.3 would
// otherwise be written as 7.300000190734863.
double Round3(float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; }


// Writes a value on one line, with a space after each comma and colon, which dump() without an
// indent leaves out. Keys go through dump() as well, so they are quoted and escaped.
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

// Writes v at the given indent, on one line if it fits and else one member per line, each
// formatted by the same rule two columns deeper. The caller has already written the leading spaces
// and the key, so nothing is padded before the opening bracket.
template <class J>
void FormatTo(const J& v, int indent, std::string& out) {
    constexpr size_t kLine = 116;
    std::string compact;
    CompactTo(v, compact);
    const bool container = v.is_object() || v.is_array();
    // Indent 0 is the whole document, which is broken up however short it is, unless it is empty.
    // At indent 2 a value of 114 characters stays on one line and one of 115 is split; the key and
    // the comma are not counted.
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


// The text is read back with the game's own level reader before it is
// written: a tool never writes a level file the game would refuse.
bool WriteCheckedLevelFile(const std::string& text, const std::filesystem::path& file, std::string* error) {
    std::string why;
    // The reason goes into a local string first, as error may be null.
    if (!ReadLevelDataText(text, file, &why)) {
        if (error) *error = "not written, the game would refuse it: " + why;
        return false;
    }
    return WriteFileAtomic(file, text, error);
}

}  // namespace

// Builds the tree in the order the file shows it. Pads are written even when there are none, while
// empty ramp, catapult and box lists are left out.
nlohmann::ordered_json LevelToJson(const LevelData& level) {
    // Each record's own fields come from its field table (defaults and all);
    // written here are only the parts whose place or default depends on the
    // level around them: the lists, a bounce's target, a catapult's trigger.
    auto fields = [](const auto& record) {
        // Starts as an object so that a record with nothing to write gives {} and not null.
        Json j = Json::object();
        std::decay_t<decltype(record)>::Fields().Write(record, j);
        return j;
    };
    Json j = Json::object();
    j["startPad"] = level.startPad;
    j["pads"] = Json::array();
    for (size_t i = 0; i < level.pads.size(); ++i) {
        const LevelData::Pad& p = level.pads[i];
        Json pad = fields(p);
        pad["bounces"] = Json::array();
        for (const LevelData::Bounce& b : p.bounces) {
            Json bounce = fields(b);
            // The reader aims a bounce without a target at the next pad, and
            // the last pad's at the horse; the last pad's is always written.
            const ArcTarget next = i + 1 < level.pads.size() ? ArcTarget{ArcTarget::Kind::Pad, static_cast<int>(i + 1)}
                                                             : ArcTarget{ArcTarget::Kind::Horse, 0};
            // With three pads, a bounce on pad 0 aimed at pad 1 gets no target, one aimed at the
            // horse does, and those on pad 2 are written either way. This must stay in step with
            // the reader's default, or bounces would change target on reloading.
            if (!(b.target == next) || i + 1 == level.pads.size()) bounce["target"] = b.target.ToString();
            pad["bounces"].push_back(bounce);
        }
        j["pads"].push_back(pad);
    }
    if (!level.ramps.empty()) {
        j["ramps"] = Json::array();
        for (const LevelData::Ramp& r : level.ramps) {
            Json ramp = fields(r);
            ramp["target"] = r.target.ToString();
            j["ramps"].push_back(ramp);
        }
    }
    if (!level.catapults.empty()) {
        j["catapults"] = Json::array();
        for (const LevelData::Catapult& c : level.catapults) {
            Json cat = fields(c);
            cat["trigger"] = fields(c.trigger);
            cat["target"] = c.target.ToString();
            j["catapults"].push_back(cat);
        }
    }
    for (const auto& [key, list] : {std::pair{"touchableBoxes", &level.touchableBoxes},
                                    std::pair{"deadlyBoxes", &level.deadlyBoxes}}) {
        if (list->empty()) continue;
        j[key] = Json::array();
        for (const LevelData::Box& b : *list) j[key].push_back(fields(b));
    }
    j["horse"] = fields(level.horse);
    // An unset extent (as a generated level has) is left to the loader's default.
    j["ground"] = fields(level.ground);
    j["scenery"] = fields(level.scenery);
    j["camera"] = fields(level.camera);
    j["generator"] = fields(level.generator);
    j["rider"] = fields(level.rider);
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
    return WriteCheckedLevelFile(FormatLevelJson(LevelToJson(level)), file, error);
}

// All changes are made to the tree in memory and written once at the end, so a failure on the way
// leaves the file as it was.
bool WriteSpeedsIntoFile(const LevelData& level, const std::filesystem::path& file, std::string* error) {
    const std::optional<std::string> text = ReadTextFile(file, error);
    if (!text) return false;
    // The false turns exceptions off: bad JSON comes back as a discarded value, which is tested
    // below.
    Json j = Json::parse(*text, nullptr, false);
    auto fail = [&](const std::string& why) {
        if (error) *error = file.string() + ": " + why;
        return false;
    };
    if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
    // Finds a list whose length equals the level's, since entries are paired by index. Null stands
    // for a count of zero as well as for a mismatch. contains() comes first because [] on a
    // missing key would add it to the tree.
    auto list = [&](const char* key, size_t count) -> Json* {
        if (count == 0) return nullptr;
        if (!j.contains(key) || !j[key].is_array() || j[key].size() != count) return nullptr;
        return &j[key];
    };
    if (Json* pads = list("pads", level.pads.size())) {
        for (size_t i = 0; i < level.pads.size(); ++i) {
            // A pad without bounces gets a null here, which the array test below turns into a
            // failure.
            Json& bounces = (*pads)[i]["bounces"];
            if (!bounces.is_array() || bounces.size() != level.pads[i].bounces.size())
                return fail("/pads/" + std::to_string(i) + "/bounces: the file no longer matches the level");
            // An existing givenSpeed is replaced where it stands; a missing one is added after the
            // bounce's other keys.
            for (size_t k = 0; k < bounces.size(); ++k) bounces[k]["givenSpeed"] = Round3(level.pads[i].bounces[k].givenSpeed);
        }
    } else {
        return fail("/pads: the file no longer matches the level");
    }
    if (Json* ramps = list("ramps", level.ramps.size()))
        for (size_t i = 0; i < level.ramps.size(); ++i) (*ramps)[i]["velocity"] = Round3(level.ramps[i].velocity);
    if (Json* cats = list("catapults", level.catapults.size()))
        for (size_t i = 0; i < level.catapults.size(); ++i) (*cats)[i]["givenSpeed"] = Round3(level.catapults[i].givenSpeed);
    return WriteCheckedLevelFile(FormatLevelJson(j), file, error);
}

}  // namespace rf
