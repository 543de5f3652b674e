// Trigger and collision callbacks: what fires, once, in which order, with
// what data, to which components; the layer matrix; and callbacks that
// disable or destroy what they touch.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/platform/physics/physics_fixture.h"

namespace rf::testing_physics {
namespace {

// The ball touches the pad while its centre is between x = -0.75 and 0.75 (half the pad, 0.5, plus
// the radius, 0.25). At 5 m/s that is 0.3 s, about 15 physics steps, so asking for five stays
// leaves a wide margin. After 1.6 s it should be near x = 5, well past the pad.
TEST_F(PhysicsTest, TriggerEnterAndExitFireOnceEachForOnePassThroughIt) {
    world.SetGravity({0, 0, 0});
    SceneObject* pad = Box("pad", {0, 0, 0}, {1, 2, 2}, false);
    pad->GetComponent<BoxCollider>()->SetTrigger(true);
    Probe* padProbe = pad->AddComponent<Probe>();
    SceneObject* ball = Ball("ball", {-3, 0, 0}, 0.25f);
    Probe* ballProbe = ball->AddComponent<Probe>();
    Rigidbody* rb = ball->GetComponent<Rigidbody>();
    rb->SetVelocity({5, 0, 0});
    Run(1.6);
    EXPECT_GT(ball->transform().position().x, 4.0f) << "a trigger does not stop what passes";
    EXPECT_NEAR(rb->velocity().x, 5.0f, 1e-4f);
    // Both sides get the same checks, each probe paired with the name of the opposite object,
    // because a probe records whom it met and not its own name.
    for (auto [probe, other] : {std::pair{padProbe, "ball"}, std::pair{ballProbe, "pad"}}) {
        const std::string o = other;
        EXPECT_EQ(probe->Count("trigger enter " + o), 1);
        EXPECT_EQ(probe->Count("trigger exit " + o), 1);
        EXPECT_GE(probe->Count("trigger stay " + o), 5);
        EXPECT_EQ(probe->CountPrefix("collision"), 0);
        ASSERT_FALSE(probe->calls.empty());
        // First and last entries pin the order: no stay may come before the enter or after the
        // exit.
        EXPECT_EQ(probe->calls.front(), "trigger enter " + o);
        EXPECT_EQ(probe->calls.back(), "trigger exit " + o);
    }
}

// The ball drops 1.5 m, lands after about 0.55 s and then lies still for the rest of the run. That
// leaves dozens of steps for the stay count, and a bounce would show up as a second recorded
// enter.
TEST_F(PhysicsTest, CollisionCarriesTheOtherColliderItsBodyLayerContactsAndRelativeVelocity) {
    SceneObject* ground = Ground(0, 3);
    Probe* groundProbe = ground->AddComponent<Probe>();
    SceneObject* ball = Ball("ball", {0, 2, 0}, 0.5f, true, 9);
    Probe* ballProbe = ball->AddComponent<Probe>();
    Run(1.5);
    ASSERT_EQ(ballProbe->collisions.size(), 1u);
    ASSERT_EQ(groundProbe->collisions.size(), 1u);
    // Relative velocity is the other side's velocity minus one's own. The ground stands still and
    // the ball moves at -5.4, so the ball sees 0 - (-5.4) = +5.4, while the ground sees -5.4.
    const Collision& seenByBall = ballProbe->collisions[0];
    EXPECT_EQ(seenByBall.collider, ground->GetComponent<Collider>());
    EXPECT_EQ(seenByBall.rigidbody, nullptr) << "the ground is static";
    EXPECT_EQ(seenByBall.layer, 3);
    // It hit at about sqrt(2 g 1.5) m/s; the ground comes up at it.
    EXPECT_NEAR(seenByBall.relativeVelocity.y, 5.4f, 0.3f);
    ASSERT_FALSE(seenByBall.contacts.empty());
    for (const ContactPoint& cp : seenByBall.contacts) {
        EXPECT_NEAR(cp.normal.y, 1.0f, 1e-3f) << "from the ground toward the ball";
        EXPECT_NEAR(cp.point.y, 0.0f, 0.1f);
        EXPECT_LT(cp.separation, 0.03f);
    }
    // The ground's copy of the same hit is mirrored: it names the ball's body and layer, and both
    // the normal and the relative velocity change sign.
    const Collision& seenByGround = groundProbe->collisions[0];
    EXPECT_EQ(seenByGround.rigidbody, ball->GetComponent<Rigidbody>());
    EXPECT_EQ(seenByGround.layer, 9);
    EXPECT_NEAR(seenByGround.relativeVelocity.y, -5.4f, 0.3f);
    ASSERT_FALSE(seenByGround.contacts.empty());
    EXPECT_NEAR(seenByGround.contacts[0].normal.y, -1.0f, 1e-3f);
    EXPECT_GT(ballProbe->Count("collision stay ground"), 10);
    EXPECT_EQ(ballProbe->Count("collision exit ground"), 0);
    // Lifted off the ground: one exit on each side.
    ball->transform().SetPosition({0, 5, 0});
    // Kept short on purpose: in 0.1 s the ball falls only about 5 cm from y = 5, so it can't land
    // again and add a second enter.
    Run(0.1);
    EXPECT_EQ(ballProbe->Count("collision exit ground"), 1);
    EXPECT_EQ(groundProbe->Count("collision exit ball"), 1);
}

// One setting of the layer pair and the height that follows from it: resting on the ground, or
// still in free fall.
struct MatrixCase {
    bool collide;
    float expectedY;  // where the box ends up
};

class LayerMatrixTest : public PhysicsTest, public ::testing::WithParamInterface<MatrixCase> {};

TEST_P(LayerMatrixTest, TheCollisionMatrixStopsAPair) {
    // Written as (4, 7) and read back as (7, 4), since the matrix is symmetric. The pair (4, 4)
    // has to keep its default and still collide.
    world.SetLayerCollision(4, 7, GetParam().collide);
    EXPECT_EQ(world.GetLayerCollision(7, 4), GetParam().collide);
    EXPECT_TRUE(world.GetLayerCollision(4, 4));
    Ground(0, 4);
    SceneObject* box = Box("box", {0, 2, 0}, glm::vec3(1), true, 7);
    Probe* probe = box->AddComponent<Probe>();
    Run(1.5);
    EXPECT_NEAR(box->transform().position().y, GetParam().expectedY, 0.05f);
    EXPECT_EQ(probe->CountPrefix("collision enter") > 0, GetParam().collide);
}

// Resting height is half the 1 m box. The falling height follows the stepped integration, which
// updates velocity before position: after n steps the drop is g·dt²·n(n+1)/2. With 75 steps of
// 0.02 s that is 11.18 m, so y = -9.18. The textbook ½gt² gives 11.04 m, and the 0.14 m between
// them exceeds the 0.05 tolerance.
INSTANTIATE_TEST_SUITE_P(PhysicsLayerMatrix, LayerMatrixTest,
                         ::testing::Values(MatrixCase{true, 0.5f}, MatrixCase{false, 2 - 9.81f * 0.02f * 0.02f * 75 * 76 / 2}));

TEST_F(PhysicsTest, MatrixAndLayerChangesApplyToBodiesAlreadyTouching) {
    Ground(0, 4);
    SceneObject* box = Box("box", {0, 1, 0}, glm::vec3(1), true, 7);
    Run(1.0);
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.05f);
    // The box is at rest when the pair is switched off, and nothing else disturbs it, so the
    // change itself has to set it falling. Half a second of fall takes it from 0.5 to about -0.8.
    world.SetLayerCollision(4, 7, false);
    Run(0.5);
    EXPECT_LT(box->transform().position().y, -0.2f) << "it drops through once the layers stop colliding";
    world.SetLayerCollision(4, 7, true);
    // By now the box is sunk into the slab, which spans y = -1 to 0. Lifting it out before the
    // next step lets it land from above instead of starting inside a solid that collides again.
    box->transform().SetPosition({0, 1, 0});
    Run(1.0);
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.05f);
    // Layer 8 still collides with layer 4 until the next line, so both changes have to be in place
    // before the world steps again.
    box->SetLayer(8);
    world.SetLayerCollision(4, 8, false);
    Run(0.5);
    EXPECT_LT(box->transform().position().y, -0.2f) << "moving the object to another layer counts too";
}

// The body's object has no collider of its own, so its probe hears of the hit only through the
// child. Parent and child each get exactly one enter for the one contact.
TEST_F(PhysicsTest, CallbacksReachTheBodysObjectOnceWhenTheColliderSitsOnAChild) {
    Ground();
    SceneObject* body = CreateObject("body");
    body->transform().SetPosition({0, 2, 0});
    // Here the body exists before any collider does, the reverse of the order in the fixture's
    // builders. The child's collider must still find the body above it, which attachedRigidbody
    // confirms at the end.
    body->AddComponent<Rigidbody>();
    Probe* bodyProbe = body->AddComponent<Probe>();
    SceneObject* part = CreateObject("part", &body->transform());
    part->transform().SetLocalPosition({0, -0.5f, 0});
    part->AddComponent<SphereCollider>()->radius = 0.3f;
    Probe* partProbe = part->AddComponent<Probe>();
    Run(1.5);
    EXPECT_EQ(bodyProbe->Count("collision enter ground"), 1);
    EXPECT_EQ(partProbe->Count("collision enter ground"), 1);
    EXPECT_NEAR(part->transform().position().y, 0.3f, 0.03f) << "the child collider is what touched";
    EXPECT_EQ(part->GetComponent<Collider>()->attachedRigidbody(), body->GetComponent<Rigidbody>());
}

// With the foot (half height 0.2) on the ground, the body is at y = 1.2 and the ghost's centre at
// -0.4, wholly inside the slab. Had the ghost taken its body's layer, it would land first and hold
// the foot up at about 0.9.
TEST_F(PhysicsTest, CompoundBodyReportsWhichChildTouchedAndKeepsEachChildsLayer) {
    world.SetLayerCollision(0, 12, false);
    Ground();
    SceneObject* body = CreateObject("body");
    body->transform().SetPosition({0, 2, 0});
    body->AddComponent<Rigidbody>();
    SceneObject* foot = CreateObject("foot", &body->transform());
    foot->transform().SetLocalPosition({0, -1, 0});
    foot->AddComponent<BoxCollider>()->size = glm::vec3(0.4f);
    SceneObject* ghost = CreateObject("ghost", &body->transform());
    ghost->SetLayer(12);
    ghost->transform().SetLocalPosition({0, -1.6f, 0});  // below the foot, on a layer the ground ignores
    ghost->AddComponent<SphereCollider>()->radius = 0.3f;
    Probe* probe = body->AddComponent<Probe>();
    Run(2.0);
    // Two child colliders belong to the body but only one may touch, so a single enter is
    // expected, and its contact names the foot as this side's collider.
    ASSERT_EQ(probe->collisions.size(), 1u);
    ASSERT_FALSE(probe->collisions[0].contacts.empty());
    EXPECT_EQ(probe->collisions[0].contacts[0].thisCollider, foot->GetComponent<Collider>());
    EXPECT_NEAR(foot->transform().position().y, 0.2f, 0.05f) << "the foot stands on the ground, the ghost sinks into it";
}

TEST_F(PhysicsTest, TriggerRidingOnABodyReportsWithoutPushing) {
    world.SetGravity({0, 0, 0});
    SceneObject* post = Box("post", {0, 0, 0}, glm::vec3(1), false);
    SceneObject* ball = Ball("ball", {-4, 1.2f, 0}, 0.2f);
    SphereCollider* sense = ball->AddComponent<SphereCollider>();
    sense->radius = 1.0f;
    sense->SetTrigger(true);
    Probe* probe = ball->AddComponent<Probe>();
    Rigidbody* rb = ball->GetComponent<Rigidbody>();
    rb->SetVelocity({4, 0, 0});
    Run(2.0);
    EXPECT_EQ(probe->Count("trigger enter post"), 1);
    EXPECT_EQ(probe->Count("trigger exit post"), 1);
    EXPECT_EQ(probe->CountPrefix("collision"), 0);
    EXPECT_NEAR(rb->velocity().x, 4.0f, 1e-4f);
    EXPECT_NEAR(ball->transform().position().y, 1.2f, 1e-4f);
    (void)post;
}

// The zone and both boxes overlap from the start. The box without a Rigidbody must stay
// unreported, while a kinematic body is enough to make a pair count.
TEST_F(PhysicsTest, TriggersNeedABodyOnOneSide) {
    SceneObject* zone = Box("zone", {0, 0, 0}, glm::vec3(2), false);
    zone->GetComponent<Collider>()->SetTrigger(true);
    Probe* probe = zone->AddComponent<Probe>();
    Box("static", {0.5f, 0, 0}, glm::vec3(1), false);
    SceneObject* kin = Box("kinematic", {-0.5f, 0, 0});
    kin->GetComponent<Rigidbody>()->SetKinematic(true);
    Run(0.2);
    EXPECT_EQ(probe->Count("trigger enter kinematic"), 1);
    EXPECT_EQ(probe->Count("trigger enter static"), 0);
}

TEST_F(PhysicsTest, TurningATriggerSolidMakesItCatchWhatFallsOnIt) {
    SceneObject* pad = Box("pad", {0, 0, 0}, {4, 1, 4}, false);
    Collider* c = pad->GetComponent<Collider>();
    c->SetTrigger(true);
    Probe* probe = pad->AddComponent<Probe>();
    SceneObject* first = Ball("first", {0, 2, 0});
    Run(1.5);
    EXPECT_LT(first->transform().position().y, -3.0f) << "fell through the trigger";
    EXPECT_EQ(probe->Count("trigger enter first"), 1);
    // The first ball is some 9 m below the pad by now, so nothing overlaps it when it turns solid.
    // The second then rests at 0.5 + 0.5 = 1.0.
    c->SetTrigger(false);
    SceneObject* second = Ball("second", {0, 2, 0});
    Run(1.5);
    EXPECT_NEAR(second->transform().position().y, 1.0f, 0.05f);
    EXPECT_EQ(probe->Count("collision enter second"), 1);
}

// Turns off a collider the moment it is touched.
struct Switcher : SceneComponent {
    // Held weakly, so the callback can tell whether the collider still exists before it touches
    // it.
    Weak<Collider> target;
    int enters = 0;
    void OnCollisionEnter(const Collision&) override {
        ++enters;
        if (Collider* c = target.Get()) c->SetEnabled(false);
    }
};

TEST_F(PhysicsTest, AColliderDisabledDuringDeliveryGetsNoFurtherCallsAndNoExit) {
    SceneObject* ground = Ground();  // registered first: its side is called first
    Switcher* switcher = ground->AddComponent<Switcher>();
    switcher->target = ground->GetComponent<Collider>();
    // Has to be added after the Switcher. Components are called in the order they were added, so a
    // probe placed earlier would record the enter before the collider is switched off.
    Probe* groundProbe = ground->AddComponent<Probe>();
    SceneObject* ball = Ball("ball", {0, 2, 0});
    Probe* ballProbe = ball->AddComponent<Probe>();
    Run(2.0);
    EXPECT_EQ(switcher->enters, 1);
    EXPECT_TRUE(groundProbe->calls.empty()) << "the rest of the ground's components were skipped";
    EXPECT_TRUE(ballProbe->calls.empty()) << "and the ball's side too";
    EXPECT_LT(ball->transform().position().y, -1.0f) << "the ground is gone";
}

// Destroys the object that enters it.
struct Eater : SceneComponent {
    int eaten = 0;
    void OnTriggerEnter(Collider& other) override {
        ++eaten;
        // Destruction waits until the end of the frame, so the other components on this object can
        // still be told of the same enter.
        Destroy(&other.object());
    }
};

// Starting a metre apart at 6 m/s, the balls reach the mouth after about 0.30, 0.47 and 0.63 s, so
// each is eaten in a frame of its own.
TEST_F(PhysicsTest, DestroyingWhatEntersATriggerIsSafeAndEndsItsCalls) {
    world.SetGravity({0, 0, 0});
    SceneObject* mouth = Box("mouth", {0, 0, 0}, glm::vec3(2), false);
    mouth->GetComponent<Collider>()->SetTrigger(true);
    Eater* eater = mouth->AddComponent<Eater>();
    // Comes after the Eater, yet it still records the enter: destroying the visitor does not cut
    // delivery short the way disabling a collider does.
    Probe* mouthProbe = mouth->AddComponent<Probe>();
    std::vector<Weak<SceneObject>> balls;
    for (int i = 0; i < 3; ++i) {
        SceneObject* b = Ball("ball" + std::to_string(i), {-3.0f - static_cast<float>(i), 0, 0}, 0.2f);
        b->GetComponent<Rigidbody>()->SetVelocity({6, 0, 0});
        balls.emplace_back(b);
    }
    Run(2.0);
    EXPECT_EQ(eater->eaten, 3);
    for (auto& b : balls) EXPECT_FALSE(b) << "destroyed at the end of the frame";
    EXPECT_EQ(mouthProbe->Count("trigger enter ball0"), 1);
    // A stay needs a second step with the ball still there. Steps (50 a second) are rarer than
    // frames (60 a second), so the ball is gone before that step.
    EXPECT_EQ(mouthProbe->CountPrefix("trigger stay"), 0);
    EXPECT_EQ(mouthProbe->CountPrefix("trigger exit"), 0);
    // The mouth has no Rigidbody, so once the balls are gone no body may be left registered.
    EXPECT_EQ(world.bodyCount(), 0);
}

// Not built on the fixture, because the scene must be run twice from nothing. Each call of the
// lambda makes its own engine and drops it on return, so no state carries over to the second run.
TEST(PhysicsOrder, CallbacksArriveInTheSameOrderOnEveryRun) {
    auto run = [] {
        Engine engine;
        HeadlessRunner runner(engine);
        PhysicsWorld::Ensure(engine);
        SceneObject* ground = CreateObject("ground");
        ground->AddComponent<BoxCollider>()->size = {40, 1, 40};
        ground->transform().SetPosition({0, -0.5f, 0});
        Probe* probe = ground->AddComponent<Probe>();
        for (int i = 0; i < 6; ++i) {
            SceneObject* o = CreateObject("b" + std::to_string(i));
            // Centres 1.5 m apart with radius 0.5 keep the balls from touching each other. All of
            // them fall the same 0.5 m and land in the same step, so time can't decide the order
            // of the calls.
            o->transform().SetPosition({1.5f * static_cast<float>(i) - 4, 1.0f, 0});
            o->AddComponent<SphereCollider>()->radius = 0.5f;
            o->AddComponent<Rigidbody>();
        }
        runner.RunFrames(30);
        std::vector<std::string> enters;
        for (const auto& c : probe->calls)
            if (c.rfind("collision enter", 0) == 0) enters.push_back(c);
        // These are copies of the strings, since the probe and its engine end with this scope.
        return enters;
    };
    const auto first = run();
    EXPECT_EQ(first.size(), 6u);
    EXPECT_EQ(first, run());
    // Sorting text matches the creation order only while the numbers have one digit: "b10" would
    // come before "b2".
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end())) << "registration order: b0 first";
}

}  // namespace
}  // namespace rf::testing_physics
