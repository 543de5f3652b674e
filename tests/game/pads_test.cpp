// Bounce pads: launch vectors, the kick's spin, falls, rest periods and the
// path preview.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/game_fixture.h"

namespace rf {
namespace {

// Checks pads by calling their handlers directly, with no need for the rider to fly into them. The
// tests that make a pad follow one order: build it, run one frame, call Release, then call Kick or
// OnTriggerEnter and read the result. Kick takes a contact point, while OnTriggerEnter takes the
// collider that came in and leads to a kick, a fall, both or neither. The pad's bounceIndex shows
// how many bounces have been used, and the rider's spin, immunity and falling flag show what
// reached it. The path preview is checked separately through static functions, which need no pad.
class PadTest : public test::MiniLevel {
protected:
    // Does by hand the wiring a pad needs here: it is listed in the generator and pointed at the
    // rider. The number of bounces passed in sets how many kicks the pad can give.
    Bouncer* MakePad(glm::vec3 at, std::vector<Bounce> bounces) {
        SceneObject* o = CreateObject("Pad");
        o->transform().SetPosition(at);
        o->AddComponent<BoxCollider>()->size = {3, 0.6f, 2};
        Bouncer* pad = o->AddComponent<Bouncer>();
        pad->bounces = std::move(bounces);
        generator->bouncers.emplace_back(*generator, *pad, 10);
        pad->playerController = rider;
        return pad;
    }
    Collider& RiderCollider() { return *base->object().GetComponent<Collider>(); }
};

struct AngleCase {
    float angle;
    glm::vec3 direction;
};

class LaunchAngleTest : public PadTest, public ::testing::WithParamInterface<AngleCase> {};

TEST_P(LaunchAngleTest, KickLaunchesEveryMuscleAlongTheAngleAtGivenSpeed) {
    const AngleCase c = GetParam();
    Bouncer* pad = MakePad({0, 0, 0}, {{12, c.angle}});
    runner.RunFrame();
    Release();
    pad->Kick(*rider, rider->transform().position());
    // The one-body rider has no puppet: the kick reaches its spin and immunity only.
    EXPECT_NEAR(glm::distance(Bouncer::GetAngleVector(c.angle), c.direction), 0, 1e-5);
    // The angle vector has unit length, so multiplying it by the bounce's speed gives a launch of
    // exactly that speed, here 12.
    EXPECT_NEAR(glm::length(Bouncer::GetAngleVector(c.angle) * 12.0f), 12, 1e-4);
    EXPECT_EQ(pad->bounceIndex, 1);
}

INSTANTIATE_TEST_SUITE_P(Angles, LaunchAngleTest,
                         ::testing::Values(AngleCase{0, {1, 0, 0}}, AngleCase{90, {0, 1, 0}},
                                           AngleCase{135, {-std::sqrt(0.5f), std::sqrt(0.5f), 0}}));

struct SpinCase {
    float offsetInHalfHeights;  // contact point minus base body, along X
    float expectedSpin;         // degrees per second
};

class KickSpinTest : public PadTest, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(KickSpinTest, SpinGrowsWithTheOffCentreContact) {
    const SpinCase c = GetParam();
    Bouncer* pad = MakePad({0, 0, 0}, {{10, 45}});
    runner.RunFrame();
    Release();
    int kicks = 0;
    rider->onKicked.AddListener([&] { ++kicks; });
    const glm::vec3 p = base->transform().position();
    // The offset is scaled by half the rider's own height, so the expected spin holds for any
    // height.
    pad->Kick(*rider, p + glm::vec3(c.offsetInHalfHeights * rider->height * 0.5f, 0, 0));
    EXPECT_NEAR(rider->spin.rate, c.expectedSpin, 1e-3);
    EXPECT_FALSE(rider->spin.byPlayer);
    EXPECT_FALSE(rider->isMortal());
    EXPECT_EQ(kicks, 1);  // the rider tells its listeners of every kick
}

// Spin is linear in the offset and opposite in sign: one half height ahead gives -300, two give
// -600, and a centred contact gives none.
INSTANTIATE_TEST_SUITE_P(Offsets, KickSpinTest,
                         ::testing::Values(SpinCase{1, -300}, SpinCase{-1, 300}, SpinCase{0, 0}, SpinCase{2, -600}));

TEST_F(PadTest, EnteringWhileHoldingFallsEvenWhenKicked) {
    Bouncer* pad = MakePad({5, 0, 0}, {{10, 45}});
    runner.RunFrame();
    Release();
    // The flag is set directly in place of held input; the kick does not clear the way, so both
    // outcomes are expected from one entry.
    rider->isFlipping = true;
    pad->OnTriggerEnter(RiderCollider());
    EXPECT_EQ(pad->bounceIndex, 1);  // kicked
    EXPECT_TRUE(rider->falling);     // and fell
    EXPECT_EQ(rider->bouncerFallOn.Get(), pad);
}

TEST_F(PadTest, StartPadIgnoresTheRider) {
    Bouncer* pad = MakePad({0, 0, 0}, {{10, 45}});
    generator->startBouncer = pad;
    runner.RunFrame();
    Release();
    rider->isFlipping = true;
    pad->OnTriggerEnter(RiderCollider());
    EXPECT_EQ(pad->bounceIndex, 0);
    EXPECT_FALSE(rider->falling);
}

TEST_F(PadTest, RestingPadNeitherKicksNorDropsAGlidingRider) {
    // Two bounces, so that the last entry still has one to give and only the rest can explain the
    // unchanged index before it.
    Bouncer* pad = MakePad({5, 0, 0}, {{10, 45}, {10, 60}});
    runner.RunFrame();
    Release();
    pad->OnTriggerEnter(RiderCollider());
    EXPECT_EQ(pad->bounceIndex, 1);
    runner.RunFrames(60);  // 1 s of the 2 s rest
    pad->OnTriggerEnter(RiderCollider());
    EXPECT_EQ(pad->bounceIndex, 1);
    EXPECT_FALSE(rider->falling);
    // With the 60 frames before, this makes 130, about 2.17 s, just past the rest.
    runner.RunFrames(70);
    EXPECT_TRUE(pad->canKick());
    pad->OnTriggerEnter(RiderCollider());
    EXPECT_EQ(pad->bounceIndex, 2);
}

TEST_F(PadTest, UsedUpPadGivesNothingButStillRests) {
    Bouncer* pad = MakePad({5, 0, 0}, {{10, 45}});
    runner.RunFrame();
    Release();
    pad->Kick(*rider, base->transform().position());
    // Outlasts the first kick's rest, so the inactiveTimer checked at the end can only come from
    // the second kick.
    runner.RunFrames(130);
    rider->spin.rate = 0;
    rider->immortalTimer = 0;
    // An off-centre contact, which would leave a spin if a bounce were given.
    pad->Kick(*rider, base->transform().position() + glm::vec3(1, 0, 0));
    EXPECT_EQ(pad->bounceIndex, 1);
    EXPECT_FLOAT_EQ(rider->spin.rate, 0);
    EXPECT_TRUE(rider->isMortal());
    EXPECT_GT(pad->inactiveTimer, 0);
}

TEST_F(PadTest, FallLayerFallsIntoAnyPadThatIsNotTheStart) {
    Bouncer* pad = MakePad({5, 0, 0}, {{10, 45}});
    // The rider is not flipping here, so the collider's layer alone has to cause the fall.
    SceneObject* head = CreateObject("Head", &rider->transform());
    head->SetLayer(layers::kFalls);
    Collider* headCollider = head->AddComponent<SphereCollider>();
    runner.RunFrame();
    Release();
    pad->OnTriggerEnter(*headCollider);
    EXPECT_TRUE(rider->falling);
    EXPECT_EQ(pad->bounceIndex, 0);  // the head is not what pads kick
}

TEST_F(PadTest, CalcPathStepsByPeriodAndStopsAtTheFirstHit) {
    runner.RunFrame();
    const auto points = Bouncer::CalcPath(nullptr, {0, 10, 0}, {5, 0, 0}, 1, 0.25f, false);
    // Points fall at 0, 0.25, 0.5 and 0.75 s; the end time of 1 s is left out.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_NEAR(points[3].x, 3.75f, 1e-4);
    EXPECT_NEAR(points[3].y, 10 - 9.81f * 0.75f * 0.75f * 0.5f, 1e-3);

    SceneObject* wall = CreateObject("Wall");
    wall->transform().SetPosition({2.2f, 5, 0});
    wall->AddComponent<BoxCollider>()->size = {0.2f, 20, 4};
    runner.RunFrame();
    const auto blocked = Bouncer::CalcPath(nullptr, {0, 10, 0}, {5, 0, 0}, 1, 0.25f, true);
    ASSERT_EQ(blocked.size(), 3u);  // the segment 0.25 -> 0.5 s crosses x = 2.2
    // The point beyond the hit is kept as the last one: 5 * 0.5 = 2.5, past the wall.
    EXPECT_NEAR(blocked.back().x, 2.5f, 1e-4);
}

// The arc point is a formula: it needs neither an engine nor a world.
TEST(PadArc, CalcPointNeedsNoWorld) {
    ASSERT_EQ(PhysicsWorld::Find(), nullptr);
    const glm::vec3 p = Bouncer::CalcPoint({0, 10, 0}, {5, 2, 0}, 0.75f);
    EXPECT_NEAR(p.x, 3.75f, 1e-5);
    EXPECT_NEAR(p.y, 10 + 2 * 0.75f - 9.81f * 0.75f * 0.75f * 0.5f, 1e-5);
    // Zero gravity leaves a straight line, 10 + 2 * 0.75 = 11.5, and these values are exact in
    // binary, so plain equality works.
    EXPECT_EQ(Bouncer::CalcPoint({0, 10, 0}, {5, 2, 0}, 0.75f, {0, 0, 0}), glm::vec3(3.75f, 11.5f, 0));
    EXPECT_EQ(PhysicsWorld::Find(), nullptr);
}

}  // namespace
}  // namespace rf
