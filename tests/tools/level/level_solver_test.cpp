// The arc solver: the shipped levels' arcs come down on their targets, the
// solver aims on the path the physics step produces, placed pads catch their
// bounce, the arc check reports misses; the rider tuning turns a half-second
// hold into a flip.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "game/level_data.h"
#include "tools/level/level_solver.h"

namespace rf {
namespace {

// ---- the shipped levels' arcs ------------------------------------------------------

class ShippedLevelArcs : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedLevelArcs, EveryArcComesDownOnItsTarget) {
    const std::optional<LevelData> level = LoadLevelData(GetParam());
    ASSERT_TRUE(level);
    const std::vector<ArcCheck> checks = CheckArcs(*level);
    ASSERT_FALSE(checks.empty());
    bool reachesHorse = false;
    for (const ArcCheck& c : checks) {
        EXPECT_TRUE(c.landed) << c.problem;
        // Checks the miss distance against the target's own zone, separately from the landed flag.
        EXPECT_LE(std::abs(c.offset), ZoneOf(*level, c.arc.target).halfWidth) << c.arc.label;
        reachesHorse |= c.arc.target.kind == ArcTarget::Kind::Horse;
    }
    EXPECT_TRUE(reachesHorse);
}

// Steps the arcs by hand instead of asking CheckArcs, so a mistake in the solver's own path
// formula cannot hide itself here.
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
            // The limit of 1000 steps is 20 seconds of flight; an arc that never comes down to the
            // pad ends there and fails the assertion below.
            for (int n = 0; n < 1000 && !crossed; ++n) {
                prev = pos;
                // Velocity changes before position, and the order matters: the other way round,
                // the arc would come out higher than the stepped path.
                vel.y -= 9.81f * 0.02f;
                pos += vel * 0.02f;
                // Only a downward pass counts. On the way up prev.y is not above the top, and a
                // start at exactly that height is no crossing either.
                crossed = prev.y > top.y && pos.y <= top.y;
            }
            ASSERT_TRUE(crossed) << "pad " << i;
            // Interpolates between the two steps around the top. With prev.y 3.1, pos.y 2.9 and
            // top.y 3.0 the factor is 0.5, so x lies halfway. The crossing test guarantees that
            // the divisor is above zero.
            const float x = prev.x + (pos.x - prev.x) * (prev.y - top.y) / (prev.y - pos.y);
            EXPECT_NEAR(x, top.x, next.size.x * 0.5f) << "pad " << i << " to pad " << b.target.index;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevelArcs, ::testing::Values("level_01", "level_02", "level_03"));

// ---- the solver ------------------------------------------------------------------

// The physics world's integrator, step by step.
glm::vec2 Step(glm::vec2 start, glm::vec2 velocity, int steps, float dt = 0.02f) {
    // After n steps the fall is g * dt * dt * n * (n + 1) / 2. For n = 100 that is 19.816, against
    // 19.62 on the parabola, which is the 0.196 expected in the test below.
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
        // The gap grows linearly with time: about 0.002 after one step, still above the tolerance,
        // and 0.049 after 25.
        EXPECT_NEAR(AnalyticArcPoint(start, v, t).y - stepped.y, 9.81f * t * 0.02f / 2, 1e-3f) << n;
    }
    // About 0.2 units after a two-second flight.
    EXPECT_NEAR(AnalyticArcPoint(start, v, 2).y - SteppedArcPoint(start, v, 2).y, 0.196f, 1e-3f);
}

// The angle is in degrees from the positive x axis, so 120 fires to the left, as in the case from
// x = 5 to x = -5.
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
    // Feeding the solver's own flight time back in tests speed and time together: a right speed
    // with a wrong time would miss as well.
    const glm::vec2 hit = SteppedArcPoint(c.start, v, stepped->flightTime);
    EXPECT_NEAR(hit.x, c.target.x, 1e-3f);
    EXPECT_NEAR(hit.y, c.target.y, 1e-3f);
    EXPECT_GT(stepped->speed, analytic->speed);  // the stepped path sags, so it needs a little more

    // The analytic speed comes down short of the target on the stepped path.
    const glm::vec2 va = LaunchVelocity(analytic->speed, c.angle);
    // At the same time of flight the stepped path is lower by about 0.098 times the seconds flown.
    // The shortest flight among the cases, about 1.46 s, falls some 0.14 short, well past the 0.05
    // asked for below.
    const glm::vec2 analyticHit = SteppedArcPoint(c.start, va, analytic->flightTime);
    EXPECT_LT(analyticHit.y, c.target.y - 0.05f);
}

// Covers a climb, two drops, a level shot to the left and a steep climb.
INSTANTIATE_TEST_SUITE_P(Arcs, ArcSolverCases,
                         ::testing::Values(SolveCase{{0, 3.3f}, {10, 4.3f}, 60}, SolveCase{{0, 3.3f}, {10, 2.3f}, 45},
                                           SolveCase{{0, 5}, {12, 1.5f}, 30}, SolveCase{{5, 0}, {-5, 0}, 120},
                                           SolveCase{{0, 0}, {20, 8}, 70}));

// A speed exists only if gravity has a positive drop to make up, dx * tan(angle) - dy. For {10, 8}
// at 30 degrees that is 5.77 - 8, below zero; for {10, 10} at 45 it is zero, which would take
// infinite speed. Straight up, no speed gives a sideways path.
TEST(ArcSolver, UnreachableTargetsHaveNoSpeed) {
    EXPECT_FALSE(SolveLaunchSpeed({0, 0}, 45, {-10, 0}));  // behind the launch
    EXPECT_FALSE(SolveLaunchSpeed({0, 0}, 45, {10, 10}));  // on the launch line
    EXPECT_FALSE(SolveLaunchSpeed({0, 0}, 30, {10, 8}));   // above it
    EXPECT_FALSE(SolveLaunchSpeed({0, 0}, 90, {0, 5}));    // straight up
}

// Distance and rise are offsets from the first pad's position, so a rise of -2 puts the next pad
// at y = 1.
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
    // The bounce is aimed at index 1, the place the new pad takes when it is pushed next.
    level.pads[0].bounces[0].target = {ArcTarget::Kind::Pad, 1};
    level.pads.push_back(placed->pad);
    // The horse stands 10 units beyond the new pad, away from the arc under test.
    level.horse.position = {c.distance + 10, 1.5f};
    level.ground.extent = {-30, 100};

    const ArcCheck check = CheckArc(level, ArcsOf(level)[0]);
    EXPECT_TRUE(check.landed) << check.problem;
    EXPECT_NEAR(check.offset, 0, 0.02f);
    // The tolerance is just over one physics step of 0.02 s, so a landing noticed one step off
    // still passes.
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

    // Range goes with the square of speed, so 0.9 of it covers about 0.81 of the 10 units. The arc
    // falls about 1.9 short, and a short landing to the right gives a negative offset.
    level.pads[0].bounces = {{good * 0.9f, 60, {ArcTarget::Kind::Pad, 1}}};
    ArcCheck check = CheckArc(level, ArcsOf(level)[0]);
    EXPECT_FALSE(check.landed);
    EXPECT_NE(check.problem.find("pads/0/bounces/0 aimed at pad:1"), std::string::npos) << check.problem;
    EXPECT_LT(check.offset, -1.5f);

    // Back to the good speed, so that the box is the one thing that can stop the arc. At 60
    // degrees over 10 units the arc peaks halfway, about 4.3 above its start.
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
    // Equality bounds the tuning from both sides: a rider that turns too fast fails here just like
    // one that turns too slowly.
    EXPECT_EQ(FlipsForHold(rider, 0.5f), 1);
    EXPECT_EQ(FlipsForHold(rider, 1.0f), 2);

    // A new rider component's own values would barely turn it.
    LevelData::Rider untuned;
    untuned.torquePower = 5;
    untuned.acceliration = 2;
    EXPECT_LT(HoldTurnDegrees(untuned, 0.5f), 5);
}

// A level file carries its own rider values, so good defaults alone do not prove the shipped
// levels right.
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
