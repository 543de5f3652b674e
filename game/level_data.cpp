/*
 * Turns a level's JSON into a LevelData record and supplies the geometry helpers and field tables
 * that go with it. LoadLevelData checks the scene name and builds the path, LoadLevelDataFile and
 * ReadLevelDataText set the name and file, and both hand a JsonReader to ReadLevel. ReadLevel
 * passes each record to a small reader that applies the record's Fields() table and then the rules
 * a table can't express. Arc targets collect in a shared pending list, and the ground's extent is
 * worked out only after the pieces and the horse are known. A failure anywhere drops the partly
 * filled level, so callers get a whole level or nothing.
 */
#include "game/level_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "game/horse.h"
#include "game/level_generator.h"
#include "game/level_pieces.h"
#include "game/player_controller.h"
#include "game/scenery.h"
#include "platform/core/portable_math.h"
#include "platform/assets/data_asset.h"
#include "platform/core/log.h"

namespace rf {

// ---- arc targets -----------------------------------------------------------------

std::optional<ArcTarget> ArcTarget::Parse(std::string_view text) {
    // The horse takes no number, so its index stays 0. "horse:0" is refused, because the kinds
    // that may come before a colon don't include it.
    if (text == "horse") return ArcTarget{Kind::Horse, 0};
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view kind = text.substr(0, colon);
    const std::string_view number = text.substr(colon + 1);
    ArcTarget t;
    if (kind == "pad")
        t.kind = Kind::Pad;
    else if (kind == "ramp")
        t.kind = Kind::Ramp;
    else if (kind == "catapult")
        t.kind = Kind::Catapult;
    else
        return std::nullopt;
    if (number.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), t.index);
    // The whole remainder must be one non-negative integer. "pad:2x" and "pad:1:2" stop early and
    // fail the end check, "pad:-1" parses but is refused for its sign, and a number too large for
    // int comes back as an error code.
    if (ec != std::errc{} || end != number.data() + number.size() || t.index < 0) return std::nullopt;
    return t;
}

// Writes the form Parse accepts, so a parsed target survives the round trip. Spelling isn't kept:
// "pad:02" parses to index 2 and comes back as "pad:2".
std::string ArcTarget::ToString() const {
    switch (kind) {
        case Kind::Pad: return "pad:" + std::to_string(index);
        case Kind::Ramp: return "ramp:" + std::to_string(index);
        case Kind::Catapult: return "catapult:" + std::to_string(index);
        case Kind::Horse: return "horse";
    }
    // Reached only if kind holds a value outside the enum. The switch has no default label, and
    // this gives the function a result on that path too.
    return "?";
}

// ---- geometry ----------------------------------------------------------------------

namespace {
constexpr float kDegrees = 3.14159265358979f / 180.0f;
}

// The offset is half the height along the turned up axis. For a pad 0.6 high it is (0, 0.3) at
// rotation 0 and (-0.3, 0) at rotation 90.
glm::vec2 LevelData::Pad::TopCentre() const {
    const float a = rotation * kDegrees;
    // The local up axis (0, 1) turned by the pad's rotation.
    return position + glm::vec2(-pmath::Sin(a), pmath::Cos(a)) * (size.y * 0.5f);
}

// Angle 0 puts the seat straight to the left of the pivot and 90 straight above it, so a growing
// angle swings the arm clockwise. With armLength 2 the offsets are (-2, 0) and (0, 2).
glm::vec2 LevelData::Catapult::SeatAt(float armAngleDegrees) const {
    const float a = armAngleDegrees * kDegrees;
    return pivot + armLength * glm::vec2(-pmath::Cos(a), pmath::Sin(a));
}

// The direction is the tangent of the seat's circle, the derivative of (-cos a, sin a), so the
// throw is at right angles to the arm. At speed 10, targetRotation 45 gives about (7.07, 7.07), 90
// gives a level (10, 0), and anything past 90 points downward.
glm::vec2 LevelData::Catapult::ThrowVelocity() const {
    const float a = targetRotation * kDegrees;
    return glm::vec2(pmath::Sin(a), pmath::Cos(a)) * givenSpeed;
}

// ---- the fields of each record ---------------------------------------------------------
//
// In the order the writer puts them in a file. `always`: written even at the
// default; the others only where they differ from it.

namespace {
using namespace limits;
constexpr FieldRule kOptional{};
// A required field has no sensible default, so the file must give it. kAlways differs in that the
// reader may fall back on the record's default, though the writer still puts the value in the
// file.
constexpr FieldRule kRequired{.required = true, .always = true};
constexpr FieldRule kAlways{.always = true};

// Ranges of the level's own quantities (the shared ones are in limits::).
constexpr Limits kLayer{.min = 0, .max = 31, .maxItems = 32};                     // an object layer
// Built by a lambda so that it can copy kFraction's range and change only the list length while
// staying a compile-time constant.
constexpr Limits kColour = [] { Limits l = kFraction; l.maxItems = 64; return l; }();  // RGB in [0, 1]
// minOpen shuts out 0 itself, so a swing must take some time, whereas the wait below may be 0.
constexpr Limits kSwingSeconds{.min = 0, .max = 60, .minOpen = true};             // a catapult's swing
constexpr Limits kWaitSeconds{.min = 0, .max = 60};                               // a catapult's wait
// One range covers both halves of a key, so it is wider than a time may be. ReadCatapult narrows
// the times to 0..1, while the values may overshoot that span.
constexpr Limits kCurve{.min = -10, .max = 10, .maxItems = 64};                   // [time, value] keys
constexpr Limits kGallop{.min = 0, .max = 1000};                                  // units per second
constexpr Limits kBlocks{.min = 1, .max = 64};                                    // scenery blocks
constexpr Limits kCameraOffset{.min = -1000, .max = 1000};                        // units
// Both ends are open because a perspective view has no finite projection at 180 degrees and no
// width at 0.
constexpr Limits kFieldOfView{.min = 0, .max = 180, .minOpen = true, .maxOpen = true};  // degrees
constexpr Limits kPreviewSeconds{.min = 0, .max = 20};                            // seconds of arc drawn
// The lower bound keeps the period away from zero. Together with the 20 second cap above, it holds
// a preview to about 20 / 0.001 = 20000 steps per arc.
constexpr Limits kPreviewPeriod{.min = 0.001, .max = 10};                         // seconds between points
constexpr Limits kSpinRate{.min = -36000, .max = 36000};                          // degrees per second
constexpr Limits kFlipAngle{.min = 0, .max = 3600, .minOpen = true};              // degrees
constexpr Limits kRiderHeight{.min = 0, .max = 100, .minOpen = true};             // units
// Negative values are allowed, so the first kick's offset can be turned to the other side.
constexpr Limits kKickForce{.min = -10, .max = 10};                               // fraction of rider height
}  // namespace

// Lists of pieces in one level, and bounces of one pad, at most.
constexpr size_t kMaxPieces = 50;
constexpr size_t kMaxBounces = 4;

const FieldTable<LevelData::Ground>& LevelData::Ground::Fields() {
    // A function-local static is built on the first call and lives until the program ends, so the
    // returned reference stays valid. The extent default of {0, 0} is only a placeholder, which
    // ReadLevel replaces when the file gives none.
    static const FieldTable<Ground> table = FieldTable<Ground>()
        .Add("y", &Ground::y, kAlways.Within(kCoordinate))
        .Add("extent", &Ground::extent, kOptional.Within(kCoordinate))
        .Add("thickness", &Ground::thickness, kOptional.Within(kLength))
        .Add("depth", &Ground::depth, kOptional.Within(kLength));
    return table;
}

// The target is read and written beside the table: its default depends on
// where the pad stands in the list.
const FieldTable<LevelData::Bounce>& LevelData::Bounce::Fields() {
    static const FieldTable<Bounce> table = FieldTable<Bounce>()
        .Add("givenSpeed", &Bounce::givenSpeed, kAlways.Within(kSpeed))
        .Add("angle", &Bounce::angle, kAlways.Within(kAngle));
    return table;
}

// Followed by its "bounces".
const FieldTable<LevelData::Pad>& LevelData::Pad::Fields() {
    static const FieldTable<Pad> table = FieldTable<Pad>()
        .Add("position", &Pad::position, kRequired.Within(kCoordinate))
        .Add("rotation", &Pad::rotation, kOptional.Within(kAngle))
        .Add("size", &Pad::size, kOptional.Within(kLength))
        .Add("depth", &Pad::depth, kOptional.Within(kLength));
    return table;
}

// Followed by its "target".
const FieldTable<LevelData::Ramp>& LevelData::Ramp::Fields() {
    static const FieldTable<Ramp> table = FieldTable<Ramp>()
        .Add("startPoint", &Ramp::startPoint, kRequired.Within(kCoordinate))
        .Add("endPoint", &Ramp::endPoint, kRequired.Within(kCoordinate))
        .Add("velocity", &Ramp::velocity, &RampBouncer::velocity, kAlways.Within(kSpeed))
        .Add("thickness", &Ramp::thickness, kAlways.Within(kLength))
        .Add("depth", &Ramp::depth, kOptional.Within(kLength));
    return table;
}

// A box in a list must have its position; a catapult's trigger box may leave it to the seat.
const FieldTable<LevelData::Box>& LevelData::Box::Fields() {
    static const FieldTable<Box> table = FieldTable<Box>()
        .Add("position", &Box::position, kAlways.Within(kCoordinate))
        .Add("size", &Box::size, kAlways.Within(kLength))
        .Add("rotation", &Box::rotation, kOptional.Within(kAngle))
        .Add("depth", &Box::depth, kOptional.Within(kLength));
    return table;
}

// Followed by its "trigger" box and its "target".
const FieldTable<LevelData::Catapult>& LevelData::Catapult::Fields() {
    // The rf:: prefix is needed because a plain Catapult here means the level record. The fields
    // with a second member pointer tune the component; pivot, the arm's measurements and the curve
    // have no such member and must be applied by other means.
    static const FieldTable<Catapult> table = FieldTable<Catapult>()
        .Add("pivot", &Catapult::pivot, kRequired.Within(kCoordinate))
        .Add("armLength", &Catapult::armLength, kAlways.Within(kLength))
        .Add("armThickness", &Catapult::armThickness, kAlways.Within(kLength))
        .Add("startRotation", &Catapult::startRotation, &rf::Catapult::startRotation, kAlways.Within(kAngle))
        .Add("targetRotation", &Catapult::targetRotation, &rf::Catapult::targetRotation, kAlways.Within(kAngle))
        .Add("rotationTime", &Catapult::rotationTime, &rf::Catapult::rotationTime, kAlways.Within(kSwingSeconds))
        .Add("givenSpeed", &Catapult::givenSpeed, &rf::Catapult::givenSpeed, kAlways.Within(kSpeed))
        .Add("kickDelay", &Catapult::kickDelay, &rf::Catapult::kickDelay, kAlways.Within(kWaitSeconds))
        .Add("rotationCurve", &Catapult::rotationCurve, kAlways.Within(kCurve));
    return table;
}

const FieldTable<LevelData::Horse>& LevelData::Horse::Fields() {
    static const FieldTable<Horse> table = FieldTable<Horse>()
        .Add("position", &Horse::position, kRequired.Within(kCoordinate))
        .Add("runTime", &Horse::runTime, &HorseScript::runTime, kAlways.Within(kSeconds))
        .Add("moveSpeed", &Horse::moveSpeed, &HorsePreset::moveSpeed, kAlways.Within(kGallop));
    return table;
}

const FieldTable<LevelData::Scenery>& LevelData::Scenery::Fields() {
    // The name in the file need not match the component's: blockLength tunes distanceToRepeat. The
    // position and colors have no component member here.
    static const FieldTable<Scenery> table = FieldTable<Scenery>()
        .Add("blockLength", &Scenery::blockLength, &ObjectRepeater::distanceToRepeat, kAlways.Within(kLength))
        .Add("repeatersCount", &Scenery::repeatersCount, &ObjectRepeater::repeatersCount, kAlways.Within(kBlocks))
        .Add("nextPosDelay", &Scenery::nextPosDelay, &ObjectRepeater::nextPosDelay, kAlways.Within(kSeconds))
        .Add("position", &Scenery::position, kAlways.Within(kCoordinate))
        .Add("offset", &Scenery::offset, &ObjectRepeater::offset, kOptional.Within(kCoordinate))
        .Add("usingLayers", &Scenery::usingLayers, &ObjectRepeater::usingLayers, kOptional.Within(kLayer))
        .Add("colors", &Scenery::colors, kOptional.Within(kColour));
    return table;
}

// The rotation is turned into the follow camera's look by the scene builder.
const FieldTable<LevelData::Camera>& LevelData::Camera::Fields() {
    // The fields are spread over two components, CameraFollow and ScalablePerspectiveCamera, so
    // anything applying this table has to deal with both.
    static const FieldTable<Camera> table = FieldTable<Camera>()
        .Add("offset", &Camera::offset, &CameraFollow::offset, kAlways.Within(kCameraOffset))
        .Add("rotation", &Camera::rotation, kAlways.Within(kAngle))
        .Add("horizontalFOV", &Camera::horizontalFOV, &ScalablePerspectiveCamera::horizontalFOV,
             {.always = true, .digits = 5, .limits = kFieldOfView})
        .Add("lerpOn", &Camera::lerpOn, &CameraFollow::lerpOn)
        .Add("lerpSpeed", &Camera::lerpSpeed, &CameraFollow::lerpSpeed, kOptional.Within(kRate));
    return table;
}

const FieldTable<LevelData::Generator>& LevelData::Generator::Fields() {
    static const FieldTable<Generator> table = FieldTable<Generator>()
        .Add("defaultDistance", &Generator::defaultDistance, &LevelGenerator::defaultDistance, kAlways.Within(kCoordinate))
        .Add("defaultHeight", &Generator::defaultHeight, &LevelGenerator::defaultHeight, kAlways.Within(kCoordinate))
        .Add("bouncerInactiveTime", &Generator::bouncerInactiveTime, &LevelGenerator::bouncerInactiveTime,
             kAlways.Within(kSeconds))
        .Add("removeEmpty", &Generator::removeEmpty, &LevelGenerator::removeEmpty)
        .Add("autoPos", &Generator::autoPos, &LevelGenerator::autoPos)
        .Add("CustomSoftValue", &Generator::CustomSoftValue, &LevelGenerator::CustomSoftValue)
        .Add("setPlayerToStart", &Generator::setPlayerToStart, &LevelGenerator::setPlayerToStart)
        .Add("debugTime", &Generator::debugTime, &LevelGenerator::debugTime, kOptional.Within(kPreviewSeconds))
        .Add("debugPeriod", &Generator::debugPeriod, &LevelGenerator::debugPeriod, kOptional.Within(kPreviewPeriod));
    return table;
}

const FieldTable<LevelData::Rider>& LevelData::Rider::Fields() {
    static const FieldTable<Rider> table = FieldTable<Rider>()
        .Add("torquePower", &Rider::torquePower, &PlayerController::torquePower, kAlways.Within(kSpinRate))
        .Add("acceliration", &Rider::acceliration, &PlayerController::acceliration, kAlways.Within(kRate))
        .Add("torqueInertion", &Rider::torqueInertion, &PlayerController::torqueInertion, kAlways.Within(kRate))
        .Add("torqueInertionAfterKick", &Rider::torqueInertionAfterKick, &PlayerController::torqueInertionAfterKick,
             kAlways.Within(kRate))
        .Add("angleToFlip", &Rider::angleToFlip, &PlayerController::angleToFlip, kAlways.Within(kFlipAngle))
        .Add("immortalTimerAfterBounce", &Rider::immortalTimerAfterBounce, &PlayerController::immortalTimerAfterBounce,
             kAlways.Within(kSeconds))
        .Add("height", &Rider::height, &PlayerController::height, kAlways.Within(kRiderHeight))
        .Add("overlapSphereSize", &Rider::overlapSphereSize, &PlayerController::overlapSphereSize,
             kOptional.Within(kLength));
    return table;
}

// ---- reading -----------------------------------------------------------------------

namespace {

// Separators are not in the accepted set and a leading dot is refused, which rules out "..", so
// the name can only mean a file directly in the levels folder. Dots further in are fine, as in
// "level-1.2".
bool IsPlainName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

// Targets are checked once every list has been read, since pads aim at ramps
// and catapults and those aim back at pads.
struct PendingTarget {
    // The JSON path of the target, kept because the reader that met it is gone by the time the
    // check runs.
    std::string path;
    // A copy rather than a pointer, since the records are still moved into their lists after this
    // entry is made.
    ArcTarget target;
};

// Returns false only when an optional target is absent; `out` is then untouched and nothing is
// queued, so the caller must fill in a default. A target that was read is checked for form here
// and for existence at the end of ReadLevel.
bool ReadTarget(JsonReader& r, ArcTarget& out, bool required, std::vector<PendingTarget>& pending) {
    std::string text;
    if (required)
        r.Required("target", text);
    else if (!r.Optional("target", text))
        return false;
    const std::optional<ArcTarget> t = ArcTarget::Parse(text);
    // Fail must not return, as the next statement dereferences the optional.
    if (!t) r.Fail("target", "\"" + text + "\" is not a target (\"pad:N\", \"ramp:N\", \"catapult:N\" or \"horse\")");
    out = *t;
    pending.push_back({r.path() + "/target", out});
    return true;
}

void ReadBox(JsonReader& r, LevelData::Box& out, bool positionRequired = true) {
    // The shared table only marks the position as always written, so this extra read is what makes
    // it compulsory. A catapult skips it and keeps the position it filled in beforehand.
    if (positionRequired) r.Required("position", out.position, kCoordinate);
    LevelData::Box::Fields().Read(r, out);
    r.Finish();
}

// `padCount` is the length of the whole list, needed because later pads have not been read yet
// when a bounce's default target is chosen.
void ReadPad(JsonReader& r, size_t index, size_t padCount, LevelData::Pad& out, std::vector<PendingTarget>& pending) {
    LevelData::Pad::Fields().Read(r, out);
    r.Objects("bounces", [&](JsonReader& b, size_t) {
        LevelData::Bounce bounce;
        LevelData::Bounce::Fields().Read(b, bounce);
        // With three pads, an untargeted bounce on pad 0 aims at pad:1, on pad 1 at pad:2, and on
        // pad 2 at the horse. These defaults skip the pending list because they exist by
        // construction.
        if (!ReadTarget(b, bounce.target, false, pending))
            bounce.target = index + 1 < padCount ? ArcTarget{ArcTarget::Kind::Pad, static_cast<int>(index + 1)}
                                                 : ArcTarget{ArcTarget::Kind::Horse, 0};
        b.Finish();
        out.bounces.push_back(bounce);
    }, true, kMaxBounces);
    r.Finish();
}

void ReadRamp(JsonReader& r, LevelData::Ramp& out, std::vector<PendingTarget>& pending) {
    LevelData::Ramp::Fields().Read(r, out);
    ReadTarget(r, out.target, true, pending);
    // Equal x values are refused as well, so a vertical ramp fails. DefaultGroundExtent relies on
    // this order when it takes startPoint.x as the low end.
    if (!(out.endPoint.x > out.startPoint.x)) r.Fail("endPoint", "must lie further along +X than startPoint");
    r.Finish();
}

void ReadCatapult(JsonReader& r, LevelData::Catapult& out, std::vector<PendingTarget>& pending) {
    LevelData::Catapult::Fields().Read(r, out);
    // Equal angles pass, giving an arm that doesn't turn. This relation needs both values, so it
    // can't be a range in the table.
    if (out.targetRotation < out.startRotation || out.targetRotation > 180)
        r.Fail("targetRotation", "must lie between startRotation and 180 degrees");
    if (out.rotationCurve.size() < 2) r.Fail("rotationCurve", "needs at least two keys");
    for (size_t i = 0; i < out.rotationCurve.size(); ++i) {
        const float t = out.rotationCurve[i].x;
        // Times must rise strictly, but they need not start at 0 or end at 1. Times 0, 0.5, 0.5
        // fail at key 2 with the path "rotationCurve/2/0", whose last 0 picks the time out of the
        // [time, value] pair.
        if (t < 0 || t > 1 || (i > 0 && !(t > out.rotationCurve[i - 1].x)))
            r.Fail("rotationCurve/" + std::to_string(i) + "/0", "key times must rise from 0 to 1");
    }
    // Has to follow the table read, since SeatAt uses the pivot and arm length, and come before
    // the trigger object, whose fields override these defaults one by one. A pivot at (10, 0) with
    // arm length 2 and startRotation 0 centres the box on (8, 0).
    out.trigger.position = out.SeatAt(out.startRotation);
    out.trigger.size = {2, 2};
    r.Object("trigger", [&](JsonReader& t) { ReadBox(t, out.trigger, false); }, false);
    ReadTarget(r, out.target, true, pending);
    r.Finish();
}

void ReadHorse(JsonReader& r, LevelData::Horse& out) {
    LevelData::Horse::Fields().Read(r, out);
    r.Finish();
}

void ReadScenery(JsonReader& r, LevelData::Scenery& out) {
    LevelData::Scenery::Fields().Read(r, out);
    r.Finish();
}

void ReadCamera(JsonReader& r, LevelData::Camera& out) {
    LevelData::Camera::Fields().Read(r, out);
    r.Finish();
}

void ReadGenerator(JsonReader& r, LevelData::Generator& out) {
    LevelData::Generator::Fields().Read(r, out);
    r.Finish();
}

void ReadRider(JsonReader& r, LevelData::Rider& out) {
    LevelData::Rider::Fields().Read(r, out);
    r.Finish();
}

// The ground reaches from well before the first piece to past where the
// horse's victory run ends.
glm::vec2 DefaultGroundExtent(const LevelData& level) {
    float lo = std::numeric_limits<float>::max();
    // lowest() is the most negative float; min() would be the smallest positive one and would
    // break levels lying wholly at negative x.
    float hi = std::numeric_limits<float>::lowest();
    auto span = [&](float from, float to) {
        lo = std::min(lo, from);
        hi = std::max(hi, to);
    };
    // Uses the full width on each side, not half, which leaves some slack: a pad 3 wide at x = 0
    // counts as -3 to 3.
    for (const auto& p : level.pads) span(p.position.x - p.size.x, p.position.x + p.size.x);
    for (const auto& r : level.ramps) span(r.startPoint.x, r.endPoint.x);
    // Covers the arm at any angle, so the swing's limits don't matter here.
    for (const auto& c : level.catapults) span(c.pivot.x - c.armLength, c.pivot.x + c.armLength);
    for (const auto* list : {&level.touchableBoxes, &level.deadlyBoxes})
        for (const auto& b : *list) span(b.position.x - b.size.x, b.position.x + b.size.x);
    span(level.horse.position.x, level.horse.position.x);
    // The horse's default run is 5 * 6 = 30 units, plus 20 is 50, so the minimum of 60 applies; a
    // 10 second run at the same speed gives 80. The margin is added to the furthest piece, which
    // may lie beyond the horse.
    const float runOut = level.horse.runTime > 0 ? level.horse.runTime * level.horse.moveSpeed : 0;
    return {lo - 30, hi + std::max(60.0f, runOut + 20)};
}

// The order matters in three places: the pads come before the startPad checks, the pieces and
// horse before the default ground extent, and every list before the pending targets are checked.
void ReadLevel(JsonReader& r, LevelData& level) {
    std::vector<PendingTarget> pending;
    // Counted from the raw JSON, before any pad is read. A missing or non-array "pads" counts as 0
    // here, and reporting it is left to the Objects call below.
    const size_t padCount = r.json().contains("pads") && r.json()["pads"].is_array() ? r.json()["pads"].size() : 0;

    r.Objects("pads", [&](JsonReader& p, size_t i) {
        LevelData::Pad pad;
        ReadPad(p, i, padCount, pad, pending);
        level.pads.push_back(std::move(pad));
    }, true, kMaxPieces);
    if (level.pads.empty()) r.Fail("pads", "a level needs at least one pad");
    r.Optional("startPad", level.startPad);
    // startPad is 0 when the file leaves it out. This check must come before the next one, which
    // uses it to index the list.
    if (level.startPad < 0 || level.startPad >= static_cast<int>(level.pads.size()))
        r.Fail("startPad", "pad " + std::to_string(level.startPad) + " does not exist (the level has " +
                               std::to_string(level.pads.size()) + " pads)");
    // The start pad alone is checked for a bounce; other pads get no such check here.
    if (level.pads[static_cast<size_t>(level.startPad)].bounces.empty())
        r.Fail("startPad", "the start pad needs at least one bounce for the first kick");

    r.Objects(
        "ramps",
        [&](JsonReader& x, size_t) {
            LevelData::Ramp ramp;
            ReadRamp(x, ramp, pending);
            level.ramps.push_back(ramp);
        },
        false, kMaxPieces);
    r.Objects(
        "catapults",
        [&](JsonReader& x, size_t) {
            LevelData::Catapult catapult;
            ReadCatapult(x, catapult, pending);
            level.catapults.push_back(std::move(catapult));
        },
        false, kMaxPieces);
    r.Objects(
        "touchableBoxes",
        [&](JsonReader& x, size_t) {
            LevelData::Box box;
            ReadBox(x, box);
            level.touchableBoxes.push_back(box);
        },
        false, kMaxPieces);
    r.Objects(
        "deadlyBoxes",
        [&](JsonReader& x, size_t) {
            LevelData::Box box;
            ReadBox(x, box);
            level.deadlyBoxes.push_back(box);
        },
        false, kMaxPieces);
    // Read without the trailing false that the objects below pass, because a level can't do
    // without its horse: its position is a required field.
    r.Object("horse", [&](JsonReader& x) { ReadHorse(x, level.horse); });
    r.Object("scenery", [&](JsonReader& x) { ReadScenery(x, level.scenery); }, false);
    r.Object("camera", [&](JsonReader& x) { ReadCamera(x, level.camera); }, false);
    r.Object("generator", [&](JsonReader& x) { ReadGenerator(x, level.generator); }, false);
    r.Object("rider", [&](JsonReader& x) { ReadRider(x, level.rider); }, false);
    r.Object(
        "controller",
        [&](JsonReader& x) {
            // startKickForce sits directly in LevelData and belongs to no table, so its name and
            // range are given by hand.
            x.Optional("startKickForce", level.startKickForce, kKickForce);
            x.Finish();
        },
        false);

    // Declared outside the lambda because the whole "ground" object may be absent, in which case
    // the lambda can't set it.
    bool groundExtentGiven = false;
    r.Object(
        "ground",
        [&](JsonReader& x) {
            // Presence is tested rather than the value, so an explicit [0, 0] is reported as an
            // error instead of being taken for the default.
            groundExtentGiven = x.Has("extent");
            LevelData::Ground::Fields().Read(x, level.ground);
            if (groundExtentGiven && !(level.ground.extent[1] > level.ground.extent[0]))
                x.Fail("extent", "the end must lie further along +X than the start");
            x.Finish();
        },
        false);
    // Also applies when "ground" is given without "extent", so a level can set its height or
    // thickness and still get the computed span.
    if (!groundExtentGiven) level.ground.extent = DefaultGroundExtent(level);

    for (const PendingTarget& p : pending) {
        // The horse keeps this count of 1, and since its index is 0 it passes the comparison
        // below.
        size_t count = 1;
        const char* what = "horse";
        switch (p.target.kind) {
            case ArcTarget::Kind::Pad: count = level.pads.size(), what = "pads"; break;
            case ArcTarget::Kind::Ramp: count = level.ramps.size(), what = "ramps"; break;
            case ArcTarget::Kind::Catapult: count = level.catapults.size(), what = "catapults"; break;
            case ArcTarget::Kind::Horse: break;
        }
        // With three pads, pad:2 passes and pad:3 fails. Parse has already refused negative
        // indices, so only the upper end needs testing. The error is thrown directly because it
        // must carry the recorded path, not that of the top-level reader.
        if (p.target.index >= static_cast<int>(count))
            throw DataError(p.path, p.target.ToString() + " does not exist (the level has " + std::to_string(count) +
                                        " " + what + ")");
    }
    r.Finish();
}

}  // namespace

// Only joins the parts and does not check the name; LoadLevelData does that before calling it.
std::filesystem::path LevelDataPath(std::string_view sceneName) {
    return ContentDir() / "levels" / (std::string(sceneName) + ".json");
}

std::optional<LevelData> LoadLevelDataFile(const std::filesystem::path& file, std::string* error) {
    LevelData level;
    // The scene name comes from the file name without its last extension, so "a.b.json" gives
    // "a.b". A name stored inside the JSON plays no part.
    level.name = file.stem().string();
    level.file = file;
    if (!LoadJsonFile(file, [&](JsonReader& r) { ReadLevel(r, level); }, error)) return std::nullopt;
    return level;
}

// `file` is not opened: it supplies the level's name and stored path, and is passed on to
// LoadJsonText along with the text. The rules are those of a level read from disk, as both go
// through ReadLevel.
std::optional<LevelData> ReadLevelDataText(std::string_view text, const std::filesystem::path& file,
                                           std::string* error) {
    LevelData level;
    level.name = file.stem().string();
    level.file = file;
    if (!LoadJsonText(text, file, [&](JsonReader& r) { ReadLevel(r, level); }, error)) return std::nullopt;
    return level;
}

std::optional<LevelData> LoadLevelData(std::string_view sceneName, std::string* error) {
    // Fails before a path is built, so this branch logs the message itself and fills `error` only
    // if the caller passed one. Later failures are left to LoadLevelDataFile, which avoids a
    // second log line here.
    if (!IsPlainName(sceneName)) {
        const std::string text = "\"" + std::string(sceneName) +
                                 "\" is not a level name (letters, digits, '_', '-', '.'); no level file to read";
        Log::Error(text);
        if (error) *error = text;
        return std::nullopt;
    }
    return LoadLevelDataFile(LevelDataPath(sceneName), error);
}

}  // namespace rf
