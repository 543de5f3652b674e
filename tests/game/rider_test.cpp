// The rider's spin, flip counting, death and fall rules.
#include <gtest/gtest.h>

#include <ostream>

#include "game/rider_parts.h"
#include "tests/game/game_fixture.h"

namespace rf {
namespace {

using test::MiniLevel;

// Plays a small level frame by frame and checks when the rider's spin counts flips, when contacts
// or standing still kill it, and how a streak of flips lights its fire. Tests usually run one
// frame, release the rider, set its fields or script a hold, then run an exact number of frames
// and read the rider back. Frames last a sixtieth of a second, so frame counts stand for times.
// Event listeners count what the rider reports, and the parameterized tests take their cases from
// the tables beside them.
class RiderTest : public MiniLevel {};

struct FlipCase {
    float degreesPerFrame;
    int frames;
    int expectedFlips;
};

// After a flip the count restarts at angleToFlip minus 360, which is 200 - 360 = -160. At 10
// degrees a frame the first flip comes on frame 20, and the next 360 degrees take 36 more frames.
// So 55 frames give one flip and 56 give two.
class FlipThresholdTest : public MiniLevel, public ::testing::WithParamInterface<FlipCase> {};

// A spin the player made keeps counting after release; no decay isolates the count.
TEST_P(FlipThresholdTest, FirstFlipAfterAngleToFlipThenEvery360WithTheOvershootDropped) {
    const FlipCase c = GetParam();
    runner.RunFrame();
    Release();
    int flips = 0;
    rider->onFlip360.AddListener([&] { ++flips; });
    rider->torqueInertion = 0;
    // Without a hold only a spin marked as the player's counts toward flips. A kick's spin would
    // turn the rider and leave the counter at 0.
    rider->spin.byPlayer = true;
    rider->spin.rate = c.degreesPerFrame * 60;
    runner.RunFrames(c.frames);
    EXPECT_EQ(flips, c.expectedFlips);
}

INSTANTIATE_TEST_SUITE_P(Turns, FlipThresholdTest,
                         ::testing::Values(FlipCase{200, 1, 1},   // exactly angleToFlip
                                           FlipCase{559, 1, 1},   // angleToFlip + 359: still one
                                           FlipCase{559, 2, 2},   // the next 360 counted from that frame's end
                                           FlipCase{100, 5, 1},   // 500 degrees: 200 + 300
                                           FlipCase{100, 6, 2},   // 200 + 400 >= 200 + 360
                                           FlipCase{10, 19, 0}, FlipCase{10, 20, 1}, FlipCase{10, 55, 1},
                                           FlipCase{10, 56, 2}));

TEST_F(RiderTest, HoldSpinsTowardTorquePowerAndCountsAFlipInAboutHalfASecond) {
    runner.RunFrame();
    Release();
    int flips = 0;
    rider->onFlip360.AddListener([&] { ++flips; });
    // The end frame is not held, so this holds exactly the 30 frames run next and isFlipping is
    // read while the hold is still on.
    runner.input().HoldFrames(runner.frame() + 1, runner.frame() + 31);  // half a second
    runner.RunFrames(30);
    EXPECT_TRUE(rider->isFlipping);
    EXPECT_EQ(flips, 1);
    EXPECT_GT(rider->spin.rate, 300);
    const float rateAtRelease = rider->spin.rate;
    // The first of these frames still counts as held on the frame before and turns undecayed. The
    // drop below a fifth therefore comes from the other 29.
    runner.RunFrames(30);
    EXPECT_FALSE(rider->isFlipping);
    EXPECT_LT(rider->spin.rate, rateAtRelease * 0.2f);  // decays after release
}

TEST_F(RiderTest, HoldBeforeReleaseSetsNoSpin) {
    runner.RunFrame();
    rider->jumped = true;  // took off, not yet released
    // The hold covers all 19 frames run below, so a rate of 0 cannot come from the hold having
    // ended.
    runner.input().HoldFrames(runner.frame() + 1, runner.frame() + 20);
    runner.RunFrames(19);
    EXPECT_FLOAT_EQ(rider->spin.rate, 0);
    EXPECT_TRUE(rider->isFlipping);  // the hold is seen, but Flip refuses
}

TEST_F(RiderTest, ReleasingAndPressingAgainRestartsTheCount) {
    runner.RunFrame();
    Release();
    int flips = 0;
    rider->onFlip360.AddListener([&] { ++flips; });
    const uint64_t f = runner.frame();
    // The two holds leave frame f + 20 free between them. Without that gap they would be one long
    // hold and the count would not restart.
    runner.input().HoldFrames(f + 1, f + 20);
    runner.input().HoldFrames(f + 21, f + 40);
    runner.RunFrames(20);
    const float angleAtRelease = rider->spin.flipAngle;
    EXPECT_GT(angleAtRelease, 0);
    // The press frame first turns and counts the old spin, then sets the count to 0. The second
    // frame adds one frame's turn, so the angle ends well below the one noted at release.
    runner.RunFrame();
    runner.RunFrame();  // the new hold starts from 0
    EXPECT_LT(rider->spin.flipAngle, angleAtRelease);
}

struct ContactCase {
    int layer;
    bool falling;
    bool immune;
    bool started;
    bool dies;
};

class ContactTest : public MiniLevel, public ::testing::WithParamInterface<ContactCase> {};

// CollisionWithSmth is called directly, with no physics step and no frame after the fields are
// set. The immunity timer therefore cannot run down before the contact is judged.
TEST_P(ContactTest, GroundKillsAMortalRiderPadsAndTouchablesKillOnlyAFallenOne) {
    const ContactCase c = GetParam();
    runner.RunFrame();
    controller->isGameStarted = c.started;
    rider->falling = c.falling;
    rider->immortalTimer = c.immune ? 0.5f : 0;
    Collision collision;
    collision.layer = c.layer;
    rider->CollisionWithSmth(collision);
    EXPECT_EQ(rider->isDead, c.dies);
}

// The default layer kills unless the rider is immune or the game has not started. Touchables and
// pads need falling as well, and the last row shows that immunity still protects a fallen rider.
INSTANTIATE_TEST_SUITE_P(Contacts, ContactTest,
                         ::testing::Values(ContactCase{layers::kDefault, false, false, true, true},
                                           ContactCase{layers::kDefault, false, true, true, false},
                                           ContactCase{layers::kDefault, false, false, false, false},
                                           ContactCase{layers::kTouchable, false, false, true, false},
                                           ContactCase{layers::kPads, false, false, true, false},
                                           ContactCase{layers::kTouchable, true, false, true, true},
                                           ContactCase{layers::kPads, true, false, true, true},
                                           ContactCase{layers::kPads, true, true, true, false}));

// The "Touchable" test looks around the base body, where the rider is: the
// rider's own object stays at the start pad (here the origin) for the whole
// flight while the base body flies on (here 40 units ahead).
struct TouchableCase {
    const char* name;
    bool box;              // a touchable box is in the level
    glm::vec3 boxAt;
    bool spinGrows;        // the hold draws the spin toward torquePower
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes, so it must stay in the same namespace as the struct.
void PrintTo(const TouchableCase& c, std::ostream* os) { *os << c.name; }

class TouchableZoneTest : public MiniLevel, public ::testing::WithParamInterface<TouchableCase> {};

TEST_P(TouchableZoneTest, AHoldNearATouchableObjectNeitherGrowsNorDecaysTheSpin) {
    const TouchableCase c = GetParam();
    if (c.box) {
        SceneObject* box = CreateObject("Touchable");
        box->SetLayer(layers::kTouchable);
        box->transform().SetPosition(c.boxAt);
        box->AddComponent<BoxCollider>()->size = glm::vec3(1);
    }
    runner.RunFrame();
    Release();
    base->transform().SetPosition({40, 0, 0});
    runner.RunFrame();
    // The cases place their boxes relative to these two positions, so the test stops here if the
    // base body or the rider's object is elsewhere.
    ASSERT_NEAR(base->transform().position().x, 40, 1e-3);
    ASSERT_NEAR(rider->transform().position().x, 0, 1e-3);
    int flips = 0;
    rider->onFlip360.AddListener([&] { ++flips; });
    // Set after the positioning frame, so that frame cannot decay the rate before the hold begins.
    rider->spin.rate = 400;
    rider->spin.byPlayer = true;
    runner.input().HoldFrames(runner.frame() + 1, runner.frame() + 61);
    runner.RunFrame();  // the frame that sees the press
    // On the press frame the spin was not yet held the frame before, so it can still decay once.
    // The baseline is taken after that, which lets the boxed case demand an unchanged rate.
    const float rateHeld = rider->spin.rate;
    runner.RunFrames(59);
    EXPECT_TRUE(rider->isFlipping);
    if (c.spinGrows) {
        EXPECT_GT(rider->spin.rate, 600) << c.name;
    } else {
        EXPECT_FLOAT_EQ(rider->spin.rate, rateHeld) << c.name;
    }
    // Near the box the spin stays close to 400 degrees per second, so a second of holding turns
    // about 400 degrees, past the 200 needed for the first flip.
    EXPECT_GE(flips, 1) << c.name << ": flips count near a touchable object too";
}

// The box at the start pad is 2 units from the rider's object but 40 from the base body, so it
// would stop the growth only if the search were centred on the wrong one. The last box has its
// nearest face 10.5 units above the base body, beyond the search.
INSTANTIATE_TEST_SUITE_P(
    Zones, TouchableZoneTest,
    ::testing::Values(TouchableCase{"NothingTouchableAround", false, {}, true},
                      TouchableCase{"BoxBesideTheFlyingBody", true, {43, 2, 0}, false},
                      TouchableCase{"BoxAtTheStartPadOnly", true, {0, 2, 0}, true},
                      TouchableCase{"BoxJustOutsideTheRadius", true, {40, 11, 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RiderTest, ImmunityRunsOutOneSecondAfterAKick) {
    runner.RunFrame();
    Release();
    rider->PuppetKick({0, 5, 0}, 0);
    EXPECT_FALSE(rider->isMortal());
    runner.RunFrames(59);
    EXPECT_FALSE(rider->isMortal());
    // The checks fall on frames 59 and 61. Frame 60 is exactly one second, where rounding in the
    // summed frame times could tip the result either way.
    runner.RunFrames(2);
    EXPECT_TRUE(rider->isMortal());
}

TEST_F(RiderTest, KillOnceAndFallRepeats) {
    runner.RunFrame();
    int dead = 0, fell = 0;
    rider->onDead.AddListener([&] { ++dead; });
    rider->onFall.AddListener([&] { ++fell; });
    rider->Kill();
    rider->Kill();
    // Fall accepts a null argument and fires its event on every call, even for a dead rider,
    // whereas Kill is ignored once the rider is dead.
    rider->Fall(nullptr);
    rider->Fall(nullptr);
    EXPECT_EQ(dead, 1);
    EXPECT_EQ(fell, 2);
    EXPECT_TRUE(rider->isDead);
    EXPECT_TRUE(rider->falling);
}

TEST_F(RiderTest, FireStreakLightsOnTheThirdFlipOfAHoldAndAContactPutsItOut) {
    PlayerFire* fire = rider->object().AddComponent<PlayerFire>();
    runner.RunFrame();
    int lit = 0, out = 0;
    fire->onFire.AddListener([&] { ++lit; });
    fire->onFireFinish.AddListener([&] { ++out; });
    // The flip event is raised by hand, so the streak is tested without any real spinning.
    rider->onFlip360.Invoke();
    rider->onFlip360.Invoke();
    EXPECT_FALSE(fire->fireStarted);
    rider->onFlip360.Invoke();
    EXPECT_TRUE(fire->fireStarted);
    EXPECT_EQ(lit, 1);
    rider->onFlip360.Invoke();  // a fourth flip only extends it
    EXPECT_EQ(lit, 1);
    // No frame runs between the flips, so the timer still reads its full three seconds.
    EXPECT_FLOAT_EQ(fire->fireTimeTimer, 3);
    rider->onCollisionWithSmth.Invoke(Collision{});
    EXPECT_FALSE(fire->fireStarted);
    EXPECT_EQ(out, 1);
}

TEST_F(RiderTest, FireNeedsThreeFlipsInOneHoldAndBurnsOutAfterThreeSeconds) {
    PlayerFire* fire = rider->object().AddComponent<PlayerFire>();
    runner.RunFrame();
    rider->onFlip360.Invoke();
    rider->onFlip360.Invoke();
    rider->onFlipingFinish.Invoke();  // hold ended after two flips
    // This is the third flip overall but the first since the hold ended, so the fire stays out.
    // The two flips below complete three in one hold.
    rider->onFlip360.Invoke();
    EXPECT_FALSE(fire->fireStarted);
    rider->onFlip360.Invoke();
    rider->onFlip360.Invoke();
    EXPECT_TRUE(fire->fireStarted);
    // 179 frames are just under three seconds and two more pass it, which leaves the exact
    // boundary at frame 180 unchecked.
    runner.RunFrames(179);
    EXPECT_TRUE(fire->fireStarted);
    runner.RunFrames(2);
    EXPECT_FALSE(fire->fireStarted);
}

// ---- a rider that stops moving -------------------------------------------------------------------

struct StallCase {
    const char* name;
    bool released;     // kicked off the start pad
    glm::vec3 drift;   // metres per second the base keeps moving at
    bool onHorse;
    bool dies;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class StallTest : public MiniLevel, public ::testing::WithParamInterface<StallCase> {};

// Five seconds are played so that two remain after the limit, enough to show that the death is not
// reported twice. The early check runs after 121 frames, about two seconds in.
TEST_P(StallTest, ARiderWedgedStillForThreeSecondsDiesAndOneThatMovesDoesNot) {
    const StallCase c = GetParam();
    int deaths = 0;
    rider->onDead.AddListener([&] { ++deaths; });
    runner.RunFrame();
    if (c.released) Release();
    rider->onHorse = c.onHorse;
    // A kinematic body is not moved by gravity, so the drift added each frame is its only motion.
    // At 0.3 metres per second that is 5 mm a frame.
    base->SetKinematic(true);  // held where it is, as by a raised catapult arm
    for (int frame = 0; frame < 60 * 5; ++frame) {
        base->transform().SetPosition(base->transform().position() + c.drift / 60.0f);
        runner.RunFrame();
        if (frame == 60 * 2) {
            EXPECT_EQ(deaths, 0) << c.name << ": not before the three seconds";
        }
    }
    EXPECT_EQ(rider->isDead, c.dies) << c.name;
    EXPECT_EQ(deaths, c.dies ? 1 : 0) << c.name;
    if (c.dies) {
        EXPECT_EQ(controller->state(), AttemptState::Dead);
    }
}

// Each of the last three rows changes one thing from the first, which is the drift, the release or
// the horse, and each change alone keeps the rider alive.
INSTANTIATE_TEST_SUITE_P(
    Stalls, StallTest,
    ::testing::Values(StallCase{"WedgedInTheAir", true, {0, 0, 0}, false, true},
                      StallCase{"CreepingForward", true, {0.3f, 0, 0}, false, false},
                      StallCase{"WaitingOnTheStartPad", false, {0, 0, 0}, false, false},
                      StallCase{"SeatedOnTheHorse", true, {0, 0, 0}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rf
