// Level building: pads placed at the default distance and height or at given
// points with every bounce solved, speeds re-solved in place, level files
// written back, and the checks that catch what the loader cannot see.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>

#include "game/level_catalogue.h"
#include "platform/assets/data_asset.h"
#include "platform/core/log.h"
#include "game/level_data.h"
#include "tests/support/temp_dir.h"
#include "tools/level/level_checks.h"
#include "tools/level/level_files.h"
#include "tools/level/level_layout.h"
#include "tools/level/level_solver.h"

namespace rf {
namespace {

// Stops at the first arc that misses, so a level for which CheckArcs returns nothing counts as all
// landing.
bool AllLand(const LevelData& level) {
    for (const ArcCheck& c : CheckArcs(level))
        if (!c.landed) return false;
    return true;
}

// Both fragments must be in the same line, so a path from one problem and a reason from another
// don't add up to a match. An empty b is found in every string, which leaves a alone to decide
// when b is left out.
bool AnyContains(const std::vector<std::string>& lines, const std::string& a, const std::string& b = "") {
    for (const std::string& l : lines)
        if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
    return false;
}

// Used to print the whole problem list when an expectation fails.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST(MakePadLevel, PlacesPadsAtTheDefaultDistanceAndHeightAndSolvesEveryBounce) {
    PadLayout layout;
    layout.padCount = 5;
    layout.defaultDistance = 11;
    layout.defaultHeight = 3.5f;
    // Two rises serve four gaps by starting over: +1, -1, +1, -1 from 3.5 gives the heights 3.5,
    // 4.5, 3.5, 4.5, 3.5 expected below.
    layout.rises = {1, -1};
    std::string error;
    const std::optional<LevelData> level = MakePadLevel(layout, &error);
    ASSERT_TRUE(level) << error;
    ASSERT_EQ(level->pads.size(), 5u);
    const float heights[] = {3.5f, 4.5f, 3.5f, 4.5f, 3.5f};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(level->pads[i].position.x, 11.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(level->pads[i].position.y, heights[i]);
        ASSERT_EQ(level->pads[i].bounces.size(), 1u);
        // The layout sets no angles, so 60 is what a pad gets by default.
        EXPECT_FLOAT_EQ(level->pads[i].bounces[0].angle, 60);
    }
    EXPECT_EQ(level->pads.back().bounces[0].target.kind, ArcTarget::Kind::Horse);
    // The last pad stands at 4 * 11 = 44. The horse is 10 further on, a distance this layout
    // leaves at its default.
    EXPECT_FLOAT_EQ(level->horse.position.x, 54);
    EXPECT_FLOAT_EQ(level->generator.defaultDistance, 11);
    EXPECT_TRUE(AllLand(*level));
    EXPECT_TRUE(CheckLevel(*level).empty()) << Joined(CheckLevel(*level));
}

TEST(MakePadLevel, GivenPointsAndAnglesAreKept) {
    PadLayout layout;
    layout.points = {{0, 3}, {9, 5}, {21, 2.5f}};
    // Angles are reused in turn like the rises: with two angles for three pads, the third pad goes
    // back to 55.
    layout.angles = {55, 65};
    const std::optional<LevelData> level = MakePadLevel(layout);
    ASSERT_TRUE(level);
    ASSERT_EQ(level->pads.size(), 3u);
    EXPECT_EQ(level->pads[1].position, glm::vec2(9, 5));
    EXPECT_FLOAT_EQ(level->pads[0].bounces[0].angle, 55);
    EXPECT_FLOAT_EQ(level->pads[1].bounces[0].angle, 65);
    EXPECT_FLOAT_EQ(level->pads[2].bounces[0].angle, 55);
    EXPECT_TRUE(AllLand(*level));
}

// Each layout spoils one setting and keeps the defaults for the rest, so the reason found in the
// error belongs to that setting.
TEST(MakePadLevel, ImpossibleLayoutsSayWhy) {
    struct Case {
        const char* name;
        PadLayout layout;
        const char* reason;
    };
    PadLayout none;
    none.padCount = 0;
    PadLayout flat;
    flat.defaultDistance = 0;
    PadLayout noHorse;
    noHorse.horseDistance = 0;
    PadLayout backwards;
    // The second pad lies behind the first while the default angle of 60 launches forwards, so the
    // error has to name the first pad's bounce.
    backwards.points = {{0, 3}, {-10, 3}};
    PadLayout tooHigh;
    // At 60 degrees the launch line itself rises only 2 * tan 60, about 3.5, over the 2 units
    // across. The pad is 27 higher, and gravity only bends the arc down from that line, so no
    // speed can reach it.
    tooHigh.points = {{0, 3}, {2, 30}};
    for (const Case& c : {Case{"none", none, "at least one pad"}, Case{"flat", flat, "greater than 0"},
                          Case{"noHorse", noHorse, "ahead of the last pad"}, Case{"backwards", backwards, "pads/0/bounces/0"},
                          Case{"tooHigh", tooHigh, "no launch speed"}}) {
        std::string error;
        EXPECT_FALSE(MakePadLevel(c.layout, &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

TEST(SolveLevelSpeeds, BringsWrongSpeedsBackOnTarget) {
    std::optional<LevelData> level = LoadLevelData("level_12");  // a back bounce
    ASSERT_TRUE(level);
    for (LevelData::Pad& p : level->pads)
        for (LevelData::Bounce& b : p.bounces) b.givenSpeed = 7;
    // Shows that a speed of 7 really misses somewhere; without this the last expectation could
    // pass with the solver doing nothing.
    EXPECT_FALSE(AllLand(*level));
    for (const SolvedLaunch& s : SolveLevelSpeeds(*level)) {
        EXPECT_TRUE(s.problem.empty()) << s.label << ": " << s.problem;
        // The solver reports the speed it replaced. Only pad bounces were set to 7, so a ramp or
        // catapult added to this level would bring its own old speed here and fail.
        EXPECT_FLOAT_EQ(s.oldSpeed, 7) << s.label;
        EXPECT_GT(s.flightTime, 0) << s.label;
    }
    EXPECT_TRUE(AllLand(*level));
}

// A launch at 90 degrees comes down on its own pad at any speed, so the target alone can't settle
// the answer. The time the pad rests after a bounce does: the hop has to last longer than that.
TEST(SolveLevelSpeeds, AHopStraightUpStaysUpUntilThePadIsReady) {
    LevelData level;
    LevelData::Pad pad;
    pad.position = {0, 3};
    // Pad 0 aims at itself here, and its second bounce then goes on to the horse, so the route
    // needs the pad twice.
    pad.bounces.push_back({10, 90, {ArcTarget::Kind::Pad, 0}});
    pad.bounces.push_back({10, 60, {ArcTarget::Kind::Horse, 0}});
    level.pads.push_back(pad);
    level.horse.position = {10, 1.5f};
    const std::vector<SolvedLaunch> solved = SolveLevelSpeeds(level);
    ASSERT_EQ(solved.size(), 2u);
    EXPECT_TRUE(solved[0].problem.empty()) << solved[0].problem;
    EXPECT_GT(solved[0].flightTime, level.generator.bouncerInactiveTime);
    const ArcCheck hop = CheckArc(level, ArcsOf(level)[0]);
    EXPECT_TRUE(hop.landed) << hop.problem;
    EXPECT_GT(hop.time, level.generator.bouncerInactiveTime);
    // Follows the entire route, hop first and then the horse, where CheckArc above looked at the
    // hop alone.
    EXPECT_TRUE(TraceRoute(level).problems.empty());
}

TEST(SolveLevelSpeeds, RampsLaunchFromAboveTheirEndAndCatapultsFromTheRaisedSeat) {
    const std::optional<LevelData> shipped = LoadLevelData("level_03");
    ASSERT_TRUE(shipped);
    LevelData level = *shipped;
    // A wrong speed is put in so that getting back to the shipped one is the solver's work; the
    // shipped level serves as the expected answer.
    level.catapults[0].givenSpeed = 3;
    SolveLevelSpeeds(level);
    EXPECT_NEAR(level.catapults[0].givenSpeed, shipped->catapults[0].givenSpeed, 0.01f);

    std::optional<LevelData> ramped = LoadLevelData("level_14");
    ASSERT_TRUE(ramped);
    ramped->ramps[0].velocity = 3;
    SolveLevelSpeeds(*ramped);
    const LevelData::Ramp& r = ramped->ramps[0];
    // The ramp's slope from start to end gives the launch angle, so a ramp rising as much as it
    // runs launches at 45 degrees.
    const glm::vec2 dir = glm::normalize(r.endPoint - r.startPoint);
    const glm::vec2 target = ZoneOf(*ramped, r.target).centre;
    // Works the answer out separately from the launch point, the slope and the centre of the
    // target's zone. Solving from the ramp's end point instead would start too low by
    // kRampLaunchLift and give another speed.
    const std::optional<ArcSolution> s =
        SolveLaunchSpeed(RampLaunchPoint(r), glm::degrees(std::atan2(dir.y, dir.x)), target);
    ASSERT_TRUE(s);
    EXPECT_NEAR(r.velocity, s->speed, 1e-3f);
    EXPECT_FLOAT_EQ(RampLaunchPoint(r).y - r.endPoint.y, kRampLaunchLift);
}

class LevelFileWriting : public ::testing::Test {
protected:
    test::TempDir dir;
};

TEST_F(LevelFileWriting, AWrittenLevelReadsBackTheSame) {
    const std::optional<LevelData> original = LoadLevelData("level_27");  // pads, a ramp, catapults, boxes
    ASSERT_TRUE(original);
    const auto file = dir / "copy.json";
    std::string error;
    ASSERT_TRUE(WriteLevelFile(*original, file, &error)) << error;
    const std::optional<LevelData> copy = LoadLevelDataFile(file, &error);
    ASSERT_TRUE(copy) << error;
    ASSERT_EQ(copy->pads.size(), original->pads.size());
    for (size_t i = 0; i < copy->pads.size(); ++i) {
        EXPECT_EQ(copy->pads[i].position, original->pads[i].position);
        EXPECT_EQ(copy->pads[i].size, original->pads[i].size);
        ASSERT_EQ(copy->pads[i].bounces.size(), original->pads[i].bounces.size());
        for (size_t j = 0; j < copy->pads[i].bounces.size(); ++j) {
            // Speeds may differ by up to half a thousandth, which leaves room for rounding to
            // three decimals, while positions, sizes and targets must come back exactly.
            EXPECT_NEAR(copy->pads[i].bounces[j].givenSpeed, original->pads[i].bounces[j].givenSpeed, 5e-4f);
            EXPECT_EQ(copy->pads[i].bounces[j].target, original->pads[i].bounces[j].target);
        }
    }
    ASSERT_EQ(copy->catapults.size(), original->catapults.size());
    EXPECT_EQ(copy->catapults[0].rotationCurve, original->catapults[0].rotationCurve);
    EXPECT_EQ(copy->catapults[0].trigger.size, original->catapults[0].trigger.size);
    EXPECT_EQ(copy->ramps[0].target, original->ramps[0].target);
    EXPECT_EQ(copy->touchableBoxes.size(), original->touchableBoxes.size());
    EXPECT_EQ(copy->horse.position, original->horse.position);
    EXPECT_FLOAT_EQ(copy->rider.torquePower, original->rider.torquePower);
    EXPECT_TRUE(CheckLevel(*copy).empty()) << Joined(CheckLevel(*copy));
}

// The tools read what they are about to write with the game's own reader:
// a level the game would refuse is never written, and an old file stays.
TEST_F(LevelFileWriting, ALevelTheGameWouldRefuseIsNotWritten) {
    std::optional<LevelData> level = LoadLevelData("level_01");
    ASSERT_TRUE(level);
    const auto file = dir / "kept.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // first attempt to write over it.
    std::ofstream(file) << "old";
    struct Case {
        const char* where;
        std::function<void(LevelData&)> spoil;
    };
    // Each case pushes one number out of range and gives the path under which the error must
    // report it.
    const std::vector<Case> cases = {
        {"/pads/0/position/0", [](LevelData& l) { l.pads[0].position.x = 1e9f; }},
        {"/pads/0/bounces/0/givenSpeed", [](LevelData& l) { l.pads[0].bounces[0].givenSpeed = 5000; }},
        {"/horse/runTime", [](LevelData& l) { l.horse.runTime = 1e7f; }},
        {"/scenery/repeatersCount", [](LevelData& l) { l.scenery.repeatersCount = 1 << 30; }},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Spoils a copy, so one case's bad value can't be the reason the next one is refused.
        LevelData spoilt = *level;
        c.spoil(spoilt);
        std::string error;
        EXPECT_FALSE(WriteLevelFile(spoilt, file, &error));
        EXPECT_NE(error.find(file.string() + ": " + c.where), std::string::npos) << error;
    }
    std::ifstream in(file);
    // Read once after all the refusals: had any of them opened the file for writing before
    // checking the level, the old text would be gone.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

TEST_F(LevelFileWriting, SolvedSpeedsGoIntoTheFileAndEverythingElseStays) {
    const auto file = dir / "plan.json";
    // The bounces have no speed and no target, and much else is left out, so the test can tell
    // what the write adds from what was there.
    std::ofstream(file) << R"({"pads": [{"position": [0, 3], "bounces": [{"angle": 60}]},
                                        {"position": [10, 4], "size": [2.5, 0.6], "bounces": [{"angle": 58}]}],
                              "horse": {"position": [20, 1.5], "runTime": 3},
                              "rider": {"torquePower": 720, "acceliration": 8}})";
    std::optional<LevelData> level = LoadLevelDataFile(file);
    ASSERT_TRUE(level);
    // The plan as loaded must miss, or landing after the reload would prove nothing about the
    // speeds written.
    EXPECT_FALSE(AllLand(*level));
    SolveLevelSpeeds(*level);
    std::string error;
    ASSERT_TRUE(WriteSpeedsIntoFile(*level, file, &error)) << error;
    // Reads the file again rather than using the level in memory, which was solved already and
    // would land whatever was written.
    const std::optional<LevelData> back = LoadLevelDataFile(file, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(AllLand(*back));
    EXPECT_EQ(back->pads[1].size, glm::vec2(2.5f, 0.6f));
    EXPECT_FLOAT_EQ(back->horse.runTime, 3);
    EXPECT_FLOAT_EQ(back->pads[1].bounces[0].angle, 58);
    // Looks at the raw text because a loaded level has a value for each field and can't show
    // whether the file named it.
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    EXPECT_EQ(text.str().find("\"scenery\""), std::string::npos) << "fields left out stay left out";
}

// ---- checks ----------------------------------------------------------------------------

LevelData ThreePads() {
    PadLayout layout;
    layout.padCount = 3;
    std::optional<LevelData> level = MakePadLevel(layout);
    // A level made in memory has no file of its own. This name is only a label for the problem
    // lines to begin with; nothing is read from it.
    level->file = "levels/three.json";
    return *level;
}

// The baseline for the cases below: since the unspoilt level has no problems, whatever they report
// comes from the spoiling.
TEST(CheckLevel, AGoodLevelHasNothingToSay) { EXPECT_TRUE(CheckLevel(ThreePads()).empty()); }

TEST(CheckLevel, NamesTheFileTheLaunchAndTheReason) {
    struct Case {
        const char* name;
        std::function<void(LevelData&)> spoil;
        const char* path;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"a touchable box in the way",
         [](LevelData& l) {
             // Right on the first arc, half way.
             const LevelArc arc = ArcsOf(l)[0];
             // Half the flight time gives a point on the path itself, well away from both pads, so
             // the box can only be hit in flight.
             const float t = CheckArc(l, arc).time * 0.5f;
             l.touchableBoxes.push_back({SteppedArcPoint(arc.start, arc.velocity, t), {1, 1}, 0, 2});
         },
         "/pads/0/bounces/0", "touchable box 0"},
        {"an arc that overshoots", [](LevelData& l) { l.pads[1].bounces[0].givenSpeed += 2; }, "/pads/1/bounces/0",
         "units from its centre"},
        {"a bounce never used",
         [](LevelData& l) { l.pads[2].bounces.push_back({10, 60, {ArcTarget::Kind::Horse, 0}}); },
         "/pads/2/bounces/1", "never used"},
        {"a pad visited more often than it has bounces",
         [](LevelData& l) {
             // Makes the route 0, 1, 0, so pad 0 is reached twice with a single bounce to give.
             l.pads[1].bounces[0].target = {ArcTarget::Kind::Pad, 0};
             // 120 degrees leans as far back as 60 leans forward, which the arc needs to reach the
             // pad on its left.
             l.pads[1].bounces[0].angle = 120;
             // The turned bounce needs a new speed: unless it lands on pad 0, the route never
             // makes the second visit.
             SolveLevelSpeeds(l);
         },
         "/pads/0/bounces", "comes to this pad 2 times but it has 1 bounces"},
        {"a pad back too soon",
         [](LevelData& l) {
             // Five seconds is longer than the flights from pad 0 to pad 1 and back take together,
             // so the rider returns while pad 0 still rests.
             l.generator.bouncerInactiveTime = 5;
             // The second visit goes straight to pad 2, as pad 1 has spent its only bounce. Every
             // bounce is then used once, and the rest time is what remains wrong.
             l.pads[0].bounces.push_back({10, 60, {ArcTarget::Kind::Pad, 2}});
             l.pads[1].bounces[0].target = {ArcTarget::Kind::Pad, 0};
             l.pads[1].bounces[0].angle = 120;
             SolveLevelSpeeds(l);
         },
         "/pads/0/bounces/1", "while the pad rests 5.00 s"},
        {"no immunity after a kick", [](LevelData& l) { l.rider.immortalTimerAfterBounce = 0; },
         "/rider/immortalTimerAfterBounce", "must be above 0"},
    };
    for (const Case& c : cases) {
        LevelData level = ThreePads();
        c.spoil(level);
        const std::vector<std::string> problems = CheckLevel(level);
        // File, path and reason must share one line. Other problems may be listed too, since one
        // change can upset more than one check.
        EXPECT_TRUE(AnyContains(problems, std::string("levels/three.json: ") + c.path, c.reason))
            << c.name << ":\n" << Joined(problems);
    }
}

// Builds a small content folder with one world and two good levels, and points the process at it.
// Tests write the world's scenes with World() before calling CheckCatalogue().
class CatalogueFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders must come first, as an output stream doesn't create them and would fail
        // without a word.
        std::filesystem::create_directories(dir / "levels");
        std::filesystem::create_directories(dir / "worlds");
        SetContentDir(dir.Path());
        // Drops a catalogue that an earlier test may have loaded from another folder, which would
        // otherwise be checked in place of this one.
        LevelsInfo::ForgetLoaded();
        std::ofstream(dir / "LevelsInfo.json") << R"({"complimentList": ["Wow!"], "worlds": ["w"]})";
        ASSERT_TRUE(WriteLevelFile(ThreePads(), dir / "levels" / "a.json"));
        ASSERT_TRUE(WriteLevelFile(ThreePads(), dir / "levels" / "b.json"));
    }
    // The content folder is a setting of the whole process, so it is put back before the temporary
    // folder goes; later tests would otherwise look for their levels in a deleted place.
    void TearDown() override {
        SetContentDir({});
        LevelsInfo::ForgetLoaded();
    }
    // Takes the scene objects joined by commas, without the brackets, and replaces the world file
    // as a whole.
    void World(const std::string& scenes) {
        std::ofstream(dir / "worlds" / "w.json") << R"({"name": "W", "scenes": [)" + scenes + "]}";
    }
    // The three numbers are the bronze, silver and gold flip counts. Only bronze can carry
    // needForWin, so passing false for need leaves a scene with no required condition.
    static std::string Scene(const std::string& name, int b, int s, int g, bool need = true) {
        return R"({"sceneName": ")" + name + R"(", "levelConditions": {"flipCountBronze": {"flipCount": )" +
               std::to_string(b) + (need ? R"(, "needForWin": true)" : "") +
               R"(}, "flipCountSerebro": {"flipCount": )" + std::to_string(s) +
               R"(}, "flipCountGold": {"flipCount": )" + std::to_string(g) + "}}}";
    }
    test::TempDir dir;
};

TEST_F(CatalogueFiles, AGoodCatalogueHasNothingToSay) {
    // The counts rise strictly within each scene, as the check asks; equal or falling ones would
    // be reported.
    World(Scene("a", 1, 2, 3) + "," + Scene("b", 2, 3, 4));
    EXPECT_TRUE(CheckCatalogue().empty()) << Joined(CheckCatalogue());
}

TEST_F(CatalogueFiles, EachProblemNamesItsFileAndPath) {
    struct Case {
        const char* name;
        std::string scenes;
        const char* where;
        const char* reason;
    };
    const std::string world = (dir / "worlds" / "w.json").string();
    // A path's index counts from 0, so the repeated scene is reported at /scenes/1, the second
    // listing. In the silver case 2 flips follow 3 for bronze.
    const std::vector<Case> cases{
        {"duplicate", Scene("a", 1, 2, 3) + "," + Scene("a", 1, 2, 3), "/scenes/1/sceneName", "already listed"},
        {"silver below bronze", Scene("a", 3, 2, 5), "/scenes/0/levelConditions/flipCountSerebro/flipCount",
         "must be more than"},
        {"nothing required", Scene("a", 1, 2, 3, false), "/scenes/0/levelConditions", "never be passed"},
        {"no level file", Scene("missing", 1, 2, 3), "missing.json", ""},
    };
    for (const Case& c : cases) {
        // Each case rewrites the same file without forgetting what was loaded, so the test passes
        // only if the check reads the world afresh.
        World(c.scenes);
        LogCapture log;
        const std::vector<std::string> problems = CheckCatalogue();
        EXPECT_TRUE(AnyContains(problems, c.where, c.reason)) << c.name << ":\n" << Joined(problems);
        // Places starting with a slash are paths inside the world file and must follow its full
        // name. The missing level is looked for by its own file name instead.
        if (std::string(c.where).starts_with("/")) {
            EXPECT_TRUE(AnyContains(problems, world + ": " + c.where)) << c.name << ":\n" << Joined(problems);
        }
    }
}

TEST_F(CatalogueFiles, ALevelFileWithAnUnknownFieldIsAProblemWithItsPath) {
    World(Scene("a", 1, 2, 3) + "," + Scene("b", 2, 3, 4));
    // Replaces the good level b with one whose bounce has "speed" where the format has
    // "givenSpeed"; level a stays good.
    std::ofstream(dir / "levels" / "b.json") << R"({"pads": [{"position": [0, 3], "bounces": [{"speed": 10}]}],
                                                   "horse": {"position": [10, 1.5]}})";
    LogCapture log;
    const std::vector<std::string> problems = CheckCatalogue();
    // Exactly one problem: the bad file is reported once and level a adds nothing. It is an ASSERT
    // because the lines below index the list.
    ASSERT_EQ(problems.size(), 1u) << Joined(problems);
    EXPECT_NE(problems[0].find((dir / "levels" / "b.json").string() + ": /pads/0/bounces/0/speed"), std::string::npos)
        << problems[0];
    EXPECT_NE(problems[0].find("unknown field"), std::string::npos) << problems[0];
}

}  // namespace
}  // namespace rf
