// Level files: the shipped levels load and bring their pieces; bad files are
// reported with file, JSON path and reason. (The arcs they throw the rider
// along and the rider's tuning are checked with the level tools, in
// tests/tools/level_solver_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "game/level_catalogue.h"
#include "platform/assets/data_asset.h"
#include "platform/core/log.h"
#include "game/level_data.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

// ---- the shipped levels ----------------------------------------------------------

std::vector<std::string> CatalogueScenes() {
    // Goes back to the default content directory, so the names come from the shipped catalogue and
    // not from a folder some other test pointed the loader at.
    SetContentDir({});
    std::vector<std::string> names;
    // A catalogue that fails to load leaves the list empty; the caller's check on the count then
    // reports it.
    if (const auto info = LevelsInfo::Load())
        for (const auto& s : info->AllScenes())
            if (!s.IsNull()) names.push_back(s.sceneName);
    return names;
}

TEST(ShippedLevels, EveryCatalogueSceneHasALevelFileThatLoads) {
    const std::vector<std::string> names = CatalogueScenes();
    // The count is asserted first because the loop below would pass without checking anything on
    // an empty list. Adding or removing a catalogue scene means changing this number.
    ASSERT_EQ(names.size(), 30u);
    for (const char* first : {"level_01", "level_02", "level_03"})
        EXPECT_NE(std::find(names.begin(), names.end(), first), names.end()) << first;
    for (const std::string& name : names) {
        std::string error;
        const std::optional<LevelData> level = LoadLevelData(name, &error);
        // Stops the test here on failure, since the lines below dereference the level; the
        // loader's own message says which file and field was at fault.
        ASSERT_TRUE(level) << error;
        EXPECT_EQ(level->name, name);
        EXPECT_GE(level->pads.size(), 3u) << name;
        // Compares with the last pad in file order, not with the furthest one. The loader itself
        // does not ask for this order, so a shipped level that breaks it is caught only here.
        EXPECT_GT(level->horse.position.x, level->pads.back().position.x) << name;
    }
}

// Pins which level introduces which piece: level_01 has neither ramps nor catapults, level_02 has
// one ramp and level_03 one catapult. It sets no content directory itself and relies on the
// fixture below putting the default back after each of its tests.
TEST(ShippedLevels, EachLevelBringsItsOwnPiece) {
    const auto l1 = LoadLevelData("level_01");
    const auto l2 = LoadLevelData("level_02");
    const auto l3 = LoadLevelData("level_03");
    ASSERT_TRUE(l1 && l2 && l3);
    EXPECT_TRUE(l1->ramps.empty() && l1->catapults.empty());
    EXPECT_EQ(l2->ramps.size(), 1u);
    EXPECT_EQ(l3->catapults.size(), 1u);
}

// ---- the format ----------------------------------------------------------------

class LevelFiles : public ::testing::Test {
protected:
    // The levels folder has to exist before Write runs, because an output file stream creates the
    // file but not its parent folders. From here on LoadLevelData looks in the temporary
    // directory.
    void SetUp() override {
        std::filesystem::create_directories(dir / "levels");
        SetContentDir(dir.Path());
    }
    // The content directory is shared by the whole process, so it must be reset or later tests
    // would look for the shipped levels in this fixture's folder. GoogleTest also runs this after
    // a failed ASSERT in the test body.
    void TearDown() override { SetContentDir({}); }
    // Replaces any earlier file of the same name. The stream is a temporary, so it is flushed and
    // closed at the end of the statement and the loader sees the full text.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / "levels" / (name + ".json")) << text;
    }
    test::TempDir dir;
};

// The file gives only what the format insists on: pads with a position and a list of bounces, and
// a horse with a position. Everything else checked here is a default, so changing a default in the
// level records means changing it here too.
TEST_F(LevelFiles, AMinimalLevelTakesTheDefaults) {
    Write("mini", R"({"pads": [{"position": [0, 3], "bounces": [{}]}, {"position": [10, 3], "bounces": [{}]}],
                      "horse": {"position": [20, 1.5]}})");
    std::string error;
    const std::optional<LevelData> level = LoadLevelData("mini", &error);
    ASSERT_TRUE(level) << error;
    EXPECT_EQ(level->startPad, 0);
    const LevelData::Pad& pad = level->pads[0];
    EXPECT_EQ(pad.size, glm::vec2(3, 0.6f));
    EXPECT_EQ(pad.rotation, 0);
    EXPECT_EQ(pad.bounces[0].givenSpeed, 10);
    EXPECT_EQ(pad.bounces[0].angle, 45);
    // A bounce without a target aims at the next pad in the list, and one on the last pad aims at
    // the horse. With two pads, pad 0 gets pad:1 and pad 1 gets the horse.
    EXPECT_EQ(pad.bounces[0].target, (ArcTarget{ArcTarget::Kind::Pad, 1}));
    EXPECT_EQ(level->pads[1].bounces[0].target, (ArcTarget{ArcTarget::Kind::Horse, 0}));
    // A pad's position is its centre, so the top lies half its height above it: 3 + 0.6 / 2 = 3.3.
    EXPECT_NEAR(pad.TopCentre().y, 3.3f, 1e-5f);

    // Whole numbers are held exactly in floating point and can be compared with EXPECT_EQ;
    // defaults such as 1.8 or 0.2 are not, so they use the float comparison.
    EXPECT_EQ(level->rider.torquePower, 720);
    EXPECT_EQ(level->rider.acceliration, 8);
    EXPECT_EQ(level->rider.angleToFlip, 200);
    EXPECT_FLOAT_EQ(level->rider.height, 1.8f);
    EXPECT_EQ(level->generator.bouncerInactiveTime, 2);
    EXPECT_FLOAT_EQ(level->generator.debugPeriod, 0.2f);
    EXPECT_TRUE(level->generator.setPlayerToStart);
    EXPECT_FALSE(level->generator.CustomSoftValue);
    EXPECT_EQ(level->horse.runTime, 5);
    EXPECT_EQ(level->scenery.repeatersCount, 4);
    EXPECT_EQ(level->scenery.nextPosDelay, 5);
    EXPECT_FLOAT_EQ(level->camera.horizontalFOV, 26.99147f);
    EXPECT_TRUE(level->ramps.empty() && level->catapults.empty());
    // The ground runs from before the first pad to past the horse's victory run.
    EXPECT_LT(level->ground.extent[0], -1.5f);
    // The horse stands at x 20 and runs for the default runTime of 5, so the ground has to reach
    // beyond 20 + 5 * 6 = 50. On the other side, the first pad is 3 wide and centred on x 0, which
    // puts its left edge at the -1.5 used above.
    EXPECT_GT(level->ground.extent[1], 20 + 5 * 6.0f);
}

// The only pad aims at catapult:0, which comes later in the file, so a target's index has to be
// checked against the whole level and not just against what has been read so far.
TEST_F(LevelFiles, CatapultTriggerDefaultsToTheRestingSeat) {
    Write("cat", R"({"pads": [{"position": [0, 3], "bounces": [{"target": "catapult:0"}]}],
                     "catapults": [{"pivot": [10, 2], "armLength": 2, "target": "horse"}],
                     "horse": {"position": [20, 1.5]}})");
    const std::optional<LevelData> level = LoadLevelData("cat");
    ASSERT_TRUE(level);
    const LevelData::Catapult& c = level->catapults[0];
    // At rest the arm lies level and points along -X from the pivot: 10 - 2 = 8 across, with the
    // height unchanged at 2. The trigger box is centred on that seat when the file gives none.
    EXPECT_NEAR(c.trigger.position.x, 8, 1e-5f);
    EXPECT_NEAR(c.trigger.position.y, 2, 1e-5f);
    EXPECT_EQ(c.trigger.size, glm::vec2(2, 2));
    EXPECT_EQ(c.targetRotation, 90);
    // With the arm upright the throw runs along +X from above the pivot.
    EXPECT_NEAR(c.SeatAt(90).x, 10, 1e-5f);
    // Turning the arm to 90 degrees lifts the seat from (8, 2) over to (10, 4), straight above the
    // pivot by the arm length of 2. Rotation therefore counts from the -X side upwards.
    EXPECT_NEAR(c.SeatAt(90).y, 4, 1e-5f);
    // The throw is at right angles to the arm, so an upright arm gives a level velocity of (10,
    // 0). The small tolerance absorbs the rounding of sine and cosine at 90 degrees.
    EXPECT_NEAR(c.ThrowVelocity().x, 10, 1e-4f);
    EXPECT_NEAR(c.ThrowVelocity().y, 0, 1e-4f);
}

TEST_F(LevelFiles, ALevelFileCanBeReadFromAnyPath) {
    // Placed beside the levels folder and not in it, so LoadLevelData could not find it by name;
    // only the explicit path leads there.
    const std::filesystem::path file = dir / "elsewhere.json";
    std::ofstream(file) << R"({"pads": [{"position": [0, 3], "bounces": [{}]}], "horse": {"position": [9, 1]}})";
    const std::optional<LevelData> level = LoadLevelDataFile(file);
    ASSERT_TRUE(level);
    // The level takes its name from the file name without the extension, as the JSON holds no name
    // of its own.
    EXPECT_EQ(level->name, "elsewhere");
    EXPECT_EQ(level->file, file);
}

// One broken file and the message it must cause. The name becomes part of the test's name, so it
// has to be unique and made of letters, digits or underscores. The texts are plain pointers and
// must outlive the test run, which string literals do.
struct BadLevelCase {
    const char* name;
    const char* json;
    // The JSON path expected in the message. It is looked for as a substring, so "/pads" would
    // also match a message about "/pads/0/size"; the reason beside it narrows the match.
    const char* where;
    const char* reason;
};

// Takes the temporary content directory from LevelFiles and the case from the parameter interface,
// so each case runs with its own SetUp and TearDown.
class BadLevelFiles : public LevelFiles, public ::testing::WithParamInterface<BadLevelCase> {};

TEST_P(BadLevelFiles, AreReportedWithFilePathAndReason) {
    const BadLevelCase c = GetParam();
    Write("bad", c.json);
    // Has to exist before the load, or the error line would be logged before anything is
    // listening.
    LogCapture log;
    std::string error;
    EXPECT_FALSE(LoadLevelData("bad", &error));
    EXPECT_NE(error.find("bad.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.where), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // One bad file gives one error line, so no second layer may log the same failure again. The
    // assertion also guards the back() below, which needs at least one captured line.
    ASSERT_EQ(log.Count(LogLevel::Error), 1u);
    // The caller's error string and the log line carry the same text, so neither reader gets less
    // detail than the other.
    EXPECT_EQ(log.Lines().back().text, error);
}

// String literals kept as macros, so the compiler can join them with their neighbours into a
// single JSON text. There are two pads, which makes startPad 2 the first index out of range, and
// pad 1 has an empty list of bounces, which is allowed unless the level starts there.
#define PADS R"("pads": [{"position": [0, 3], "bounces": [{"givenSpeed": 10, "angle": 60}]}, {"position": [10, 3], "bounces": []}])"
#define HORSE R"("horse": {"position": [20, 1.5]})"

// A new case should spoil one thing only, because the test accepts just one error line. The sizes
// of the bad numbers matter too: 3e38 still fits a float, so the arm length is refused by its
// range, while 1e400 is beyond a double and is already refused by the JSON parser. The closing
// lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Files, BadLevelFiles,
    ::testing::Values(
        BadLevelCase{"UnknownTopField", "{" PADS ", " HORSE R"(, "music": 1})", "/music", "unknown field"},
        BadLevelCase{"UnknownPadField",
                     R"({"pads": [{"position": [0, 3], "colour": 1, "bounces": [{}]}], )" HORSE "}", "/pads/0/colour",
                     "unknown field"},
        BadLevelCase{"MissingPads", "{" HORSE "}", "/pads", "missing required field"},
        BadLevelCase{"NoPads", R"({"pads": [], )" HORSE "}", "/pads", "at least one pad"},
        BadLevelCase{"PadWithoutPosition", R"({"pads": [{"bounces": [{}]}], )" HORSE "}", "/pads/0/position",
                     "missing required field"},
        BadLevelCase{"PadWithoutBounces", R"({"pads": [{"position": [0, 3]}], )" HORSE "}", "/pads/0/bounces",
                     "missing required field"},
        BadLevelCase{"StartPadOutOfRange", R"({"startPad": 2, )" PADS ", " HORSE "}", "/startPad", "does not exist"},
        BadLevelCase{"StartPadNegative", R"({"startPad": -1, )" PADS ", " HORSE "}", "/startPad", "does not exist"},
        BadLevelCase{"StartPadWithoutBounce", R"({"startPad": 1, )" PADS ", " HORSE "}", "/startPad",
                     "at least one bounce"},
        BadLevelCase{"NegativeSpeed",
                     R"({"pads": [{"position": [0, 3], "bounces": [{}, {"givenSpeed": -4}]}], )" HORSE "}",
                     "/pads/0/bounces/1/givenSpeed", "must be greater than 0"},
        BadLevelCase{"SpeedNotANumber",
                     R"({"pads": [{"position": [0, 3], "bounces": [{"givenSpeed": "fast"}]}], )" HORSE "}",
                     "/pads/0/bounces/0/givenSpeed", "expected a number"},
        BadLevelCase{"FlatPad", R"({"pads": [{"position": [0, 3], "size": [3, 0], "bounces": [{}]}], )" HORSE "}",
                     "/pads/0/size", "greater than 0"},
        BadLevelCase{"PositionNotAPair",
                     R"({"pads": [{"position": [0, 3, 1], "bounces": [{}]}], )" HORSE "}", "/pads/0/position",
                     "expected [x, y]"},
        BadLevelCase{"MissingHorse", "{" PADS "}", "/horse", "missing required field"},
        BadLevelCase{"BadTargetText",
                     R"({"pads": [{"position": [0, 3], "bounces": [{"target": "pad two"}]}], )" HORSE "}",
                     "/pads/0/bounces/0/target", "is not a target"},
        BadLevelCase{"TargetPadMissing",
                     R"({"pads": [{"position": [0, 3], "bounces": [{"target": "pad:5"}]}], )" HORSE "}",
                     "/pads/0/bounces/0/target", "pad:5 does not exist"},
        BadLevelCase{"TargetRampMissing",
                     R"({"pads": [{"position": [0, 3], "bounces": [{"target": "ramp:0"}]}], )" HORSE "}",
                     "/pads/0/bounces/0/target", "ramp:0 does not exist"},
        BadLevelCase{"RampWithoutTarget",
                     "{" PADS R"(, "ramps": [{"startPoint": [12, 2], "endPoint": [16, 4]}], )" HORSE "}",
                     "/ramps/0/target", "missing required field"},
        BadLevelCase{"RampRunningBackwards",
                     "{" PADS R"(, "ramps": [{"startPoint": [16, 2], "endPoint": [12, 4], "target": "pad:1"}], )" HORSE
                     "}",
                     "/ramps/0/endPoint", "further along +X"},
        BadLevelCase{"CatapultThrowBelowRest",
                     "{" PADS
                     R"(, "catapults": [{"pivot": [12, 2], "startRotation": 30, "targetRotation": 10, "target": "horse"}], )" HORSE
                     "}",
                     "/catapults/0/targetRotation", "between startRotation and 180"},
        BadLevelCase{"CatapultTriggerWithoutSize",
                     "{" PADS
                     R"(, "catapults": [{"pivot": [12, 2], "trigger": {"size": [0, 2]}, "target": "horse"}], )" HORSE
                     "}",
                     "/catapults/0/trigger/size", "greater than 0"},
        BadLevelCase{"DeadlyBoxWithoutSize",
                     "{" PADS R"(, "deadlyBoxes": [{"position": [5, 0], "size": [-1, 1]}], )" HORSE "}",
                     "/deadlyBoxes/0/size", "greater than 0"},
        BadLevelCase{"UnknownRiderField", "{" PADS ", " HORSE R"(, "rider": {"acceleration": 8}})",
                     "/rider/acceleration", "unknown field"},
        BadLevelCase{"RiderWithoutHeight", "{" PADS ", " HORSE R"(, "rider": {"height": 0}})", "/rider/height",
                     "greater than 0"},
        BadLevelCase{"GroundBackwards", "{" PADS ", " HORSE R"(, "ground": {"extent": [50, -10]}})",
                     "/ground/extent", "further along +X"},
        BadLevelCase{"SceneryWithoutBlocks", "{" PADS ", " HORSE R"(, "scenery": {"repeatersCount": 0}})",
                     "/scenery/repeatersCount", "at least 1"},
        // Every number of a level has a range a sane level never reaches.
        BadLevelCase{"HugeRepeatCount", "{" PADS ", " HORSE R"(, "scenery": {"repeatersCount": 100000000}})",
                     "/scenery/repeatersCount", "at most 64"},
        BadLevelCase{"FarAwayPad",
                     R"({"pads": [{"position": [1e30, 3], "bounces": [{}]}], )" HORSE "}", "/pads/0/position/0",
                     "outside [-10000, 10000]"},
        BadLevelCase{"EndlessHorseRun", "{" PADS R"(, "horse": {"position": [20, 1.5], "runTime": 1e9}})",
                     "/horse/runTime", "at most 600"},
        BadLevelCase{"LongCatapultArm",
                     "{" PADS R"(, "catapults": [{"pivot": [12, 2], "armLength": 3e38, "target": "horse"}], )" HORSE
                     "}",
                     "/catapults/0/armLength", "at most 1000"},
        BadLevelCase{"SpeedBeyondDouble",
                     R"({"pads": [{"position": [0, 3], "bounces": [{"givenSpeed": 1e400}]}], )" HORSE "}",
                     "/pads/0/bounces/0/givenSpeed", "number overflow"},
        BadLevelCase{"ArcPreviewWithoutEnd", "{" PADS ", " HORSE R"(, "generator": {"debugPeriod": 1e-30}})",
                     "/generator/debugPeriod", "at least 0.001"},
        BadLevelCase{"LayerOutOfRange", "{" PADS ", " HORSE R"(, "scenery": {"usingLayers": [40]}})",
                     "/scenery/usingLayers/0", "at most 31"},
        BadLevelCase{"NotJson", "{ pads", "/", "not valid JSON"}),
    [](const auto& info) { return std::string(info.param.name); });

#undef PADS
#undef HORSE

// Lists are bounded too, so that no level makes the checks, the pictures or
// the scene builder run for minutes: a few pieces more than a level may hold
// are refused, the most it may hold loads.
TEST_F(LevelFiles, ALevelHoldsABoundedNumberOfPiecesAndBounces) {
    // Builds a level with the given number of pads, bounces on each pad and deadly boxes. All
    // other values are valid, so only the counts can get the file refused.
    const auto level = [](int pads, int bounces, int boxes) {
        std::string bounceList, padList, boxList;
        // The separator goes before every item but the first, as JSON allows no trailing comma.
        // Each bounce names the horse, so no target depends on how many pads there are.
        for (int b = 0; b < bounces; ++b) bounceList += std::string(b ? ", " : "") + R"({"target": "horse"})";
        // Pads stand 10 apart, so even the 51st is at x 500, well inside the allowed range of
        // positions.
        for (int p = 0; p < pads; ++p)
            padList += std::string(p ? ", " : "") + R"({"position": [)" + std::to_string(p * 10) + R"(, 3], "bounces": [)" +
                       bounceList + "]}";
        for (int b = 0; b < boxes; ++b) boxList += std::string(b ? ", " : "") + R"({"position": [5, 0], "size": [1, 1]})";
        // The horse stays at x 9 however many pads there are. With 50 pads it stands behind most
        // of them and the level still loads.
        return R"({"pads": [)" + padList + R"(], "deadlyBoxes": [)" + boxList + R"(], "horse": {"position": [9, 1]}})";
    };
    struct Case {
        int pads, bounces, boxes;
        const char* where;  // "" when it loads
    };
    // The first case sits on all three limits at once and must load; each of the others goes one
    // over a single limit, so the message can only come from that one.
    for (const Case& c : {Case{50, 4, 50, ""}, Case{51, 1, 0, "/pads: holds 51 elements; at most 50"},
                          Case{1, 5, 0, "/pads/0/bounces: holds 5 elements; at most 4"},
                          Case{1, 1, 51, "/deadlyBoxes: holds 51 elements; at most 50"}}) {
        SCOPED_TRACE(c.where);
        // Each case overwrites the same file, so the loader must read it from disk each time and
        // not keep an earlier result for the name.
        Write("many", level(c.pads, c.bounces, c.boxes));
        LogCapture log;
        std::string error;
        const bool loaded = LoadLevelData("many", &error).has_value();
        // An empty expected text marks the case that must load, so the result is compared with
        // that and not simply with true.
        EXPECT_EQ(loaded, *c.where == '\0') << error;
        if (*c.where) {
            // Checks the whole shape of the message, with file name, path and reason joined by
            // colons, for example "many.json: /pads: holds 51 elements; at most 50".
            EXPECT_NE(error.find(std::string("many.json: ") + c.where), std::string::npos) << error;
        }
    }
}

TEST_F(LevelFiles, AMissingLevelOrABadNameIsAnError) {
    LogCapture log;
    std::string error;
    // A well-formed name without a file gets as far as opening it, so the message names the file
    // and says it cannot be opened.
    EXPECT_FALSE(LoadLevelData("level_99", &error));
    EXPECT_NE(error.find("level_99.json"), std::string::npos) << error;
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    // A name that would climb out of the levels folder is turned down as a name, with a different
    // reason from that of a missing file.
    EXPECT_FALSE(LoadLevelData("../LevelsInfo", &error));
    EXPECT_NE(error.find("not a level name"), std::string::npos) << error;
    // Two failed loads, one error line each.
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
}

// Every number a level file holds is read within a range of its own, named in
// the record's field table, which the loader, check-level and the level
// writer all read through.
template <class Record>
void ExpectEveryNumberBounded(const char* record) {
    const Record defaults{};
    for (const auto& f : Record::Fields().fields()) {
        // The table does not say here what type a field has, so the JSON form of its default value
        // is used to tell.
        const nlohmann::ordered_json v = f.json(defaults);
        // Numbers, lists of numbers and lists of lists count as numeric; booleans, texts and
        // objects do not. An empty list shows no element type and is counted as numeric, so it
        // needs limits as well. The empty check must come before v[0], which is undefined on an
        // empty constant array.
        const bool numeric = v.is_number() || (v.is_array() && (v.empty() || v[0].is_number() || v[0].is_array()));
        if (!numeric) continue;
        SCOPED_TRACE(std::string(record) + "/" + f.name);
        const Limits& l = f.rule.limits;
        // Narrowing one side is enough here; the width check below then catches ranges that are
        // still too loose. Positions within [-10000, 10000] span 20000 and pass.
        EXPECT_TRUE(l.min > Limits{}.min || l.max < Limits{}.max) << "only the default range";
        EXPECT_LE(l.max - l.min, 1e5) << "a range wider than any level needs";
    }
}

// The records are listed by hand, so a new record type with a field table has to be added here and
// to the round-trip test further down.
TEST(LevelFieldTables, EveryNumberHasARangeOfItsOwn) {
    ExpectEveryNumberBounded<LevelData::Ground>("ground");
    ExpectEveryNumberBounded<LevelData::Bounce>("bounce");
    ExpectEveryNumberBounded<LevelData::Pad>("pad");
    ExpectEveryNumberBounded<LevelData::Ramp>("ramp");
    ExpectEveryNumberBounded<LevelData::Box>("box");
    ExpectEveryNumberBounded<LevelData::Catapult>("catapult");
    ExpectEveryNumberBounded<LevelData::Horse>("horse");
    ExpectEveryNumberBounded<LevelData::Scenery>("scenery");
    ExpectEveryNumberBounded<LevelData::Camera>("camera");
    ExpectEveryNumberBounded<LevelData::Generator>("generator");
    ExpectEveryNumberBounded<LevelData::Rider>("rider");
}

TEST(ArcTargets, ParseAndPrint) {
    // Reading a target and printing it must give back the same text, including an index of more
    // than one digit.
    for (const char* text : {"pad:0", "pad:12", "ramp:1", "catapult:0", "horse"})
        EXPECT_EQ(ArcTarget::Parse(text)->ToString(), text);
    // The syntax is strict: lower case, no spaces, no sign and nothing after the index. "horse:0"
    // is refused although the horse target holds index 0 in memory, since its text form has no
    // index.
    for (const char* text : {"", "pad", "pad:", "pad:-1", "pad:1x", "horse:0", "Pad:1", "ramp: 1"})
        EXPECT_FALSE(ArcTarget::Parse(text)) << text;
}

}  // namespace
}  // namespace rf

namespace rf {
namespace {

// One field's default value nudged to something else of the same JSON shape.
nlohmann::ordered_json Nudged(const nlohmann::ordered_json& v) {
    // Handles booleans, numbers and arrays of them at any depth. A nudged value still has to pass
    // the field's limits when it is read back, so a range must leave room for the default plus 1,
    // or plus 1.25 for a fraction.
    if (v.is_boolean()) return !v.get<bool>();
    // Tested before the general number case, which also accepts integers; otherwise an integer
    // field would be given a fraction.
    if (v.is_number_integer()) return v.get<int>() + 1;
    if (v.is_number()) return v.get<double>() + 1.25;
    // The loop below would return an empty list unchanged, and the test could not tell whether the
    // field had been read.
    if (v.is_array() && v.empty()) return nlohmann::ordered_json::array({{0.25, 0.5, 0.75}});  // a list of colours
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    // Each element is nudged by its own type, so [0.5, [0.25]] becomes [1.75, [1.5]].
    for (const auto& item : v) out.push_back(Nudged(item));
    return out;
}

// Compares two JSON values with a tolerance, because a value stored in a float member comes back
// slightly different: 1.45 as a double is not the same number after passing through a float.
bool SameNumbers(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
    if (a.is_array() != b.is_array()) return false;
    // Numbers match by value whether they are written as integers or fractions, so 4 equals 4.0;
    // anything else must be equal exactly.
    if (!a.is_array()) return a.is_number() && b.is_number() ? std::abs(a.get<double>() - b.get<double>()) < 1e-4 : a == b;
    // Different lengths are refused first, so the loop can index both arrays by the size of one.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameNumbers(a[i], b[i])) return false;
    return true;
}

// For every field of a record's table: a default record writes it only when
// the field is always written; a file that sets it to another value reads
// into the record and writes back that value. A field the reader or the
// writer forgot, or one read into the wrong member, fails here.
template <class Record>
void CheckTable(const char* record) {
    const FieldTable<Record>& table = Record::Fields();
    const Record defaults{};
    nlohmann::ordered_json written;
    table.Write(defaults, written);
    for (const auto& f : table.fields()) {
        SCOPED_TRACE(std::string(record) + "." + f.name);
        EXPECT_EQ(written.contains(f.name), f.rule.always) << "written at its default: " << written.dump();
        nlohmann::json file = nlohmann::json::object();
        // Required fields go in with their default values, so the read cannot fail over a field
        // that is not the one being tested. The detour through text converts the ordered JSON of
        // the table into the plain kind the reader takes.
        for (const auto& g : table.fields())
            if (g.rule.required) file[g.name] = nlohmann::json::parse(g.json(defaults).dump());
        const nlohmann::ordered_json nudged = Nudged(f.json(defaults));
        // Set after the required fields, so the nudged value replaces the default when the tested
        // field is itself required.
        file[f.name] = nlohmann::json::parse(nudged.dump());
        Record read{};
        JsonReader reader(file, "/" + std::string(record));
        ASSERT_NO_THROW(table.Read(reader, read));
        nlohmann::ordered_json back;
        table.Write(read, back);
        // Indexing a missing key below would quietly add a null, so its presence is asserted
        // first.
        ASSERT_TRUE(back.contains(f.name)) << back.dump();
        EXPECT_TRUE(SameNumbers(back[f.name], nudged)) << back[f.name].dump() << " vs " << nudged.dump();
        // The other optional fields were not in the file and must still be at their defaults, so
        // they appear only if they are always written. A value read into the wrong member shows up
        // here as an extra field. Required fields are left out because the file did set them.
        for (const auto& g : table.fields())
            if (g.name != f.name && !g.rule.required) {
                EXPECT_EQ(back.contains(g.name), g.rule.always) << g.name << " changed with " << f.name;
            }
    }
}

TEST(LevelFieldTables, EveryFieldReadsAndWritesThroughItsOwnMember) {
    CheckTable<LevelData::Ground>("ground");
    CheckTable<LevelData::Bounce>("bounce");
    CheckTable<LevelData::Pad>("pad");
    CheckTable<LevelData::Ramp>("ramp");
    CheckTable<LevelData::Box>("box");
    CheckTable<LevelData::Catapult>("catapult");
    CheckTable<LevelData::Horse>("horse");
    CheckTable<LevelData::Scenery>("scenery");
    CheckTable<LevelData::Camera>("camera");
    CheckTable<LevelData::Generator>("generator");
    CheckTable<LevelData::Rider>("rider");
}

TEST(LevelFieldTables, ARequiredFieldMissingIsAnErrorWithItsPath) {
    const nlohmann::json file = {{"runTime", 3}};
    // The second argument is the path the reader starts from, which is why the message must say
    // "/horse/position" and not just "/position".
    JsonReader reader(file, "/horse");
    LevelData::Horse horse;
    // Caught by hand instead of with EXPECT_THROW, because the text of the error has to be checked
    // as well as its type.
    try {
        LevelData::Horse::Fields().Read(reader, horse);
        FAIL() << "a horse without a position was read";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find("/horse/position"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace rf
