// Rigid bodies in the physics world: falling and resting, teleports,
// kinematic bodies, freeze flags, forces, joints, the world's lifetime and
// the determinism of a run.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/physics/physics_fixture.h"

namespace rf::testing_physics {
namespace {

// Builds small scenes of boxes and balls, runs simulated time over them and compares where the
// bodies end with figures worked out by hand. Frames come at 60 a second and physics steps at 50,
// so a run of 0.2 s is 12 frames but 10 steps, and the expected values count steps. Results are
// read both from the transform and from the body, which must agree after a run. Many tests run a
// short time before they push a body, so that it is already in the world. The determinism and
// lifetime tests make their own engines, because there the world's beginning and end are what is
// tested.
TEST_F(PhysicsTest, BoxFallsAndComesToRestOnTheGround) {
    Ground();
    SceneObject* box = Box("box", {0, 5, 0});
    Rigidbody* rb = box->GetComponent<Rigidbody>();
    // 25 steps drop the box by 9.81 * 0.02^2 * 25 * 26 / 2 = 1.28, to about 3.72, at a speed of
    // 4.9; both limits leave some room.
    Run(0.5);
    EXPECT_LT(box->transform().position().y, 4.0f) << "falling";
    EXPECT_LT(rb->velocity().y, -3.0f);
    Run(3.5);
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(box->transform().position().x, 0.0f, 1e-3f);
    EXPECT_LT(glm::length(rb->velocity()), 0.05f);
    EXPECT_NEAR(rb->position().y, box->transform().position().y, 1e-5f);
    EXPECT_NEAR(glm::dot(box->transform().up(), glm::vec3(0, 1, 0)), 1.0f, 1e-3f) << "still upright";
}

TEST_F(PhysicsTest, FallFollowsTheSteppedParabola) {
    // Semi-implicit steps: after n steps of dt the drop is g dt^2 n (n + 1) / 2.
    SceneObject* ball = Ball("ball", {0, 100, 0});
    Run(1.0);  // 50 steps
    const double dt = 0.02, n = 50;
    // The drop is 9.81 * 0.0004 * 1275 = 5.003, so y is 94.997. The continuous formula g t^2 / 2
    // gives 4.905, about 0.1 away and far outside the tolerance, so a change of integration scheme
    // or step length fails here.
    EXPECT_NEAR(ball->transform().position().y, 100.0 - 9.81 * dt * dt * n * (n + 1) / 2, 1e-3);
    EXPECT_NEAR(ball->GetComponent<Rigidbody>()->velocity().y, -9.81 * dt * n, 1e-3);
}

TEST_F(PhysicsTest, GravityCanBeChangedOrSwitchedOffPerBody) {
    EXPECT_EQ(world.gravity(), glm::vec3(0, -9.81f, 0));
    SceneObject* floating = Ball("floating", {0, 10, 0});
    floating->GetComponent<Rigidbody>()->useGravity = false;
    SceneObject* sideways = Ball("sideways", {5, 10, 0});
    Run(0.2);
    world.SetGravity({2, 0, 0});
    Run(1.0);
    // Compared exactly: a body without gravity must not drift at all, under either the first or
    // the second gravity.
    EXPECT_EQ(floating->transform().position(), glm::vec3(0, 10, 0));
    // 50 steps at 2 m/s^2 move it by 2 * 0.0004 * 1275 = 1.02, from 5 to 6.02. The fall it began
    // in the first 0.2 s does not touch x.
    EXPECT_GT(sideways->transform().position().x, 5.8f);
    EXPECT_NEAR(sideways->GetComponent<Rigidbody>()->velocity().x, 2.0f, 1e-3f);
}

TEST_F(PhysicsTest, MovingTheTransformTeleportsTheBodyAndKeepsItsVelocity) {
    world.SetGravity({0, 0, 0});
    SceneObject* ball = Ball("ball", {0, 0, 0});
    Rigidbody* rb = ball->GetComponent<Rigidbody>();
    Run(0.1);
    rb->SetVelocity({1, 0, 0});
    Run(0.5);
    const float before = ball->transform().position().x;
    EXPECT_NEAR(before, 0.5f, 0.05f);
    // Written through the transform and not the body: the next steps must take the new pose over
    // instead of writing the old one back.
    ball->transform().SetPosition({10, 3, 0});
    ball->transform().SetRotation(EulerToQuat({0, 0, 90}));
    Run(0.2);  // 12 frames: 10 steps
    // 10 steps of 0.02 s at 1 m/s add 0.2 to the new place. A velocity worked out from the jump of
    // about 9.5 would carry it much further.
    EXPECT_NEAR(ball->transform().position().x, 10.2f, 0.03f);
    EXPECT_NEAR(ball->transform().position().y, 3.0f, 1e-4f);
    EXPECT_NEAR(ball->transform().eulerAngles().z, 90.0f, 0.01f);
    EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-4f);
}

TEST_F(PhysicsTest, BodiesUnderAMovingParentAreCarriedAlong) {
    world.SetGravity({0, 0, 0});
    SceneObject* carrier = CreateObject("carrier");
    SceneObject* ball = Ball("ball", {1, 0, 0});
    ball->transform().SetParent(&carrier->transform());
    Run(0.1);
    // The ball's own transform is never set here. Its world position changes only through the
    // parent, and the body must still follow.
    carrier->transform().SetPosition({0, 5, 0});
    Run(0.1);
    EXPECT_NEAR(ball->transform().position().y, 5.0f, 1e-4f);
    EXPECT_NEAR(ball->GetComponent<Rigidbody>()->position().y, 5.0f, 1e-4f);
    EXPECT_NEAR(ball->transform().localPosition().x, 1.0f, 1e-4f);
}

TEST_F(PhysicsTest, KinematicBodyFollowsItsTransformAndPushesDynamicBodies) {
    world.SetGravity({0, 0, 0});
    SceneObject* pusher = Box("pusher", {0, 0, 0});
    Rigidbody* kin = pusher->GetComponent<Rigidbody>();
    kin->SetKinematic(true);
    SceneObject* ball = Ball("ball", {2, 0, 0}, 0.5f);
    Run(0.1);
    // 60 frames of 0.05 make 3 m in one second, so the pusher moves at about 3 m/s.
    for (int i = 0; i < 60; ++i) {
        pusher->transform().Translate({0.05f, 0, 0});
        runner.RunFrame();
    }
    EXPECT_NEAR(pusher->transform().position().x, 3.0f, 1e-4f) << "a kinematic body goes where it is put";
    EXPECT_NEAR(kin->position().x, 3.0f, 1e-4f);
    // The pusher's front face ends at 3.5, which puts the centre of a ball of radius 0.5 at 4.0 or
    // beyond; 3.9 allows for a little overlap.
    EXPECT_GT(ball->transform().position().x, 3.9f) << "and pushes what is in its way";
    EXPECT_GT(ball->GetComponent<Rigidbody>()->velocity().x, 1.0f);
}

TEST_F(PhysicsTest, FrozenConstraintsKeepZAndTheXAndYRotations) {
    world.SetGravity({0, -2, 0});
    SceneObject* base = Box("base", {0, 3, 0.25f}, {1, 0.5f, 0.3f});
    Rigidbody* rb = base->GetComponent<Rigidbody>();
    rb->SetConstraints(FreezePositionZ | FreezeRotationX | FreezeRotationY);
    // Hit it from an angle, off centre, and give it a spin about every axis.
    SceneObject* bullet = Ball("bullet", {-3, 3.2f, -2}, 0.3f);
    // On this course the ball crosses x = 0, z = 0 after 0.2 s, coming in along both axes, so the
    // hit also pushes along the frozen Z.
    bullet->GetComponent<Rigidbody>()->SetVelocity({15, 0, 10});
    Run(0.05);
    rb->SetVelocity({1, 2, 3});
    rb->SetAngularVelocity({4, 5, 6});
    rb->AddForce({0, 0, 50}, ForceMode::Impulse);
    rb->AddTorque({30, 30, 1}, ForceMode::Impulse);
    // Read before any frame runs: the setters and impulses themselves must drop the frozen parts,
    // not just the next step.
    EXPECT_EQ(rb->velocity().z, 0.0f);
    EXPECT_EQ(rb->angularVelocity().x, 0.0f);
    EXPECT_EQ(rb->angularVelocity().y, 0.0f);
    float turned = 0;
    for (int i = 0; i < 90; ++i) {
        runner.RunFrame();
        const glm::quat q = base->transform().rotation();
        // Z must stay exactly equal, since even a tiny drift per step would add up; the rotation
        // parts get a small tolerance.
        ASSERT_EQ(base->transform().position().z, 0.25f) << "frame " << i;
        ASSERT_NEAR(q.x, 0.0f, 1e-5f) << "frame " << i;
        ASSERT_NEAR(q.y, 0.0f, 1e-5f) << "frame " << i;
        // Keeps the largest value seen, because a spinning body may be back near its first angle
        // when the loop ends. q.z is the sine of half the angle, so 0.1 means about 11 degrees.
        turned = std::max(turned, std::abs(q.z));
    }
    EXPECT_GT(std::abs(base->transform().position().x), 0.5f) << "it still moves in its plane";
    EXPECT_GT(turned, 0.1f) << "and still turns about Z";
    // Lifting the constraints frees it again.
    rb->SetConstraints(None);
    rb->SetAngularVelocity({3, 0, 0});
    rb->SetVelocity({0, 0, 1});
    Run(0.2);
    // 0.2 s at 3 rad/s is 0.6 rad, and sin(0.3) is about 0.3 for a body that starts unturned.
    // Along Z, 1 m/s adds 0.2 to 0.25, giving 0.45.
    EXPECT_GT(std::abs(base->transform().rotation().x), 0.1f);
    EXPECT_GT(base->transform().position().z, 0.4f);
}

struct ForceCase {
    ForceMode mode;
    glm::vec3 amount;
    float expectedSpeed;  // metres per second after one step, for a 2 kg body
};

// Runs the same body once for each ForceCase, each time in the fixture's fresh world.
class ForceModeTest : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModeTest, EachModeScalesByMassAndTimeAsNamed) {
    world.SetGravity({0, 0, 0});
    SceneObject* ball = Ball("ball", {0, 0, 0});
    Rigidbody* rb = ball->GetComponent<Rigidbody>();
    rb->SetMass(2);
    rb->angularDrag = 0;
    Run(0.1);  // in the world, at rest
    rb->AddForce(GetParam().amount, GetParam().mode);
    // Steps the world directly so that exactly one step passes; a frame may hold no step at all,
    // as there are more frames than steps.
    world.FixedStep(0.02f);
    EXPECT_NEAR(rb->velocity().x, GetParam().expectedSpeed, 1e-4f);
}

// For 10 units, 2 kg and 0.02 s the speeds are 0.1, 0.2, 5 and 10. All four differ, so one mode
// handled as another fails.
INSTANTIATE_TEST_SUITE_P(PhysicsForceModes, ForceModeTest,
                         ::testing::Values(ForceCase{ForceMode::Force, {10, 0, 0}, 10.0f / 2 * 0.02f},
                                           ForceCase{ForceMode::Acceleration, {10, 0, 0}, 10.0f * 0.02f},
                                           ForceCase{ForceMode::Impulse, {10, 0, 0}, 10.0f / 2},
                                           ForceCase{ForceMode::VelocityChange, {10, 0, 0}, 10.0f}));

TEST_F(PhysicsTest, AngularImpulseAndDragSlowTheSpin) {
    world.SetGravity({0, 0, 0});
    SceneObject* ball = Ball("ball", {0, 0, 0});
    Rigidbody* rb = ball->GetComponent<Rigidbody>();
    rb->angularDrag = 0;
    Run(0.1);
    // Solid sphere of 1 kg, radius 0.5: I = 0.1 kg m^2.
    rb->AddTorque({0, 0, 1}, ForceMode::Impulse);
    EXPECT_NEAR(rb->angularVelocity().z, 10.0f, 1e-3f);
    Run(0.5);
    EXPECT_NEAR(rb->angularVelocity().z, 10.0f, 1e-3f) << "nothing slows it without drag";
    rb->angularDrag = 2;
    // 25 steps that each keep 1 - 2 * 0.02 of the spin leave about 3.6 of 10, and a smooth decay
    // leaves 3.7. The limits of 2 and 5 accept either.
    Run(0.5);
    EXPECT_LT(rb->angularVelocity().z, 5.0f);
    EXPECT_GT(rb->angularVelocity().z, 2.0f);
}

TEST_F(PhysicsTest, FixedJointHoldsTwoBodiesTogether) {
    Ground();
    SceneObject* a = Box("a", {0, 4, 0});
    SceneObject* b = Box("b", {1.5f, 4, 0}, glm::vec3(0.5f));
    b->AddComponent<FixedJoint>()->SetConnectedBody(a->GetComponent<Rigidbody>());
    // Taken before any frame, while neither box has turned, so it can serve as the offset in a's
    // own axes.
    const glm::vec3 offset = b->transform().position() - a->transform().position();
    // Turns the present offset back into a's axes before comparing. The pair may then fly and spin
    // freely, and only movement of one box against the other shows up.
    auto drift = [&] {
        return glm::length(glm::inverse(a->transform().rotation()) * (b->transform().position() - a->transform().position()) -
                           offset);
    };
    Run(0.1);
    b->GetComponent<Rigidbody>()->SetVelocity({0, 0, 8});  // tries to tear it off
    float worstInFlight = 0;
    // Ends when a has fallen from 4 to 1.5, so the worst drift is measured before the landing,
    // which is judged separately below.
    while (a->transform().position().y > 1.5f) {
        runner.RunFrame();
        worstInFlight = std::max(worstInFlight, drift());
    }
    EXPECT_LT(worstInFlight, 0.015f) << "the weld keeps the distance and direction while they fly";
    EXPECT_GT(glm::length(a->GetComponent<Rigidbody>()->angularVelocity()), 1.0f) << "the pair turns as one";
    Run(3.0);
    EXPECT_LT(drift(), 0.005f) << "and after landing";
    EXPECT_LT(a->transform().position().y, 1.0f);
    EXPECT_TRUE(b->GetComponent<FixedJoint>()->holding());
}

TEST_F(PhysicsTest, UnconnectedFixedJointPinsTheBodyWhereItStands) {
    SceneObject* a = Box("a", {3, 4, 0});
    // With no connected body set, the joint holds the box to the world itself.
    FixedJoint* joint = a->AddComponent<FixedJoint>();
    Run(1.0);
    EXPECT_NEAR(a->transform().position().y, 4.0f, 0.01f);
    EXPECT_EQ(joint->connectedBody(), nullptr);
    // Removing the joint lets it fall.
    Destroy(joint);
    Run(0.5);
    // A free fall of 25 steps would reach about 2.72; the limit of 3 leaves room for the joint to
    // go only at the end of the first frame.
    EXPECT_LT(a->transform().position().y, 3.0f);
}

TEST_F(PhysicsTest, JointStopsHoldingWhenItsBodyIsDestroyed) {
    world.SetGravity({0, 0, 0});
    SceneObject* a = Box("a", {0, 0, 0});
    SceneObject* b = Box("b", {2, 0, 0});
    FixedJoint* j = b->AddComponent<FixedJoint>();
    j->SetConnectedBody(a->GetComponent<Rigidbody>());
    Run(0.1);
    EXPECT_TRUE(j->holding());
    Destroy(a);
    Run(0.1);
    EXPECT_FALSE(j->holding());
    b->GetComponent<Rigidbody>()->SetVelocity({0, 1, 0});
    Run(0.5);
    // 1 m/s for 0.5 s gives 0.5 m only if nothing holds b. A joint that never had a connected body
    // pins its owner, as the test above shows; one whose body has gone must not start to do so.
    EXPECT_NEAR(b->transform().position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, DisabledOrDeactivatedBodiesLeaveTheWorld) {
    SceneObject* box = Box("box", {0, 5, 0});
    Rigidbody* rb = box->GetComponent<Rigidbody>();
    Run(0.1);
    EXPECT_EQ(world.bodyCount(), 1);
    EXPECT_TRUE(rb->inWorld());
    box->SetActive(false);
    // Checked with no frame in between: deactivating takes the body out within the call. The
    // checks on coming back, below, first run some frames.
    EXPECT_EQ(world.bodyCount(), 0);
    const float y = box->transform().position().y;
    Run(0.5);
    EXPECT_EQ(box->transform().position().y, y);
    box->SetActive(true);
    Run(0.5);
    // It falls again from the height where it stopped: 25 steps from rest give about 1.28 m, well
    // over the 0.5 asked for.
    EXPECT_LT(box->transform().position().y, y - 0.5f);
    rb->SetSimulated(false);
    EXPECT_FALSE(rb->inWorld());
    EXPECT_EQ(world.colliderCount(), 0) << "its colliders went with it";
    rb->SetSimulated(true);
    Run(0.05);
    EXPECT_TRUE(rb->inWorld());
    EXPECT_EQ(world.colliderCount(), 1);
}

TEST_F(PhysicsTest, ColliderGainsAndLosesABodyAddedOrRemovedAtRunTime) {
    Ground();
    // The last argument leaves out the Rigidbody, so the box begins as a collider alone.
    SceneObject* box = Box("box", {0, 3, 0}, glm::vec3(1), false);
    Run(0.5);
    EXPECT_EQ(box->transform().position().y, 3.0f) << "static without a body";
    Rigidbody* rb = box->AddComponent<Rigidbody>();
    Run(1.5);
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.05f);
    Destroy(rb);
    // Destroying a component takes effect at the end of the frame, so frames must run before the
    // counts are read.
    Run(0.1);
    EXPECT_EQ(world.bodyCount(), 0);
    EXPECT_EQ(world.colliderCount(), 2) << "the box stays as a static collider";
}

// Runs one fixed scene in an engine of its own and returns the hash of the final state. The
// engine, and the world with it, ends on return, so the second call starts with nothing left from
// the first.
uint64_t RunScene() {
    Engine engine;
    HeadlessRunner runner(engine);
    PhysicsWorld& world = PhysicsWorld::Ensure(engine);
    SceneObject* ground = CreateObject("ground");
    ground->AddComponent<BoxCollider>()->size = {40, 1, 40};
    ground->transform().SetPosition({0, -0.5f, 0});
    for (int i = 0; i < 12; ++i) {
        SceneObject* o = CreateObject("body" + std::to_string(i));
        // Offsets and tilts depend on the index alone, with no random numbers. Body 5, for
        // example, is a box at (0.6, 6.5, 0.1) turned by 50 and 35 degrees. The uneven stack makes
        // the bodies hit one another, so contacts are part of what must repeat.
        o->transform().SetPosition({0.3f * static_cast<float>(i % 3), 1.0f + 1.1f * static_cast<float>(i), 0.1f * static_cast<float>(i % 2)});
        o->transform().SetEulerAngles({10.0f * static_cast<float>(i), 7.0f * static_cast<float>(i), 0});
        if (i % 2)
            o->AddComponent<BoxCollider>()->size = {0.8f, 0.5f, 0.6f};
        else
            o->AddComponent<CapsuleCollider>()->radius = 0.3f;
        o->AddComponent<Rigidbody>()->SetAngularVelocity({0.1f * static_cast<float>(i), 0, 1});
    }
    runner.RunFrames(300);
    return world.StateHash();
}

TEST(PhysicsDeterminism, SameInputsGiveTheSameStateHashOnTwoRuns) {
    const uint64_t first = RunScene();
    const uint64_t second = RunScene();
    EXPECT_EQ(first, second);
    // Two runs that both returned 0 would also be equal, so a hash that was never filled in must
    // not pass.
    EXPECT_NE(first, 0u);
}

TEST(PhysicsLifetime, EachEngineGetsAFreshWorldThatDiesWithIt) {
    {
        Engine engine;
        EXPECT_EQ(PhysicsWorld::Find(), nullptr) << "an engine alone has no world";
        PhysicsWorld& w = PhysicsWorld::Ensure(engine);
        // Asking again returns the same world and does not replace it, so set-up code may call
        // Ensure more than once.
        EXPECT_EQ(&w, &PhysicsWorld::Ensure(engine));
        EXPECT_EQ(&w, &PhysicsWorld::Current());
        CreateObject("box")->AddComponent<BoxCollider>();
        w.SyncTransforms();
        EXPECT_EQ(w.colliderCount(), 1);
    }
    // The world has gone with its engine, and Find must report that instead of handing out a
    // pointer to the dead one.
    EXPECT_EQ(PhysicsWorld::Find(), nullptr);
    Engine engine;
    EXPECT_EQ(PhysicsWorld::Find(), nullptr);
    EXPECT_EQ(PhysicsWorld::Ensure(engine).colliderCount(), 0);
}

// Asking for the world, or enabling a collider or body, before the set-up
// made one stops with a line that says so; nothing makes a world on the side.
TEST(PhysicsLifetimeDeathTest, NoWorldIsMadeOnTheSide) {
    // In this style googletest starts the test program afresh for each death check instead of only
    // forking, which suits a process that may have threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Matched as a pattern against what the dying process writes to stderr, so a crash for another
    // reason does not pass.
    const char* kWhy = "no physics world";
    EXPECT_DEATH(
        {
            Engine engine;
            PhysicsWorld::Current();
        },
        kWhy);
    EXPECT_DEATH(
        {
            Engine engine;
            CreateObject("box")->AddComponent<BoxCollider>();
        },
        kWhy);
    EXPECT_DEATH(
        {
            Engine engine;
            CreateObject("body")->AddComponent<Rigidbody>();
        },
        kWhy);
}

// A level may hold more pieces than the broadphase first makes room for
// (1024); it then moves everything to a bigger one. A ball resting on the
// ground stays in touch through the move (no exit and enter again), and the
// pieces added past the room collide and answer queries like the rest.
TEST_F(PhysicsTest, ALevelOfMorePiecesThanTheBroadphaseFirstHoldsStillCollides) {
    Ground();
    SceneObject* ball = Ball("ball", {0, 0.5f, 0});
    auto* probe = ball->AddComponent<Probe>();
    Run(1.0);
    // Asserted first: without one contact already made, the later counts could not show that it
    // lasted through the move.
    ASSERT_EQ(probe->Count("collision enter ground"), 1);

    constexpr int kPosts = 1100;
    glm::vec3 last{0};
    for (int i = 0; i < kPosts; ++i) {
        // Rows of 50, 2 m apart, starting at z = 30, well away from the ball at the origin. The
        // last post, 1099, stands at (48, 0.25, 72), and the variable keeps that place for the
        // checks below.
        last = {static_cast<float>(i % 50) * 2.0f - 50.0f, 0.25f, 30.0f + static_cast<float>(i / 50) * 2.0f};
        Box("post" + std::to_string(i), last, glm::vec3(0.5f), false);
    }
    SceneObject* late = Ball("late", last + glm::vec3(0, 2, 0));
    Run(2.0);

    EXPECT_EQ(probe->Count("collision exit ground"), 0);
    EXPECT_EQ(probe->Count("collision enter ground"), 1);
    EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.02f);
    EXPECT_NEAR(late->transform().position().y, last.y + 0.25f + 0.5f, 0.03f) << "rests on the last post";
    RaycastHit hit;
    // The ray starts at y = 5.25 straight above the last post and meets the ball resting on it
    // first, so the answer is the ball and not the post.
    ASSERT_TRUE(world.Raycast(last + glm::vec3(0, 5, 0), {0, -1, 0}, 10, hit));
    EXPECT_EQ(hit.collider->object().name(), "late");
    const std::string lastPost = "post" + std::to_string(kPosts - 1);
    // The sphere covers heights 0.10 to 0.20, inside the post, which spans 0 to 0.5. It touches
    // neither the ground nor the ball on top, so exactly one collider must come back.
    const std::vector<Collider*> near = world.OverlapSphere(last - glm::vec3(0, 0.1f, 0), 0.05f);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0]->object().name(), lastPost);
}

}  // namespace
}  // namespace rf::testing_physics
