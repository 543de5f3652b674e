/*
 * Turns level data into solved speeds, JSON files, problem reports and pictures. A pad layout
 * becomes a level by way of the launch solver, which writes its speeds back into the level it is
 * given. The checks step arcs on the physics path, follow the route from the start pad and gather
 * what they find as text. A picture samples its arcs from the real scene pieces in a short-lived
 * headless engine, then paints them into an RGBA buffer after that engine is gone. Launch labels
 * such as "pads/1/bounces/0" name the same arc in all of these results.
 */
#include "tools/level/level_tools.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>

// The PNG encoder, compiled here with internal linkage so that it cannot
// clash with another copy elsewhere in the program.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "game/bouncer.h"
#include "game/level_catalogue.h"
#include "game/level_generator.h"
#include "game/level_pieces.h"
#include "game/player_controller.h"
#include "platform/assets/data_asset.h"
#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/store/atomic_file.h"
#include "scenes/level_scene.h"

namespace rf {
namespace {

// Degrees times this gives radians; dividing radians by it gives degrees, as the ramp angle below
// does.
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// Fixed notation keeps the digit count steady and avoids exponents in messages: Fixed(1.5f, 2)
// gives "1.50".
std::string Fixed(float v, int digits = 3) {
    std::ostringstream s;
    s.precision(digits);
    s << std::fixed << v;
    return s.str();
}

// Widening to double before rounding is what keeps the JSON short. The float 0.6f is about
// 0.60000002 as a double; times 1000, rounded and divided it becomes the double 0.6, which prints
// as 0.6 and not with its float tail.
double Round3(float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; }

// Counter-clockwise for positive degrees with Y up: (1, 0) turned by 90 becomes (0, 1).
glm::vec2 Rotate(glm::vec2 v, float degrees) {
    const float a = degrees * kDegrees;
    return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a)};
}

// The point is turned back by the box's rotation about the box centre, so the test is a plain
// half-size comparison. For a 4 by 1 box turned 90 degrees, a point 1.5 above the centre becomes
// (1.5, 0) and lies inside. Points exactly on an edge count as inside.
bool InsideBox(glm::vec2 p, const LevelData::Box& b) {
    const glm::vec2 l = Rotate(p - b.position, -b.rotation);
    return std::abs(l.x) <= b.size.x * 0.5f && std::abs(l.y) <= b.size.y * 0.5f;
}

// The arm's upper face normal at arm angle a (see LevelData::Catapult).
glm::vec2 ArmUp(float armAngleDegrees) {
    // Arm angles run clockwise from level: 0 gives (0, 1), 90 gives (1, 0). That is the opposite
    // sense to Rotate, which is why drawing code passes the negated angle.
    const float a = armAngleDegrees * kDegrees;
    return {std::sin(a), std::cos(a)};
}

// A level that was not read from a file, such as a generated one, has no path of its own, so the
// path its name would have is used in messages.
std::string FileOf(const LevelData& level) {
    return level.file.empty() ? LevelDataPath(level.name).string() : level.file.string();
}

}  // namespace

// ---- placing pads ------------------------------------------------------------------

glm::vec2 RampLaunchPoint(const LevelData::Ramp& ramp) { return ramp.endPoint + glm::vec2(0, kRampLaunchLift); }

std::optional<LevelData> MakePadLevel(const PadLayout& layout, std::string* error) {
    // The explicit return type lets callers write "return fail(...)" directly; the error pointer
    // may be null.
    auto fail = [&](const std::string& why) -> std::optional<LevelData> {
        if (error) *error = why;
        return std::nullopt;
    };
    // Explicit points win over the count, distance and rises, which are only used to lay out a row
    // when no points are given.
    std::vector<glm::vec2> points = layout.points;
    if (points.empty()) {
        if (layout.padCount < 1) return fail("a level needs at least one pad");
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // values.
        if (!(layout.defaultDistance > 0)) return fail("the distance between pads must be greater than 0");
        glm::vec2 p{0, layout.defaultHeight};
        // The rises repeat in turn, starting with the step to the second pad. With distance 5,
        // height 0, rises {1, 2} and four pads, the points are (0, 0), (5, 1), (10, 3) and (15,
        // 4).
        for (int i = 0; i < layout.padCount; ++i) {
            if (i > 0) {
                const float rise = layout.rises.empty() ? 0 : layout.rises[static_cast<size_t>(i - 1) % layout.rises.size()];
                p += glm::vec2(layout.defaultDistance, rise);
            }
            points.push_back(p);
        }
    }
    if (!(layout.horseDistance > 0)) return fail("the horse must stand ahead of the last pad");

    LevelData level;
    level.name = "generated";
    // The generator's defaults are recorded even when explicit points placed the pads.
    level.generator.defaultDistance = layout.defaultDistance;
    level.generator.defaultHeight = layout.defaultHeight;
    for (size_t i = 0; i < points.size(); ++i) {
        LevelData::Pad pad;
        pad.position = points[i];
        LevelData::Bounce b;
        // Angles repeat by pad index; with two angles, pads 0 and 2 share the first. Without any,
        // each pad launches at 60 degrees.
        b.angle = layout.angles.empty() ? 60.0f : layout.angles[i % layout.angles.size()];
        // The pads form a chain: each has one bounce aimed at the next, and the last one aims at
        // the horse. The targets are indices, so they can name a pad that has not been added yet;
        // solving has to wait until the list is complete.
        b.target = i + 1 < points.size() ? ArcTarget{ArcTarget::Kind::Pad, static_cast<int>(i + 1)}
                                         : ArcTarget{ArcTarget::Kind::Horse, 0};
        pad.bounces.push_back(b);
        level.pads.push_back(pad);
    }
    // Only the X of this sum survives. The horse's height comes from the layout on the next line
    // and not from the last pad.
    level.horse.position = points.back() + glm::vec2(layout.horseDistance, 0);
    level.horse.position.y = layout.horseHeight;
    // Solving comes last because it needs the final position of each pad and of the horse. One
    // launch without a solution rejects the whole level, so a caller gets either a fully solved
    // level or none.
    for (const SolvedLaunch& s : SolveLevelSpeeds(level))
        if (!s.problem.empty()) return fail(s.label + ": " + s.problem);
    return level;
}

std::vector<SolvedLaunch> SolveLevelSpeeds(LevelData& level) {
    // One entry is returned per launch, pads first, then ramps, then catapults. A launch that
    // cannot be solved keeps its speed in the level and carries a problem text, and the remaining
    // launches are still solved.
    std::vector<SolvedLaunch> out;
    const ArcSettings settings;
    // The speed parameter refers to the field inside the level, so assigning it is what changes
    // the level. Both reported speeds start as the old one, which leaves them equal when the solve
    // fails.
    auto solve = [&](SolvedLaunch& s, glm::vec2 start, float angle, glm::vec2 target, float& speed) {
        s.oldSpeed = speed;
        s.newSpeed = speed;
        const glm::vec2 d = target - start;
        // With almost no horizontal distance the aimed solve does not apply: a vertical launch
        // passes the same X at any speed, so the speed has to be chosen another way.
        if (std::abs(d.x) < 0.01f) {
            // A hop straight up and back onto the same spot: any speed lands,
            // so the flight is made long enough for the pad to be ready again.
            const float sinA = std::sin(angle * kDegrees);
            // This branch needs a launch that is vertical, points upward and returns to its own
            // height, each within a small tolerance. Any horizontal speed would carry the rider
            // off the spot during the flight.
            if (std::abs(std::cos(angle * kDegrees)) > 0.01f || !(sinA > 0) || std::abs(d.y) > 0.01f) {
                s.problem = "the target lies straight above or below the launch, but the launch is not straight up";
                return;
            }
            // The half second on top of the rest time leaves a margin before the pad is needed
            // again.
            const float t = level.generator.bouncerInactiveTime + 0.5f;
            // This is the stepped path solved for a return to height 0: v t = g (t^2 + t dt) / 2,
            // so v = g (t + dt) / 2. With a rest time of 1 s, t is 1.5 and the speed is 9.81 *
            // 1.52 / 2, about 7.46. Leaving out the step would bring the rider down slightly
            // early.
            speed = settings.gravity * (t + settings.step) * 0.5f / sinA;
            s.newSpeed = speed;
            s.flightTime = t;
            return;
        }
        // The stepped solver is used, not the analytic one, so that the speeds agree with the path
        // on which the checks step the arcs.
        const std::optional<ArcSolution> sol = SolveLaunchSpeed(start, angle, target, settings);
        if (!sol) {
            s.problem = "no launch speed at " + Fixed(angle, 1) + " degrees comes down on " + s.target.ToString();
            return;
        }
        speed = sol->speed;
        s.newSpeed = speed;
        s.flightTime = sol->flightTime;
    };

    for (size_t i = 0; i < level.pads.size(); ++i) {
        LevelData::Pad& pad = level.pads[i];
        // A pad may hold several bounces, one for each visit of the rider, and each is aimed and
        // solved by itself from the same top centre.
        for (size_t j = 0; j < pad.bounces.size(); ++j) {
            LevelData::Bounce& b = pad.bounces[j];
            SolvedLaunch s;
            // The label has the same form as the ones on LevelArc, so a solved launch can be
            // matched to its arc.
            s.label = "pads/" + std::to_string(i) + "/bounces/" + std::to_string(j);
            s.target = b.target;
            solve(s, pad.TopCentre(), b.angle, ZoneOf(level, b.target).centre, b.givenSpeed);
            out.push_back(s);
        }
    }
    for (size_t i = 0; i < level.ramps.size(); ++i) {
        LevelData::Ramp& r = level.ramps[i];
        SolvedLaunch s;
        s.label = "ramps/" + std::to_string(i);
        s.target = r.target;
        // A ramp throws along its own slope, so its angle is not stored but derived: from (0, 0)
        // to (4, 4) it is 45 degrees. The order of the two points matters, since swapping them
        // turns the launch around.
        const glm::vec2 d = r.endPoint - r.startPoint;
        solve(s, RampLaunchPoint(r), std::atan2(d.y, d.x) / kDegrees, ZoneOf(level, r.target).centre, r.velocity);
        out.push_back(s);
    }
    for (size_t i = 0; i < level.catapults.size(); ++i) {
        LevelData::Catapult& c = level.catapults[i];
        SolvedLaunch s;
        s.label = "catapults/" + std::to_string(i);
        s.target = c.target;
        // The launch starts on the arm's upper face at the seat, half a thickness out from the
        // arm's middle line, with the arm at the end of its swing.
        const glm::vec2 start = c.SeatAt(c.targetRotation) + ArmUp(c.targetRotation) * (c.armThickness * 0.5f);
        // The throw leaves at right angles to the arm. The arm angle is clockwise and the solver's
        // is counter-clockwise from +X, so an arm at 30 degrees throws along (0.5, 0.87), which is
        // 60 degrees.
        solve(s, start, 90.0f - c.targetRotation, ZoneOf(level, c.target).centre, c.givenSpeed);
        out.push_back(s);
    }
    return out;
}

// ---- writing level files -----------------------------------------------------------

namespace {

using Json = nlohmann::ordered_json;

// Vectors become short arrays rounded to three decimals, which FormatTo can keep on one line.
Json Pair(glm::vec2 v) { return Json::array({Round3(v.x), Round3(v.y)}); }
Json Triple(glm::vec3 v) { return Json::array({Round3(v.x), Round3(v.y), Round3(v.z)}); }

// Rotation and depth are written only when they differ from 0 and 2, which keeps plain boxes short
// in the file.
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
    // Objects and arrays recurse while plain values use the library's own dump. The dump without
    // indent has no spaces after commas and colons, which is why the containers are written by
    // hand here.
    if (v.is_object()) {
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            // Keys go through dump as well, so that quotes and special characters in them are
            // escaped.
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
    // The limit counts the indent and the value, but not the key in front of it or a comma after
    // it, so a finished line can run somewhat longer.
    constexpr size_t kLine = 116;
    std::string compact;
    // The compact form is built first since its length decides the layout. Each nesting level
    // builds it again for its children, which is affordable for files of this size and depth.
    CompactTo(v, compact);
    const bool container = v.is_object() || v.is_array();
    // Plain values and empty containers stay on one line at any length. The test for a positive
    // indent forces the outermost container open, so even a tiny level is spread over several
    // lines.
    if (!container || (compact.size() + static_cast<size_t>(indent) <= kLine && indent > 0) || v.empty()) {
        out += compact;
        return;
    }
    const std::string pad(static_cast<size_t>(indent + 2), ' ');
    if (v.is_object()) {
        out += "{\n";
        size_t i = 0;
        for (auto it = v.begin(); it != v.end(); ++it, ++i) {
            // Only the key gets the padding; the value continues on the same line and is told the
            // deeper indent for any lines of its own.
            out += pad + J(it.key()).dump() + ": ";
            FormatTo(it.value(), indent + 2, out);
            // JSON allows no trailing comma, so the last entry ends with a bare newline.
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
    // Optional keys are left out when they hold their usual value. The reader then fills them in,
    // so the constants compared below must agree with the loader's defaults, or writing and
    // reading a level would change it. The ordered JSON type keeps keys in the order they are
    // added here.
    Json j = Json::object();
    j["startPad"] = level.startPad;
    j["pads"] = Json::array();
    for (size_t i = 0; i < level.pads.size(); ++i) {
        const LevelData::Pad& p = level.pads[i];
        Json pad = Json::object();
        pad["position"] = Pair(p.position);
        if (p.rotation != 0) pad["rotation"] = Round3(p.rotation);
        // Compared with the float literal 0.6f on purpose: a double 0.6 is a different number from
        // the stored float, and the size would then never match.
        if (p.size != glm::vec2(3, 0.6f)) pad["size"] = Pair(p.size);
        if (p.depth != 2) pad["depth"] = Round3(p.depth);
        pad["bounces"] = Json::array();
        for (const LevelData::Bounce& b : p.bounces) {
            // A braced list of pairs that each begin with a string becomes a JSON object, not an
            // array. The same form is used for the larger blocks below.
            Json bounce = {{"givenSpeed", Round3(b.givenSpeed)}, {"angle", Round3(b.angle)}};
            // This is the target the list order suggests: the following pad, or the horse after
            // the last one.
            const ArcTarget next = i + 1 < level.pads.size() ? ArcTarget{ArcTarget::Kind::Pad, static_cast<int>(i + 1)}
                                                             : ArcTarget{ArcTarget::Kind::Horse, 0};
            // A bounce to the following pad is left implicit. With three pads, pad 0 aimed at pad
            // 1 writes no target, while pad 0 aimed at pad 2 does. The last pad states its target
            // in every case, even the horse.
            if (!(b.target == next) || i + 1 == level.pads.size()) bounce["target"] = b.target.ToString();
            pad["bounces"].push_back(bounce);
        }
        j["pads"].push_back(pad);
    }
    if (!level.ramps.empty()) {
        j["ramps"] = Json::array();
        for (const LevelData::Ramp& r : level.ramps) {
            // Thickness and speed are written even at their usual values; of a ramp's fields only
            // the depth can be left out.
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
            // The curve's keys keep their order, each as a pair rounded like the positions.
            for (glm::vec2 k : c.rotationCurve) cat["rotationCurve"].push_back(Pair(k));
            cat["trigger"] = BoxJson(c.trigger);
            cat["target"] = c.target.ToString();
            j["catapults"].push_back(cat);
        }
    }
    // Both box lists share one format. Pointers are paired with the keys because the elements of a
    // braced list are copied, which would otherwise copy the whole vectors.
    for (const auto& [key, list] : {std::pair{"touchableBoxes", &level.touchableBoxes},
                                    std::pair{"deadlyBoxes", &level.deadlyBoxes}}) {
        // An empty list gets no key at all, unlike the pads, whose array is written even when
        // empty.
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
    // The layer list is compared as a whole, so any list other than exactly {9} is written,
    // including an empty one.
    if (s.usingLayers != std::vector<int>{9}) scenery["usingLayers"] = s.usingLayers;
    if (!s.colors.empty()) {
        scenery["colors"] = Json::array();
        for (glm::vec3 c : s.colors) scenery["colors"].push_back(Triple(c));
    }
    j["scenery"] = scenery;
    const LevelData::Camera& c = level.camera;
    // The field of view keeps five decimals where other numbers keep three, so it loses less when
    // a level is written and read back.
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
    // This flag is normally true, so here it is the false value that has to be written.
    if (!g.setPlayerToStart) gen["setPlayerToStart"] = false;
    if (g.debugTime != 10) gen["debugTime"] = Round3(g.debugTime);
    // The float literal matters: compared with the double 0.2, a stored 0.2f would look different
    // and the key would always be written.
    if (g.debugPeriod != 0.2f) gen["debugPeriod"] = Round3(g.debugPeriod);
    j["generator"] = gen;
    const LevelData::Rider& r = level.rider;
    // The rider's tuning is written in full, with no value left to a default.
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
    // Starting at indent 0 makes the outermost object open up over several lines; the newline ends
    // the file's last line.
    FormatTo(json, 0, out);
    out += '\n';
    return out;
}

bool WriteLevelFile(const LevelData& level, const std::filesystem::path& file, std::string* error) {
    // The whole file is produced from the level, so keys that the level data does not hold are not
    // carried over. WriteSpeedsIntoFile is the one that keeps the rest of an existing file.
    return WriteFileAtomic(file, FormatLevelJson(LevelToJson(level)), error);
}

bool WriteSpeedsIntoFile(const LevelData& level, const std::filesystem::path& file, std::string* error) {
    // The file is read again and only its speed values are changed, so other keys and their order
    // survive. The layout does not: the result goes through the same formatter as a new file.
    const std::optional<std::string> text = ReadTextFile(file, error);
    if (!text) return false;
    // The last argument turns off exceptions, so broken JSON comes back as a discarded value that
    // the check below catches.
    Json j = Json::parse(*text, nullptr, false);
    auto fail = [&](const std::string& why) {
        if (error) *error = file.string() + ": " + why;
        return false;
    };
    if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
    // Gives the array only if it exists and has as many entries as the level, since entries are
    // matched by index alone. A list that is empty in the level also gives null.
    auto list = [&](const char* key, size_t count) -> Json* {
        if (count == 0) return nullptr;
        if (!j.contains(key) || !j[key].is_array() || j[key].size() != count) return nullptr;
        return &j[key];
    };
    if (Json* pads = list("pads", level.pads.size())) {
        for (size_t i = 0; i < level.pads.size(); ++i) {
            Json& bounces = (*pads)[i]["bounces"];
            // Counts are compared pad by pad before any speed is stored by index. A mismatch found
            // halfway does no harm on disk, because the changes live in memory until the write at
            // the end.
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
    // The one write happens after all the edits, so each failure above leaves the file as it was.
    return WriteFileAtomic(file, FormatLevelJson(j), error);
}

// ---- checks ------------------------------------------------------------------------

Route TraceRoute(const LevelData& level, const ArcSettings& settings) {
    // Follows the rider from launch to launch, beginning on the start pad, and records each flight
    // with the time it begins. The indices in the targets and the start pad are used directly, so
    // they must name pieces that exist in the level.
    Route route;
    const std::vector<LevelArc> arcs = ArcsOf(level);
    // The returned pointers refer into the arcs vector, which must therefore stay unchanged for
    // the rest of the trace.
    auto arcOf = [&](const std::string& label) -> const LevelArc* {
        for (const LevelArc& a : arcs)
            if (a.label == label) return &a;
        return nullptr;
    };
    // The visit count picks the bounce: the first arrival on a pad uses bounce 0, the second
    // bounce 1, and so on.
    std::vector<int> padVisits(level.pads.size(), 0);
    // Minus one marks a pad that has not kicked yet. Zero could not serve, because the start pad
    // kicks at time 0.
    std::vector<float> padLastKick(level.pads.size(), -1);
    std::vector<int> catapultVisits(level.catapults.size(), 0);
    std::set<std::string> used;

    ArcTarget at{ArcTarget::Kind::Pad, level.startPad};
    float time = 0;
    // Pads run out of bounces and catapults throw once, and both then end the trace by themselves.
    // Ramps have no such count, so ramps that feed each other would go on for ever without this
    // bound. With 5 arcs it allows 24 launches.
    const size_t maxSteps = 4 * (arcs.size() + 1);
    for (size_t n = 0; n <= maxSteps; ++n) {
        // Checked before anything is looked up, since the horse is where the route ends and it
        // launches nothing. This also makes the horse case in the switch below a mere formality.
        if (at.kind == ArcTarget::Kind::Horse) {
            route.reachesHorse = true;
            break;
        }
        if (n == maxSteps) {
            route.problems.push_back("/pads: the route goes round in circles and never reaches the horse");
            break;
        }
        const size_t i = static_cast<size_t>(at.index);
        std::string label;
        switch (at.kind) {
            case ArcTarget::Kind::Pad: {
                // The count goes up after it is read, so the first visit is 0 and can be used as
                // an index.
                const int visit = padVisits[i]++;
                // A pad visited more often than it has bounces has no launch to offer, so the
                // route cannot be followed further.
                if (visit >= static_cast<int>(level.pads[i].bounces.size())) {
                    route.problems.push_back("/pads/" + std::to_string(i) + "/bounces: the rider comes to this pad " +
                                             std::to_string(visit + 1) + " times but it has " +
                                             std::to_string(level.pads[i].bounces.size()) +
                                             " bounces: the route stops here");
                    return route;
                }
                // Coming back too early is reported, but the trace goes on. With a rest time of 1
                // s, a kick at 2.0 s and a return at 2.6 s, the gap of 0.6 s is reported.
                if (padLastKick[i] >= 0 && time - padLastKick[i] < level.generator.bouncerInactiveTime)
                    route.problems.push_back("/pads/" + std::to_string(i) + "/bounces/" + std::to_string(visit) +
                                             ": the rider is back " + Fixed(time - padLastKick[i], 2) +
                                             " s after the last kick, while the pad rests " +
                                             Fixed(level.generator.bouncerInactiveTime, 2) + " s");
                padLastKick[i] = time;
                label = "pads/" + std::to_string(i) + "/bounces/" + std::to_string(visit);
                break;
            }
            case ArcTarget::Kind::Ramp: label = "ramps/" + std::to_string(i); break;
            case ArcTarget::Kind::Catapult:
                // A second arrival stops the trace, since the catapult has no further throw to
                // follow.
                if (catapultVisits[i]++ > 0) {
                    route.problems.push_back("/catapults/" + std::to_string(i) +
                                             ": the route comes back to this catapult, which throws once per attempt");
                    return route;
                }
                label = "catapults/" + std::to_string(i);
                break;
            case ArcTarget::Kind::Horse: break;
        }
        // The label built above is the key that joins the trace to the list of arcs, so both have
        // to spell it alike.
        const LevelArc* arc = arcOf(label);
        if (!arc) {
            route.problems.push_back("/" + label + ": no such launch");
            return route;
        }
        used.insert(label);
        // The trace moves on to the intended target even when this check finds a miss. Later
        // launches are thus still examined, and the miss itself is reported by CheckLevel.
        const ArcCheck check = CheckArc(level, *arc, settings);
        route.steps.push_back({label, at, arc->target, time, check.time});
        // Only flight times are added up; the time a catapult arm takes to swing is not part of
        // this clock.
        time += check.time;
        at = arc->target;
    }
    // Launches that were not visited are listed only when the loop ended by itself. The early
    // returns above skip this, so a route cut short does not report everything behind the break as
    // unused.
    for (const LevelArc& a : arcs)
        if (!used.count(a.label))
            route.problems.push_back("/" + a.label + ": never used on the way from the start pad to the horse");
    return route;
}

std::vector<std::string> CheckLevel(const LevelData& level) {
    std::vector<std::string> problems;
    const std::string file = FileOf(level);
    const ArcSettings settings;
    for (const ArcCheck& c : CheckArcs(level, settings)) {
        if (!c.landed) {
            // The check's own text starts with the launch's label; the path says it already.
            std::string why = c.problem;
            // A search from position 0 that returns 0 is a test for a prefix. The label and its
            // space are cut off so that the message does not name the launch twice.
            if (why.rfind(c.arc.label + " ", 0) == 0) why.erase(0, c.arc.label.size() + 1);
            problems.push_back(file + ": /" + c.arc.label + ": " + why);
            continue;
        }
        // Touchable boxes are safe to brush against, but one in the way of an
        // arc knocks the rider off it.
        glm::vec2 pos = c.arc.start, vel = c.arc.velocity;
        // Rounded, not truncated: a flight of 1.5 s is 75 steps, but the float division may come
        // out just below 75 and would lose the last step.
        const int steps = static_cast<int>(std::lround(c.time / settings.step));
        bool blocked = false;
        for (int n = 1; n <= steps && !blocked; ++n) {
            // Speed first, then position, in the order the physics world uses. Swapping the two
            // lines would raise the path above the one the speeds were solved for.
            vel.y -= settings.gravity * settings.step;
            pos += vel * settings.step;
            for (size_t k = 0; k < level.touchableBoxes.size() && !blocked; ++k) {
                // The test takes the rider as a single point at each step, not as a body with a
                // size.
                if (!InsideBox(pos, level.touchableBoxes[k])) continue;
                problems.push_back(file + ": /" + c.arc.label + ": aimed at " + c.arc.target.ToString() +
                                   ": runs into touchable box " + std::to_string(k) + " at x = " + Fixed(pos.x));
                // Ends both loops, so an arc is reported once, for the first box it meets.
                blocked = true;
            }
        }
    }
    const Route route = TraceRoute(level, settings);
    // Route problems already begin with a slash and the place in the file, so only the file name
    // is put in front.
    for (const std::string& p : route.problems) problems.push_back(file + ": " + p);
    if (level.rider.immortalTimerAfterBounce <= 0)
        problems.push_back(file + ": /rider/immortalTimerAfterBounce: must be above 0, or the rider dies on every pad");
    return problems;
}

std::vector<std::string> CheckCatalogue() {
    std::vector<std::string> problems;
    std::string error;
    // The pointer is held for the whole function because the loops below keep references into the
    // catalogue.
    const std::shared_ptr<LevelsInfo> info = LevelsInfo::Load(&error);
    if (!info) {
        problems.push_back(error);
        return problems;
    }
    std::map<std::string, std::string> seen;  // scene name -> where first listed
    for (const WorldScriptable& world : info->worlds) {
        const std::string file = DataAssetPath("worlds/" + world.id).string();
        for (size_t i = 0; i < world.scenes.size(); ++i) {
            const WorldScriptable::Scene& scene = world.scenes[i];
            const std::string at = file + ": /scenes/" + std::to_string(i);
            // Empty slots are allowed in a world's list. They still take up an index, so the
            // positions in messages match the file.
            if (scene.IsNull()) continue;
            // Emplace leaves an existing entry alone, so the map keeps the first place a name was
            // seen, and that place goes into the message. A repeated scene is not checked a second
            // time.
            if (auto [it, fresh] = seen.emplace(scene.sceneName, at); !fresh) {
                problems.push_back(at + "/sceneName: \"" + scene.sceneName + "\" is already listed at " + it->second +
                                   "; lookups by name only ever find the first");
                continue;
            }
            const auto medals = scene.levelConditions.WinConditions();
            // The order must match the medals from WinConditions, since the same index is used for
            // both.
            static const char* kNames[] = {"flipCountBronze", "flipCountSerebro", "flipCountGold"};
            if (medals[0].flipCount <= 0)
                problems.push_back(at + "/levelConditions/flipCountBronze/flipCount: the bronze medal must be offered");
            // A count of 0 means the medal is not offered and is skipped. Otherwise it must ask
            // for more than the one before: bronze 2 with silver 2 is reported, bronze 2 with
            // silver 3 is not.
            for (int m = 1; m < 3; ++m)
                if (medals[static_cast<size_t>(m)].flipCount > 0 &&
                    medals[static_cast<size_t>(m)].flipCount <= medals[static_cast<size_t>(m - 1)].flipCount)
                    problems.push_back(at + "/levelConditions/" + kNames[m] + "/flipCount: " +
                                       std::to_string(medals[static_cast<size_t>(m)].flipCount) +
                                       " flips must be more than the medal below asks (" +
                                       std::to_string(medals[static_cast<size_t>(m - 1)].flipCount) + ")");
            if (!medals[0].needForWin)
                problems.push_back(at + "/levelConditions: no medal has needForWin, so the level can never be passed");
            std::string levelError;
            // A level that fails to load adds its error to the list, and the loop goes on with the
            // next scene.
            const std::optional<LevelData> level = LoadLevelData(scene.sceneName, &levelError);
            if (!level) {
                problems.push_back(levelError);
                continue;
            }
            for (std::string& p : CheckLevel(*level)) problems.push_back(std::move(p));
        }
    }
    return problems;
}

// ---- pictures ----------------------------------------------------------------------

glm::ivec2 LevelPicture::ToPixel(glm::vec2 world) const {
    // World Y grows upward while image rows grow downward, so the row is flipped. At 10 pixels a
    // unit, height 100 and worldMin (0, 0), world Y 0 falls in row 99 and Y 9.95 in row 0. Points
    // outside the picture give indices outside it, which callers must allow for.
    const glm::vec2 p = (world - worldMin) * pixelsPerUnit;
    return {static_cast<int>(std::floor(p.x)), height - 1 - static_cast<int>(std::floor(p.y))};
}

std::array<uint8_t, 4> LevelPicture::At(int x, int y) const {
    // Outside the picture the answer is fully transparent black, which differs from any painted
    // pixel because those have alpha 255.
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

namespace {

using Rgba = std::array<uint8_t, 4>;

Rgba FromUnit(glm::vec3 c) {
    // Clamped before scaling, since a value outside 0 to 255 would wrap around in the cast.
    // Rounding makes 0.5 come out as 128.
    auto u = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {u(c.r), u(c.g), u(c.b), 255};
}

const Rgba kGround = FromUnit({0.45f, 0.75f, 0.35f});
const Rgba kGroundSide = FromUnit({0.36f, 0.6f, 0.28f});
const Rgba kPad = FromUnit({0.95f, 0.35f, 0.45f});
const Rgba kStartPad = FromUnit({0.35f, 0.7f, 0.95f});
const Rgba kRamp = FromUnit({0.95f, 0.75f, 0.3f});
const Rgba kTouchable = FromUnit({0.6f, 0.5f, 0.4f});
const Rgba kDeadly = FromUnit({0.35f, 0.3f, 0.35f});
const Rgba kCatapult = FromUnit({0.55f, 0.4f, 0.25f});
const Rgba kHorse = FromUnit({0.45f, 0.28f, 0.16f});
const Rgba kRider = FromUnit({0.2f, 0.25f, 0.6f});
// The grid is the one translucent colour here: alpha 28 of black turns a white pixel into 227.
const Rgba kGrid = {0, 0, 0, 28};
const Rgba kSeatMark = FromUnit({1, 1, 1});

// Software rasteriser over the picture: convex polygons in pixel space,
// with simple "over" blending for translucent colours.
class Canvas {
public:
    // Keeps a reference to the picture, whose size, scale and buffer must be set before anything
    // is drawn and must outlive the canvas.
    explicit Canvas(LevelPicture& p) : p_(p) {}

    glm::vec2 Px(glm::vec2 world) const {
        // Continuous coordinates, unlike ToPixel: pixel x covers x to x + 1 and its centre is at x
        // + 0.5. That is why the height is used here without the minus one.
        const glm::vec2 q = (world - p_.worldMin) * p_.pixelsPerUnit;
        return {q.x, static_cast<float>(p_.height) - q.y};
    }

    void Plot(int x, int y, const Rgba& c) {
        // Clipping happens here for each pixel, so shapes and dots may reach past the border.
        if (x < 0 || y < 0 || x >= p_.width || y >= p_.height) return;
        uint8_t* d = &p_.rgba[(static_cast<size_t>(y) * static_cast<size_t>(p_.width) + static_cast<size_t>(x)) * 4];
        if (c[3] == 255) {
            std::copy(c.begin(), c.end(), d);
            return;
        }
        const int a = c[3];
        // Integer blending: the products stay below 65026, well inside an int, and dividing by 255
        // keeps full alpha exact. The result is stored as opaque whatever the source alpha was.
        for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((c[static_cast<size_t>(k)] * a + d[k] * (255 - a)) / 255);
        d[3] = 255;
    }

    // A convex polygon given in pixel coordinates; pixels whose centres lie inside.
    void FillPx(const std::vector<glm::vec2>& v, const Rgba& c) {
        if (v.size() < 3) return;
        float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
        for (const glm::vec2& q : v) {
            x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        }
        // Winding: make edge tests agree whichever way the polygon runs.
        float area = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            const glm::vec2 a = v[i], b = v[(i + 1) % v.size()];
            area += a.x * b.y - b.x * a.y;
        }
        // The sign of the area tells which way round the corners run. Px flips Y and so reverses
        // the direction, and without this factor every edge test would fail for one of the two
        // directions.
        const float sign = area >= 0 ? 1.0f : -1.0f;
        // The bounding box is cut to the picture before the loops, so a shape far larger than the
        // picture costs no more than the picture's own pixels.
        const int ix0 = std::max(0, static_cast<int>(std::floor(x0))), ix1 = std::min(p_.width - 1, static_cast<int>(std::ceil(x1)));
        const int iy0 = std::max(0, static_cast<int>(std::floor(y0))), iy1 = std::min(p_.height - 1, static_cast<int>(std::ceil(y1)));
        for (int y = iy0; y <= iy1; ++y) {
            for (int x = ix0; x <= ix1; ++x) {
                const glm::vec2 q{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
                bool inside = true;
                for (size_t i = 0; i < v.size() && inside; ++i) {
                    const glm::vec2 a = v[i], b = v[(i + 1) % v.size()];
                    // The cross product tells on which side of the edge the pixel centre lies;
                    // inside means the same side for every edge, which holds only for convex
                    // shapes. Centres exactly on an edge count as inside, so two shapes sharing an
                    // edge may both paint them.
                    inside = sign * ((b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x)) >= 0;
                }
                if (inside) Plot(x, y, c);
            }
        }
    }

    // A box in world units, centred at `centre`, turned by `degrees`.
    void Box(glm::vec2 centre, glm::vec2 size, float degrees, const Rgba& c) {
        const glm::vec2 h = size * 0.5f;
        std::vector<glm::vec2> v;
        // The corners go round the box in order, as FillPx needs. They are turned in world space
        // before the flip to pixels, so positive degrees look counter-clockwise in the picture.
        for (glm::vec2 corner : {glm::vec2(-h.x, -h.y), glm::vec2(h.x, -h.y), glm::vec2(h.x, h.y), glm::vec2(-h.x, h.y)})
            v.push_back(Px(centre + Rotate(corner, degrees)));
        FillPx(v, c);
    }

    // A line `widthPx` wide between two world points, with square dots at both ends.
    void Line(glm::vec2 a, glm::vec2 b, float widthPx, const Rgba& c) {
        const glm::vec2 pa = Px(a), pb = Px(b);
        glm::vec2 d = pb - pa;
        const float len = glm::length(d);
        // A line of no length has no direction, and dividing by its length would give NaN corners.
        // The dots below still mark the spot.
        if (len > 1e-4f) {
            d /= len;
            const glm::vec2 n = glm::vec2(-d.y, d.x) * (widthPx * 0.5f);
            FillPx({pa + n, pb + n, pb - n, pa - n}, c);
        }
        Dot(a, widthPx, c);
        Dot(b, widthPx, c);
    }

    void Dot(glm::vec2 world, float sizePx, const Rgba& c) {
        const glm::ivec2 p = p_.ToPixel(world);
        // The square reaches r pixels either way from its middle, so it is 2r + 1 wide: a size of
        // 4 covers 5 pixels, a size of 6 covers 7.
        const int r = std::max(1, static_cast<int>(std::lround(sizePx * 0.5f)));
        for (int y = p.y - r; y <= p.y + r; ++y)
            for (int x = p.x - r; x <= p.x + r; ++x) Plot(x, y, c);
    }

private:
    LevelPicture& p_;
};

glm::vec2 To2(const glm::vec3& v) { return {v.x, v.y}; }

// The colours of the level's world (its own scenery colours first).
std::vector<glm::vec3> SceneryColoursOf(const LevelData& level) {
    // The level's own colours come first, then those of the first world listing a scene of this
    // name that has colours, then a built-in set. The result is never empty, which lets the sky
    // code take its first and last entry.
    if (!level.scenery.colors.empty()) return level.scenery.colors;
    if (const auto info = LevelsInfo::Load())
        for (const WorldScriptable& w : info->worlds)
            for (const WorldScriptable::Scene& s : w.scenes)
                if (s.sceneName == level.name && !w.sceneryColors.empty()) return w.sceneryColors;
    return {{0.93f, 0.78f, 0.52f}, {0.55f, 0.72f, 0.35f}, {0.52f, 0.78f, 0.95f}};
}

void DrawPieces(Canvas& canvas, const LevelData& level, const LevelPicture& pic) {
    // Grid every 5 units.
    const glm::vec2 worldMax = pic.worldMin + glm::vec2(pic.width, pic.height) / pic.pixelsPerUnit;
    // Starts at the first multiple of 5 inside the picture: from -7.3 the first line is at -5.
    // Dividing by the scale makes a line one pixel thin at any zoom.
    for (float x = std::ceil(pic.worldMin.x / 5) * 5; x <= worldMax.x; x += 5)
        canvas.Box({x, (pic.worldMin.y + worldMax.y) * 0.5f}, {1.0f / pic.pixelsPerUnit, worldMax.y - pic.worldMin.y}, 0,
                   kGrid);
    for (float y = std::ceil(pic.worldMin.y / 5) * 5; y <= worldMax.y; y += 5)
        canvas.Box({(pic.worldMin.x + worldMax.x) * 0.5f, y}, {worldMax.x - pic.worldMin.x, 1.0f / pic.pixelsPerUnit}, 0,
                   kGrid);

    // Pieces are painted back to front, so later ones cover earlier ones: ground, boxes, ramps,
    // catapults, pads, horse, then rider.
    const LevelData::Ground& g = level.ground;
    canvas.Box({(g.extent.x + g.extent.y) * 0.5f, g.y - g.thickness * 0.5f}, {g.extent.y - g.extent.x, g.thickness}, 0,
               kGround);
    // A block 100 units deep hangs from the slab's lower edge, so its centre lies 50 below that
    // edge and it fills the picture downward.
    canvas.Box({(g.extent.x + g.extent.y) * 0.5f, g.y - g.thickness - 50}, {g.extent.y - g.extent.x, 100}, 0, kGroundSide);
    for (const LevelData::Box& b : level.deadlyBoxes) canvas.Box(b.position, b.size, b.rotation, kDeadly);
    for (const LevelData::Box& b : level.touchableBoxes) canvas.Box(b.position, b.size, b.rotation, kTouchable);
    for (const LevelData::Ramp& r : level.ramps) {
        const glm::vec2 d = r.endPoint - r.startPoint;
        // For a ramp running toward +X this normal points up, so the thickness is taken off below
        // the riding line. The two end points must differ, or the division has no result.
        const glm::vec2 n = glm::vec2(-d.y, d.x) / glm::length(d);
        canvas.FillPx({canvas.Px(r.startPoint), canvas.Px(r.endPoint), canvas.Px(r.endPoint - n * r.thickness),
                       canvas.Px(r.startPoint - n * r.thickness)},
                      kRamp);
    }
    for (const LevelData::Catapult& c : level.catapults) {
        // The arm is drawn at rest, before its swing, whereas its arc begins where the swing ends.
        // The two therefore do not touch in the picture.
        const float rest = c.startRotation;
        const glm::vec2 seat = c.SeatAt(rest);
        // Negated because arm angles run clockwise and Box turns counter-clockwise.
        canvas.Box((c.pivot + seat) * 0.5f, {c.armLength + 0.6f, c.armThickness}, -rest, kCatapult);
        for (float side : {-0.9f, 0.9f})
            canvas.Box(seat + Rotate({side, c.armThickness * 0.5f + 0.35f}, -rest), {0.2f, 0.7f}, -rest, kCatapult);
        canvas.Dot(c.pivot, 6, kDeadly);
        canvas.Dot(seat + ArmUp(rest) * (c.armThickness * 0.5f), 4, kSeatMark);
    }
    for (size_t i = 0; i < level.pads.size(); ++i) {
        const LevelData::Pad& p = level.pads[i];
        canvas.Box(p.position, p.size, p.rotation, static_cast<int>(i) == level.startPad ? kStartPad : kPad);
    }
    // The horse: body under the saddle, legs to the ground, neck and head ahead.
    const glm::vec2 h = level.horse.position;
    // The legs begin at the body's lower edge and reach to the ground: with the saddle at 3 and
    // the ground at 0, both numbers are 1.9. The minimum keeps legs visible when the horse stands
    // very low.
    const float legTop = h.y - 1.1f, legLen = std::max(0.2f, legTop - g.y);
    canvas.Box({h.x, h.y - 0.6f}, {2.6f, 1.0f}, 0, kHorse);
    for (float dx : {-1.0f, -0.6f, 0.6f, 1.0f}) canvas.Box({h.x + dx, legTop - legLen * 0.5f}, {0.25f, legLen}, 0, kHorse);
    canvas.Box({h.x + 1.45f, h.y + 0.1f}, {0.5f, 1.3f}, -25, kHorse);
    canvas.Box({h.x + 1.95f, h.y + 0.55f}, {0.9f, 0.45f}, -20, kHorse);
    // The rider waiting on the start pad.
    if (level.startPad >= 0 && level.startPad < static_cast<int>(level.pads.size())) {
        const glm::vec2 top = level.pads[static_cast<size_t>(level.startPad)].TopCentre();
        // Raised by half the rider's height so that the box stands on the pad and is not centred
        // on its surface.
        canvas.Box(top + glm::vec2(0, level.rider.height * 0.5f), {0.45f, level.rider.height}, 0, kRider);
    }
}

}  // namespace

std::optional<LevelPicture> RenderLevel(const LevelData& level, const RenderOptions& options, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<LevelPicture> {
        if (error) *error = why;
        return std::nullopt;
    };
    // This function creates an engine of its own, so it must not be called from inside a running
    // game.
    if (Engine::Exists()) return fail("an engine is already running; a level picture builds its own");
    // The negated comparison refuses NaN as well as zero and negative scales.
    if (!(options.pixelsPerUnit > 0) || options.pixelsPerUnit > 200) return fail("the scale must lie in (0, 200] pixels a unit");

    LevelPicture pic;
    pic.pixelsPerUnit = options.pixelsPerUnit;
    {
        // The engine lives only inside this block. The arcs are copied out as plain points, so
        // nothing in the picture refers to the scene once the block ends. The runner is declared
        // after the engine it uses and is therefore destroyed before it.
        Engine engine;
        HeadlessRunner runner(engine);
        const std::string sceneName = level.name.empty() ? "level" : level.name;
        // The scene builder holds the level by reference, which is fine because the engine that
        // keeps it ends before this function does.
        engine.scenes().SetBuildList({{sceneName, [&level](Scene& scene) { BuildLevelScene(scene, level); }}});
        if (!engine.scenes().LoadScene(sceneName)) return fail("the level scene could not be loaded");
        runner.RunFrames(2);
        // Read only after the frames above have run, since the scene's objects have to be up
        // before they can be asked for arcs.
        LevelGenerator* generator = LevelGenerator::instance;
        if (!generator) return fail("the level scene has no pad registry");
        // The rider stands on the start pad: out of the way of the arcs. The
        // pads turn solid so that an arc stops on the pad it comes down on.
        if (PlayerController* rider = PlayerController::instance) rider->object().SetActive(false);
        generator->MakeAllBouncersColliders();

        // An unset option falls back to the level's own debug setting, here held to at least 0.1 s
        // so that a tiny period cannot flood the path with points.
        const float period = options.period > 0 ? options.period : std::max(generator->debugPeriod, 0.1f);
        const float time = options.time > 0 ? options.time : generator->debugTime;
        // Pads are paired with the registry by index, and the loop stops at the shorter of the two
        // lists.
        for (size_t i = 0; i < generator->bouncers.size() && i < level.pads.size(); ++i) {
            Bouncer* pad = generator->bouncers[i].bouncer.Get();
            if (!pad) continue;
            const glm::vec2 top = level.pads[i].TopCentre();
            for (size_t j = 0; j < pad->bounces.size(); ++j) {
                const Bounce& b = pad->bounces[j];
                LevelPicture::Arc arc;
                arc.label = "pads/" + std::to_string(i) + "/bounces/" + std::to_string(j);
                for (const glm::vec3& p : Bouncer::CalcPath(&pad->transform(), {top.x, top.y, 0},
                                                            Bouncer::GetAngleVector(b.angle) * b.givenSpeed, time, period,
                                                            true))
                    arc.points.push_back(To2(p));
                pic.arcs.push_back(std::move(arc));
            }
        }
        // Ramps and catapults in the order the level lists them: match each
        // scene piece to its entry by position.
        const std::vector<RampBouncer*> ramps = engine.FindObjectsOfType<RampBouncer>();
        for (size_t i = 0; i < level.ramps.size(); ++i) {
            const LevelData::Ramp& r = level.ramps[i];
            RampBouncer* found = nullptr;
            for (RampBouncer* ramp : ramps) {
                // The comparison allows a thousandth of a unit, as positions that went through the
                // scene's transforms need not be bit for bit equal.
                SceneObject* end = ramp->endPoint.Get();
                if (end && glm::distance(To2(end->transform().position()), r.endPoint) < 1e-3f) found = ramp;
            }
            // A ramp without a scene piece is left out. The labels use the level's index, so those
            // of the other arcs do not shift.
            if (!found) continue;
            const glm::vec2 start = RampLaunchPoint(r);
            LevelPicture::Arc arc;
            arc.label = "ramps/" + std::to_string(i);
            for (const glm::vec3& p : Bouncer::CalcPath(&found->transform(), {start.x, start.y, 0},
                                                        found->GetAngleVector() * found->velocity, time, period, true))
                arc.points.push_back(To2(p));
            pic.arcs.push_back(std::move(arc));
        }
        const std::vector<Catapult*> catapults = engine.FindObjectsOfType<Catapult>();
        for (size_t i = 0; i < level.catapults.size(); ++i) {
            const LevelData::Catapult& c = level.catapults[i];
            Catapult* found = nullptr;
            for (Catapult* cat : catapults)
                if (glm::distance(To2(cat->transform().position()), c.pivot) < 1e-3f) found = cat;
            if (!found) continue;
            // Start and direction come from the catapult piece itself, and the direction is
            // derived from that same start point.
            const glm::vec3 start = found->GetStartPos();
            LevelPicture::Arc arc;
            arc.label = "catapults/" + std::to_string(i);
            for (const glm::vec3& p : Bouncer::CalcPath(&found->transform(), start,
                                                        found->GetStartDir(start) * found->givenSpeed, time, period,
                                                        true))
                arc.points.push_back(To2(p));
            pic.arcs.push_back(std::move(arc));
        }
    }

    // The picture covers every piece and every arc.
    glm::vec2 lo{std::numeric_limits<float>::max()}, hi{std::numeric_limits<float>::lowest()};
    auto cover = [&](glm::vec2 p) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    };
    for (const LevelData::Pad& p : level.pads) {
        cover(p.position - p.size * 0.5f);
        // The rider's height is added above the pad so that a rider standing there fits in the
        // picture.
        cover(p.position + p.size * 0.5f + glm::vec2(0, level.rider.height));
    }
    for (const LevelData::Ramp& r : level.ramps) cover(r.startPoint), cover(r.endPoint);
    for (const LevelData::Catapult& c : level.catapults)
        cover(c.pivot - glm::vec2(c.armLength + 1)), cover(c.pivot + glm::vec2(c.armLength + 1));
    for (const auto* list : {&level.touchableBoxes, &level.deadlyBoxes})
        for (const LevelData::Box& b : *list) cover(b.position - b.size * 0.5f), cover(b.position + b.size * 0.5f);
    cover(level.horse.position + glm::vec2(-2, 1));
    cover(level.horse.position + glm::vec2(3, 1));
    // Arc points come after the pieces because they are limited relative to the area covered so
    // far. Without the limit, an arc falling past the ground would stretch the picture downward;
    // it can add at most 5 units below the ground here.
    for (const LevelPicture::Arc& a : pic.arcs)
        for (glm::vec2 p : a.points) cover(glm::clamp(p, glm::vec2(lo.x - 20, level.ground.y - 5), glm::vec2(hi.x + 20, 200)));
    // At least one unit below the ground line is shown, even when no piece reaches that far down.
    lo.y = std::min(lo.y, level.ground.y - 1.0f);
    lo -= glm::vec2(options.margin);
    hi += glm::vec2(options.margin);
    pic.worldMin = lo;
    pic.width = static_cast<int>(std::ceil((hi.x - lo.x) * pic.pixelsPerUnit));
    pic.height = static_cast<int>(std::ceil((hi.y - lo.y) * pic.pixelsPerUnit));
    // Tested before the buffer is allocated: at the full 16384 by 16384 pixels it already takes 1
    // GiB.
    if (pic.width > 16384 || pic.height > 16384) return fail("the picture would be larger than 16384 pixels; lower the scale");
    pic.rgba.assign(static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height) * 4, 255);

    // Sky: the world's colours from the top down.
    const std::vector<glm::vec3> colours = SceneryColoursOf(level);
    // The sky runs from the last colour at the top to a mix at the bottom that holds 45 percent of
    // the first colour and 55 percent of the last.
    const glm::vec3 top = colours.back(), bottom = glm::mix(colours.front(), colours.back(), 0.55f);
    for (int y = 0; y < pic.height; ++y) {
        // The maximum avoids dividing by zero in a picture one row high.
        const Rgba c = FromUnit(glm::mix(top, bottom, static_cast<float>(y) / static_cast<float>(std::max(1, pic.height - 1))));
        for (int x = 0; x < pic.width; ++x) {
            uint8_t* d = &pic.rgba[(static_cast<size_t>(y) * static_cast<size_t>(pic.width) + static_cast<size_t>(x)) * 4];
            std::copy(c.begin(), c.end(), d);
        }
    }
    Canvas canvas(pic);
    DrawPieces(canvas, level, pic);
    // Arcs are drawn after the pieces so that nothing hides them. The dots mark the sampled
    // points, so their spacing shows the speed: wide gaps are fast stretches.
    for (const LevelPicture::Arc& a : pic.arcs) {
        for (size_t k = 1; k < a.points.size(); ++k) canvas.Line(a.points[k - 1], a.points[k], 3, kArcColour);
        for (glm::vec2 p : a.points) canvas.Dot(p, 4, kArcColour);
    }
    return pic;
}

bool WritePng(const LevelPicture& picture, const std::filesystem::path& file, std::string* error) {
    // The buffer must hold width times height times 4 bytes, as RenderLevel leaves it; only the
    // dimensions are checked here.
    if (picture.width <= 0 || picture.height <= 0) {
        if (error) *error = "the picture is empty";
        return false;
    }
    std::string bytes;
    // The encoder takes a plain function pointer, so the lambda captures nothing and receives the
    // string through the context argument.
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    // Encoding into memory first means that a failure here leaves an existing file untouched. The
    // last argument is the length of a row in bytes, four per pixel with no padding.
    if (!stbi_write_png_to_func(append, &bytes, picture.width, picture.height, 4, picture.rgba.data(),
                                picture.width * 4)) {
        if (error) *error = "the PNG could not be encoded";
        return false;
    }
    return WriteFileAtomic(file, bytes, error);
}

}  // namespace rf

