// The spin model: a table of holds, releases and kicks stepped by hand, and
// holds played on a real level, whose rider and base body must do what the
// model predicts frame for frame, and whose whole body must flip with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "game/game_controller.h"
#include "game/player_controller.h"
#include "game/spin_model.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/headless/headless.h"
#include "platform/physics/physics.h"
#include "platform/puppet/ragdoll_puppet.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "sdk/vuvavev_azi.h"
#include "tests/game/game_fixture.h"

namespace rf {
namespace {

// A quarter-second frame and rates that keep every number exact: a held rate
// of 400 degrees per second turns 100 degrees a frame; acceliration 4 reaches
// torquePower in one frame; torqueInertion 2 halves a released player's spin
// every frame; torqueInertionAfterKick 4 stops a kick's spin in one.
constexpr float kDt = 0.25f;

SpinTuning Exact() {
    SpinTuning t;
    t.torquePower = 400;
    t.acceliration = 4;
    t.torqueInertion = 2;
    t.torqueInertionAfterKick = 4;
    t.angleToFlip = 200;
    return t;
}

struct SpinCase {
    const char* name;
    float acceliration;  // per second
    float angleToFlip;   // degrees
    float startRate;     // degrees per second at the first frame
    bool startByPlayer;
    int hold;   // frames held, from the first
    int glide;  // frames let go after them
    int flips;
    float degrees;  // turned in all
    float rate;     // at the end
};

void PrintTo(const SpinCase& c, std::ostream* os) { *os << c.name; }

class SpinModelTable : public ::testing::TestWithParam<SpinCase> {};

TEST_P(SpinModelTable, TurnsDecaysAndCountsFrameByFrame) {
    const SpinCase& c = GetParam();
    SpinTuning tuning = Exact();
    tuning.acceliration = c.acceliration;
    tuning.angleToFlip = c.angleToFlip;
    SpinModel spin;
    spin.rate = c.startRate;
    spin.byPlayer = c.startByPlayer;
    int flips = 0;
    float degrees = 0;
    for (int f = 0; f < c.hold + c.glide; ++f) {
        const SpinTurn turn = spin.Step(kDt, f < c.hold, tuning);
        flips += turn.flipped ? 1 : 0;
        degrees += turn.degrees;
    }
    EXPECT_EQ(flips, c.flips);
    EXPECT_FLOAT_EQ(degrees, c.degrees);
    EXPECT_FLOAT_EQ(spin.rate, c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Holds, SpinModelTable,
    ::testing::Values(
        // The first held frame turns by the rate before it (0); then 100 a frame.
        SpinCase{"TwoFramesTurnOneStep", 4, 200, 0, false, 2, 0, 0, 100, 400},
        SpinCase{"ExactlyAngleToFlipCountsTheFirst", 4, 200, 0, false, 3, 0, 1, 200, 400},
        // The second flip needs 360 more: 200 + 360 = 560 after six frames of 100.
        SpinCase{"SixTurnedFramesStillOneFlip", 4, 200, 0, false, 6, 0, 1, 500, 400},
        SpinCase{"TheNext360CountsTheSecond", 4, 200, 0, false, 7, 0, 2, 600, 400},
        // angleToFlip 110: the second frame reaches 200 and its 90 over are
        // dropped, so the second flip needs a full 360 from that frame's end
        // (carried over, the sixth frame would already count it).
        SpinCase{"TheOvershootIsDropped", 4, 110, 0, false, 6, 0, 1, 500, 400},
        SpinCase{"AfterTheOvershoot360More", 4, 110, 0, false, 7, 0, 2, 600, 400},
        // The rate moves halfway to torquePower every frame: 0, 200, 300, 350.
        SpinCase{"AHoldApproachesTorquePower", 2, 200, 0, false, 3, 0, 0, 125, 350},
        // Let go after two frames: the first frame after release was still held
        // on the frame before, so it turns 100 undecayed (and counts the flip);
        // from the next the player's spin halves a frame and keeps counting.
        SpinCase{"ReleasedPlayersSpinDecaysFromTheSecondFrame", 4, 200, 0, false, 2, 3, 1, 350, 100},
        // Left alone, the player's spin halves a frame and counts: 100 + 50 + 25.
        SpinCase{"PlayersSpinDecaysAtTorqueInertion", 4, 200, 400, true, 0, 3, 0, 175, 50},
        SpinCase{"PlayersSpinKeepsCountingAfterRelease", 4, 100, 400, true, 0, 3, 1, 175, 50},
        // A kick's spin stops in one frame and counts nothing while not held.
        SpinCase{"KicksSpinDecaysAtTorqueInertionAfterKick", 4, 50, 400, false, 0, 3, 0, 100, 0},
        // A hold's first frame was not held the frame before: a kick's spin
        // turns (-100) and decays first, uncounted; then the hold drives.
        SpinCase{"AHoldsFirstFrameStillDecaysAKicksSpin", 4, 200, -400, false, 3, 0, 1, 100, 400}),
    [](const ::testing::TestParamInfo<SpinCase>& info) { return std::string(info.param.name); });

TEST(SpinModel, AKickDuringAHoldIsTheKicksUntilTheNextHeldFrame) {
    const SpinTuning tuning = Exact();
    SpinModel spin;
    int flips = 0;
    for (int f = 0; f < 2; ++f) flips += spin.Step(kDt, true, tuning).flipped;  // turned 100
    spin.Kick(-800);
    EXPECT_FALSE(spin.byPlayer);
    EXPECT_EQ(spin.rate, -800);
    // Still held: no decay, the kick's -200 counts toward the flip, and the
    // hold makes the spin the player's again.
    const SpinTurn turn = spin.Step(kDt, true, tuning);
    EXPECT_EQ(turn.degrees, -200);
    EXPECT_TRUE(turn.flipped);
    EXPECT_TRUE(spin.byPlayer);
    EXPECT_EQ(spin.rate, 400);
    EXPECT_EQ(flips, 0);
}

TEST(SpinModel, ANewHoldStartsTheCountAgain) {
    const SpinTuning tuning = Exact();
    SpinModel spin;
    spin.Step(kDt, true, tuning);
    spin.Step(kDt, true, tuning);  // 100 toward the flip
    spin.Step(kDt, false, tuning);  // 200: the flip, then -160
    EXPECT_EQ(spin.flipAngle, -160);
    spin.Step(kDt, false, tuning);  // decays 400 -> 200 after turning 100
    EXPECT_EQ(spin.flipAngle, -60);
    spin.Step(kDt, true, tuning);  // turns 50 and counts it; then the new hold starts from 0
    EXPECT_EQ(spin.flipAngle, 0);
}

// ---- a hold played on a real level -----------------------------------------------------

// Degrees the base body is turned about Z (counter-clockwise seen from +Z).
float BaseAngle(const PlayerController& rider) {
    const glm::vec3 up = rider.baseRigidbody->transform().rotation() * glm::vec3(0, 1, 0);
    return glm::degrees(std::atan2(-up.x, up.y));
}

float Wrap(float degrees) { return std::remainder(degrees, 360.0f); }

// Reads the base body's angle on both sides of the level's frame update: an
// object in the persistent scene gets its every-frame hook before the level
// scene's objects and its after-frame hook after all of theirs, so the
// difference is the rider's own turn, apart from the physics steps.
class TurnProbe : public SceneComponent {
public:
    Weak<PlayerController> rider;
    float turned = 0;  // degrees the frame update turned the base body
    void OnFrame() override {
        if (const PlayerController* r = rider.Get()) before_ = BaseAngle(*r);
    }
    void OnAfterFrame() override {
        if (const PlayerController* r = rider.Get()) turned = Wrap(BaseAngle(*r) - before_);
    }
    void CopyFrom(const SceneComponent&) override {}

private:
    float before_ = 0;
};

class PlayedSpin : public test::LevelSceneFixture {};

// level_01's first arc, after the start pad's kick: held for 45 frames, then
// let go for 25, with no kick, touchable object or catapult in the way. The
// model is stepped alongside from the rider's own spin at the start.
TEST_F(PlayedSpin, AHoldTurnsTheBaseBodyAndCountsFlipsAsTheModelPredicts) {
    constexpr int kHold = 45, kGlide = 25;
    ASSERT_NO_FATAL_FAILURE(Load("level_01"));
    GameController* gc = &Controller();
    PlayerController* rider = Rider();
    ASSERT_NE(rider, nullptr);
    SceneObject* probeObject = CreateObject("TurnProbe");
    probeObject->MakePersistent();
    TurnProbe* probe = probeObject->AddComponent<TurnProbe>();
    probe->rider = rider;
    int kicks = 0, flips = 0;
    rider->onKicked.AddListener([&] { ++kicks; });
    rider->onFlip360.AddListener([&] { ++flips; });
    gc->startJumpButton->Click();
    ASSERT_TRUE(runner.RunUntil([&] { return kicks == 1; }, 120));  // the start pad's kick
    runner.RunFrames(10);
    EXPECT_NE(rider->spin.rate, 0);  // the kick's spin, still decaying

    const uint64_t first = runner.frame() + 1;
    runner.input().HoldFrames(first, first + kHold);
    const SpinTuning tuning = rider->spinTuning();
    SpinModel model = rider->spin;
    model.held = rider->isFlipping;
    int predictedFlips = 0;
    float predicted = 0, turned = 0;
    for (int f = 0; f < kHold + kGlide; ++f) {
        runner.RunFrame();
        const SpinTurn turn = model.Step(Time::deltaTime(), f < kHold, tuning);
        predictedFlips += turn.flipped ? 1 : 0;
        predicted -= turn.degrees;
        turned += probe->turned;
        // The base body turns by minus the model's degrees, to float rounding of its pose.
        ASSERT_NEAR(probe->turned, -turn.degrees, 1e-3f) << "frame " << f;
        // The rider runs the same arithmetic in the same order: equal to the bit.
        ASSERT_EQ(rider->spin.rate, model.rate) << "frame " << f;
        ASSERT_EQ(rider->spin.flipAngle, model.flipAngle) << "frame " << f;
        ASSERT_EQ(rider->spin.byPlayer, model.byPlayer) << "frame " << f;
        ASSERT_EQ(rider->isFlipping, model.held) << "frame " << f;
    }
    EXPECT_EQ(kicks, 1);  // no kick inside the window
    EXPECT_EQ(gc->state(), AttemptState::Flying);
    EXPECT_EQ(flips, predictedFlips);
    EXPECT_GE(flips, 1);
    EXPECT_LT(predicted, -360);  // more than a whole turn, forward
    EXPECT_NEAR(turned, predicted, 0.05f);
}

// Degrees a body turned about world Z between two of its poses: the twist
// about Z of the turn from one to the other.
float TwistAboutZ(const glm::quat& from, const glm::quat& to) {
    glm::quat d = to * glm::inverse(from);
    if (d.w < 0) d = -d;
    return glm::degrees(2.0f * std::atan2(d.z, d.w));
}

// level_01's first arc again, held for a second and let go. What the player
// sees is the body, so every part of it must go round with the spin, not
// only the base body: each part's turn about Z, summed frame by frame, is
// compared with the model's. A part that did not follow would lag by whole
// turns. A part that follows may still differ by how far its joints have
// moved: the hold's tuck brings the thighs up toward the chest (the hip
// bends up to 110 degrees) and curls the spine and head forward, and the rest
// of the body turns back a little as it does (internal forces keep the
// body's angular momentum). So from the hold's start to after its end each
// part lies within 120 degrees of the spin; from the moment the tuck has set
// (a third of a second into the hold) to the end of the hold, while the pose
// stays put, within 15. The parts must also stay joined: every joint's two
// anchors within 5 cm (the puppet's joints hold within about 3 cm in a fast spin).
TEST_F(PlayedSpin, AHoldFlipsTheWholeBodyAndKeepsItJoined) {
    constexpr int kHold = 60, kGlide = 10, kTucked = 20;
    ASSERT_NO_FATAL_FAILURE(Load("level_01"));
    GameController* gc = &Controller();
    PlayerController* rider = Rider();
    ASSERT_NE(rider, nullptr);
    RagdollPuppet* puppet = rider->puppet.Get();
    ASSERT_NE(puppet, nullptr);
    int kicks = 0, flips = 0;
    rider->onKicked.AddListener([&] { ++kicks; });
    rider->onFlip360.AddListener([&] { ++flips; });
    gc->startJumpButton->Click();
    ASSERT_TRUE(runner.RunUntil([&] { return kicks == 1; }, 120));
    runner.RunFrames(10);

    const size_t n = puppet->muscles.size();
    auto rotationOf = [&](size_t i) { return puppet->muscles[i].rigidbody->transform().rotation(); };
    std::vector<glm::quat> last(n);
    for (size_t i = 0; i < n; ++i) last[i] = rotationOf(i);
    std::vector<float> turned(n, 0.0f), atTuck, atRelease;
    float maxGap = 0;
    std::string widest;

    const uint64_t first = runner.frame() + 1;
    runner.input().HoldFrames(first, first + kHold);
    const SpinTuning tuning = rider->spinTuning();
    SpinModel model = rider->spin;
    model.held = rider->isFlipping;
    float predicted = 0, predictedAtTuck = 0, predictedAtRelease = 0;
    for (int f = 0; f < kHold + kGlide; ++f) {
        runner.RunFrame();
        predicted -= model.Step(Time::deltaTime(), f < kHold, tuning).degrees;
        for (size_t i = 0; i < n; ++i) {
            const glm::quat q = rotationOf(i);
            turned[i] += TwistAboutZ(last[i], q);
            last[i] = q;
            const RagdollPuppet::Muscle& m = puppet->muscles[i];
            if (m.parent < 0) continue;
            const Transform& parent = puppet->muscles[static_cast<size_t>(m.parent)].rigidbody->transform();
            const Transform& own = m.rigidbody->transform();
            const float gap = glm::distance(parent.position() + parent.rotation() * m.jointAnchor, own.position());
            if (gap > maxGap) maxGap = gap, widest = m.name;
        }
        if (f + 1 == kTucked) atTuck = turned, predictedAtTuck = predicted;
        if (f + 1 == kHold) atRelease = turned, predictedAtRelease = predicted;
    }
    EXPECT_EQ(kicks, 1);  // no kick inside the window
    EXPECT_EQ(gc->state(), AttemptState::Flying);
    EXPECT_GE(flips, 2);
    ASSERT_LT(predicted, -540);  // a turn and a half, forward
    for (const char* part : {"Pelvis", "Spine", "Head", "UpperLeg.L", "UpperLeg.R", "LowerLeg.L", "LowerLeg.R"}) {
        const auto it = std::find_if(puppet->muscles.begin(), puppet->muscles.end(),
                                     [&](const RagdollPuppet::Muscle& m) { return m.name == part; });
        ASSERT_NE(it, puppet->muscles.end()) << part;
        const size_t i = static_cast<size_t>(it - puppet->muscles.begin());
        EXPECT_NEAR(turned[i], predicted, 120.0f) << part << ", the whole window";
        EXPECT_NEAR(atRelease[i] - atTuck[i], predictedAtRelease - predictedAtTuck, 15.0f) << part << ", tucked";
    }
    EXPECT_LT(maxGap, 0.05f) << "the joint of " << widest;
}

}  // namespace
}  // namespace rf
