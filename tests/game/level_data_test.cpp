// Level files: the shipped levels load and every arc they throw the rider
// along comes down on its target; bad files are reported with file, JSON path
// and reason; the arc solver aims on the path the physics step produces; the
// rider tuning turns a half-second hold into a flip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "game/level_catalogue.h"
#include "platform/assets/data_asset.h"
#include "platform/core/log.h"
#include "scenes/level_data.h"
#include "tests/platform/temp_dir.h"
#include "tools/level/level_solver.h"

namespace rf {
namespace {

// ---- the shipped levels ----------------------------------------------------------

std::vector<std::string> CatalogueScenes() {
    SetContentDir({});
    std::vector<std::string> names;
    if (const auto info = LevelsInfo::Load())
        for (const auto& s : info->AllScenes())
            if (!s.IsNull()) names.push_back(s.sceneName);
    return names;
}

TEST(ShippedLevels, EveryCatalogueSceneHasALevelFileThatLoads) {
    const std::vector<std::string> names = CatalogueScenes();
    ASSERT_EQ(names.size(), 30u);
    for (const char* first : {"level_01", "level_02", "level_03"})
        EXPECT_NE(std::find(names.begin(), names.end(), first), names.end()) << first;
    for (const std::string& name : names) {
        std::string error;
        const std::optional<LevelData> level = LoadLevelData(name, &error);
        ASSERT_TRUE(level) << error;
        EXPECT_EQ(level->name, name);
        EXPECT_GE(level->pads.size(), 3u) << name;
        EXPECT_GT(level->horse.position.x, level->pads.back().position.x) << name;
    }
}

TEST(ShippedLevels, EachLevelBringsItsOwnPiece) {
    const auto l1 = LoadLevelData("level_01");
    const auto l2 = LoadLevelData("level_02");
    const auto l3 = LoadLevelData("level_03");
    ASSERT_TRUE(l1 && l2 && l3);
    EXPECT_TRUE(l1->ramps.empty() && l1->catapults.empty());
    EXPECT_EQ(l2->ramps.size(), 1u);
    EXPECT_EQ(l3->catapults.size(), 1u);
}

class ShippedLevelArcs : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedLevelArcs, EveryArcComesDownOnItsTarget) {
    const std::optional<LevelData> level = LoadLevelData(GetParam());
    ASSERT_TRUE(level);
    const std::vector<ArcCheck> checks = CheckArcs(*level);
    ASSERT_FALSE(checks.empty());
    bool reachesHorse = false;
    for (const ArcCheck& c : checks) {
        EXPECT_TRUE(c.landed) << c.problem;
        EXPECT_LE(std::abs(c.offset), ZoneOf(*level, c.arc.target).halfWidth) << c.arc.label;
        reachesHorse |= c.arc.target.kind == ArcTarget::Kind::Horse;
    }
    EXPECT_TRUE(reachesHorse);
}

TEST_P(ShippedLevelArcs, PadBouncesLandOnTheNextPadsTop) {
    const std::optional<LevelData> level = LoadLevelData(GetParam());
    ASSERT_TRUE(level);
    for (size_t i = 0; i < level->pads.size(); ++i) {
        for (const LevelData::Bounce& b : level->pads[i].bounces) {
            if (b.target.kind != ArcTarget::Kind::Pad) continue;
            const LevelData::Pad& next = level->pads[static_cast<size_t>(b.target.index)];
            // Step the arc the way the physics world does and find where it
            // comes down to the next pad's top.
            const glm::vec2 top = next.TopCentre();
            glm::vec2 pos = level->pads[i].TopCentre(), vel = LaunchVelocity(b.givenSpeed, b.angle);
            glm::vec2 prev = pos;
            bool crossed = false;
            for (int n = 0; n < 1000 && !crossed; ++n) {
                prev = pos;
                vel.y -= 9.81f * 0.02f;
                pos += vel * 0.02f;
                crossed = prev.y > top.y && pos.y <= top.y;
            }
            ASSERT_TRUE(crossed) << "pad " << i;
            const float x = prev.x + (pos.x - prev.x) * (prev.y - top.y) / (prev.y - pos.y);
            EXPECT_NEAR(x, top.x, next.size.x * 0.5f) << "pad " << i << " to pad " << b.target.index;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevelArcs, ::testing::Values("level_01", "level_02", "level_03"));

// ---- the format ----------------------------------------------------------------

class LevelFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "levels");
        SetContentDir(dir.Path());
    }
    void TearDown() override { SetContentDir({}); }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / "levels" / (name + ".json")) << text;
    }
    test::TempDir dir;
};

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
    EXPECT_EQ(pad.bounces[0].target, (ArcTarget{ArcTarget::Kind::Pad, 1}));
    EXPECT_EQ(level->pads[1].bounces[0].target, (ArcTarget{ArcTarget::Kind::Horse, 0}));
    EXPECT_NEAR(pad.TopCentre().y, 3.3f, 1e-5f);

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
    EXPECT_GT(level->ground.extent[1], 20 + 5 * 6.0f);
}

TEST_F(LevelFiles, CatapultTriggerDefaultsToTheRestingSeat) {
    Write("cat", R"({"pads": [{"position": [0, 3], "bounces": [{"target": "catapult:0"}]}],
                     "catapults": [{"pivot": [10, 2], "armLength": 2, "target": "horse"}],
                     "horse": {"position": [20, 1.5]}})");
    const std::optional<LevelData> level = LoadLevelData("cat");
    ASSERT_TRUE(level);
    const LevelData::Catapult& c = level->catapults[0];
    EXPECT_NEAR(c.trigger.position.x, 8, 1e-5f);
    EXPECT_NEAR(c.trigger.position.y, 2, 1e-5f);
    EXPECT_EQ(c.trigger.size, glm::vec2(2, 2));
    EXPECT_EQ(c.targetRotation, 90);
    // With the arm upright the throw runs along +X from above the pivot.
    EXPECT_NEAR(c.SeatAt(90).x, 10, 1e-5f);
    EXPECT_NEAR(c.SeatAt(90).y, 4, 1e-5f);
    EXPECT_NEAR(c.ThrowVelocity().x, 10, 1e-4f);
    EXPECT_NEAR(c.ThrowVelocity().y, 0, 1e-4f);
}

TEST_F(LevelFiles, ALevelFileCanBeReadFromAnyPath) {
    const std::filesystem::path file = dir / "elsewhere.json";
    std::ofstream(file) << R"({"pads": [{"position": [0, 3], "bounces": [{}]}], "horse": {"position": [9, 1]}})";
    const std::optional<LevelData> level = LoadLevelDataFile(file);
    ASSERT_TRUE(level);
    EXPECT_EQ(level->name, "elsewhere");
    EXPECT_EQ(level->file, file);
}

struct BadLevelCase {
    const char* name;
    const char* json;
    const char* where;
    const char* reason;
};

class BadLevelFiles : public LevelFiles, public ::testing::WithParamInterface<BadLevelCase> {};

TEST_P(BadLevelFiles, AreReportedWithFilePathAndReason) {
    const BadLevelCase c = GetParam();
    Write("bad", c.json);
    LogCapture log;
    std::string error;
    EXPECT_FALSE(LoadLevelData("bad", &error));
    EXPECT_NE(error.find("bad.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.where), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    ASSERT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_EQ(log.Lines().back().text, error);
}

#define PADS R"("pads": [{"position": [0, 3], "bounces": [{"givenSpeed": 10, "angle": 60}]}, {"position": [10, 3], "bounces": []}])"
#define HORSE R"("horse": {"position": [20, 1.5]})"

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
        BadLevelCase{"NotJson", "{ pads", "/", "not valid JSON"}),
    [](const auto& info) { return std::string(info.param.name); });

#undef PADS
#undef HORSE

TEST_F(LevelFiles, AMissingLevelOrABadNameIsAnError) {
    LogCapture log;
    std::string error;
    EXPECT_FALSE(LoadLevelData("level_99", &error));
    EXPECT_NE(error.find("level_99.json"), std::string::npos) << error;
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_FALSE(LoadLevelData("../LevelsInfo", &error));
    EXPECT_NE(error.find("not a level name"), std::string::npos) << error;
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
}

TEST(ArcTargets, ParseAndPrint) {
    for (const char* text : {"pad:0", "pad:12", "ramp:1", "catapult:0", "horse"})
        EXPECT_EQ(ArcTarget::Parse(text)->ToString(), text);
    for (const char* text : {"", "pad", "pad:", "pad:-1", "pad:1x", "horse:0", "Pad:1", "ramp: 1"})
        EXPECT_FALSE(ArcTarget::Parse(text)) << text;
}

// ---- the solver ------------------------------------------------------------------

// The physics world's integrator, step by step.
glm::vec2 Step(glm::vec2 start, glm::vec2 velocity, int steps, float dt = 0.02f) {
    for (int i = 0; i < steps; ++i) {
        velocity.y -= 9.81f * dt;
        start += velocity * dt;
    }
    return start;
}

TEST(ArcSolver, SteppedPathLiesBelowTheParabolaByGravityTimesTimeTimesHalfAStep) {
    const glm::vec2 start{0, 3}, v = LaunchVelocity(11, 60);
    for (int n : {1, 25, 50, 100}) {
        const float t = static_cast<float>(n) * 0.02f;
        const glm::vec2 stepped = Step(start, v, n);
        EXPECT_NEAR(SteppedArcPoint(start, v, t).x, stepped.x, 1e-3f) << n;
        EXPECT_NEAR(SteppedArcPoint(start, v, t).y, stepped.y, 1e-3f) << n;
        EXPECT_NEAR(AnalyticArcPoint(start, v, t).y - stepped.y, 9.81f * t * 0.02f / 2, 1e-3f) << n;
    }
    // About 0.2 units after a two-second flight.
    EXPECT_NEAR(AnalyticArcPoint(start, v, 2).y - SteppedArcPoint(start, v, 2).y, 0.196f, 1e-3f);
}

struct SolveCase {
    glm::vec2 start, target;
    float angle;
};

class ArcSolverCases : public ::testing::TestWithParam<SolveCase> {};

TEST_P(ArcSolverCases, TheSolvedSpeedHitsTheTargetOnTheSteppedPath) {
    const SolveCase c = GetParam();
    const std::optional<ArcSolution> stepped = SolveLaunchSpeed(c.start, c.angle, c.target);
    const std::optional<ArcSolution> analytic = SolveSpeedAnalytic(c.start, c.angle, c.target);
    ASSERT_TRUE(stepped && analytic);
    const glm::vec2 v = LaunchVelocity(stepped->speed, c.angle);
    const glm::vec2 hit = SteppedArcPoint(c.start, v, stepped->flightTime);
    EXPECT_NEAR(hit.x, c.target.x, 1e-3f);
    EXPECT_NEAR(hit.y, c.target.y, 1e-3f);
    EXPECT_GT(stepped->speed, analytic->speed);  // the stepped path sags, so it needs a little more

    // The analytic speed comes down short of the target on the stepped path.
    const glm::vec2 va = LaunchVelocity(analytic->speed, c.angle);
    const glm::vec2 analyticHit = SteppedArcPoint(c.start, va, analytic->flightTime);
    EXPECT_LT(analyticHit.y, c.target.y - 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Arcs, ArcSolverCases,
                         ::testing::Values(SolveCase{{0, 3.3f}, {10, 4.3f}, 60}, SolveCase{{0, 3.3f}, {10, 2.3f}, 45},
                                           SolveCase{{0, 5}, {12, 1.5f}, 30}, SolveCase{{5, 0}, {-5, 0}, 120},
                                           SolveCase{{0, 0}, {20, 8}, 70}));

TEST(ArcSolver, UnreachableTargetsHaveNoSpeed) {
    EXPECT_FALSE(SolveLaunchSpeed({0, 0}, 45, {-10, 0}));  // behind the launch
    EXPECT_FALSE(SolveLaunchSpeed({0, 0}, 45, {10, 10}));  // on the launch line
    EXPECT_FALSE(SolveLaunchSpeed({0, 0}, 30, {10, 8}));   // above it
    EXPECT_FALSE(SolveLaunchSpeed({0, 0}, 90, {0, 5}));    // straight up
}

struct PlaceCase {
    float angle, distance, rise;
};

class PadPlacementCases : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PadPlacementCases, ThePlacedPadCatchesTheBounceOnItsTopCentre) {
    const PlaceCase c = GetParam();
    LevelData level;
    level.pads.resize(1);
    level.pads[0].position = {0, 3};
    const std::optional<PadPlacement> placed = PlaceNextPad(level.pads[0], c.angle, c.distance, c.rise);
    ASSERT_TRUE(placed);
    EXPECT_NEAR(placed->pad.position.x, c.distance, 1e-5f);
    EXPECT_NEAR(placed->pad.position.y, 3 + c.rise, 1e-5f);
    level.pads[0].bounces.push_back(placed->bounce);
    level.pads[0].bounces[0].target = {ArcTarget::Kind::Pad, 1};
    level.pads.push_back(placed->pad);
    level.horse.position = {c.distance + 10, 1.5f};
    level.ground.extent = {-30, 100};

    const ArcCheck check = CheckArc(level, ArcsOf(level)[0]);
    EXPECT_TRUE(check.landed) << check.problem;
    EXPECT_NEAR(check.offset, 0, 0.02f);
    EXPECT_NEAR(check.time, placed->flightTime, 0.021f);
}

INSTANTIATE_TEST_SUITE_P(Pads, PadPlacementCases,
                         ::testing::Values(PlaceCase{60, 10, 0}, PlaceCase{45, 8, 2}, PlaceCase{70, 12, -2},
                                           PlaceCase{55, 15, 1}));

TEST(ArcSolver, CheckReportsArcsThatMissOrHitSomething) {
    LevelData level;
    level.pads.resize(2);
    level.pads[0].position = {0, 3};
    level.pads[1].position = {10, 3};
    level.horse.position = {20, 1.5f};
    level.ground.extent = {-30, 100};
    const float good = SolveLaunchSpeed(level.pads[0].TopCentre(), 60, level.pads[1].TopCentre())->speed;

    level.pads[0].bounces = {{good * 0.9f, 60, {ArcTarget::Kind::Pad, 1}}};
    ArcCheck check = CheckArc(level, ArcsOf(level)[0]);
    EXPECT_FALSE(check.landed);
    EXPECT_NE(check.problem.find("pads/0/bounces/0 aimed at pad:1"), std::string::npos) << check.problem;
    EXPECT_LT(check.offset, -1.5f);

    level.pads[0].bounces = {{good, 60, {ArcTarget::Kind::Pad, 1}}};
    level.deadlyBoxes.push_back({{5, 8}, {2, 4}, 0, 2});  // right across the arc's top
    check = CheckArc(level, ArcsOf(level)[0]);
    EXPECT_FALSE(check.landed);
    EXPECT_NE(check.problem.find("deadly box 0"), std::string::npos) << check.problem;
}

// ---- the rider's tuning ----------------------------------------------------------

TEST(RiderTuning, AHalfSecondHoldTurnsOneFlip) {
    const LevelData::Rider rider;  // the level format's defaults
    EXPECT_GE(HoldTurnDegrees(rider, 0.5f), rider.angleToFlip);
    EXPECT_LE(HoldSecondsToFirstFlip(rider), 0.5f);
    EXPECT_EQ(FlipsForHold(rider, 1.0f / 60), 0);  // a tap
    EXPECT_EQ(FlipsForHold(rider, 0.5f), 1);
    EXPECT_EQ(FlipsForHold(rider, 1.0f), 2);

    // A new rider component's own values would barely turn it.
    LevelData::Rider untuned;
    untuned.torquePower = 5;
    untuned.acceliration = 2;
    EXPECT_LT(HoldTurnDegrees(untuned, 0.5f), 5);
}

TEST(RiderTuning, ShippedLevelsTuneTheRiderForHalfSecondFlips) {
    for (const char* name : {"level_01", "level_02", "level_03"}) {
        const std::optional<LevelData> level = LoadLevelData(name);
        ASSERT_TRUE(level);
        EXPECT_EQ(FlipsForHold(level->rider, 0.5f), 1) << name;
        EXPECT_NEAR(level->rider.height, 1.8f, 0.2f) << name;
    }
}

}  // namespace
}  // namespace rf
