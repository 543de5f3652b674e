// The ragdoll puppet: the humanoid build, its modes, holding the animated
// pose, going limp when dead, and the centre of mass of a kicked, spinning
// ragdoll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "platform/puppet/humanoid.h"
#include "platform/puppet/humanoid_puppet.h"
#include "tests/platform/physics/physics_fixture.h"

namespace rf::testing_physics {
namespace {

class PuppetTest : public PhysicsTest {
protected:
    RagdollPuppet* Build(glm::vec3 at, HumanoidPuppetOptions options = {}) {
        root = CreateObject("rider");
        root->transform().SetPosition(at);
        return BuildHumanoidPuppet(*root, options);
    }
    // Arms out and one leg tucked: a flying pose, so the springs have work to do.
    void FlyingPose() {
        FindBone("UpperArm.L")->transform().SetLocalEulerAngles({-60, 0, 40});
        FindBone("UpperArm.R")->transform().SetLocalEulerAngles({-60, 0, -40});
        FindBone("UpperLeg.L")->transform().SetLocalEulerAngles({-80, 0, 0});
        FindBone("LowerLeg.L")->transform().SetLocalEulerAngles({90, 0, 0});
    }
    SceneObject* FindBone(const std::string& name) {
        std::function<SceneObject*(Transform&)> find = [&](Transform& t) -> SceneObject* {
            if (t.object().name() == name) return &t.object();
            for (Transform* c : t.children())
                if (SceneObject* o = find(*c)) return o;
            return nullptr;
        };
        return find(*root->transform().Find("Character"));
    }
    Rigidbody* Muscle(RagdollPuppet* p, const std::string& name) {
        for (auto& m : p->muscles)
            if (m.name == name) return m.rigidbody.Get();
        return nullptr;
    }
    // Largest distance between a muscle's joint and where its parent holds it.
    float WorstJointGap(RagdollPuppet* p) {
        float worst = 0;
        for (auto& m : p->muscles) {
            if (m.parent < 0) continue;
            Rigidbody* child = m.rigidbody.Get();
            Rigidbody* parent = p->muscles[static_cast<size_t>(m.parent)].rigidbody.Get();
            const glm::vec3 held = parent->transform().TransformPoint(m.jointAnchor);
            worst = std::max(worst, glm::distance(held, child->transform().position()));
        }
        return worst;
    }
    static float Degrees(glm::vec3 a, glm::vec3 b) {
        return glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f)));
    }

    SceneObject* root = nullptr;
};

TEST_F(PuppetTest, HumanoidBuildHasElevenMusclesPelvisFirstHeadLast) {
    HumanoidPuppetOptions options;
    options.totalMass = 80;
    options.muscleLayer = 9;
    RagdollPuppet* p = Build({0, 0, 0}, options);
    ASSERT_EQ(p->muscles.size(), 11u);
    EXPECT_EQ(p->muscles.front().name, "Pelvis");
    EXPECT_EQ(p->muscles.back().name, "Head");
    EXPECT_EQ(p->baseRigidbody(), p->muscles.front().rigidbody.Get());
    float mass = 0;
    for (size_t i = 0; i < p->muscles.size(); ++i) {
        const auto& m = p->muscles[i];
        Rigidbody* rb = m.rigidbody.Get();
        ASSERT_NE(rb, nullptr);
        mass += rb->mass();
        EXPECT_EQ(rb->object().layer(), 9);
        EXPECT_NE(rb->object().GetComponent<CapsuleCollider>(), nullptr);
        EXPECT_EQ(rb->transform().parent(), &p->transform()) << "muscles hang under the puppet's object";
        ASSERT_TRUE(m.target);
        EXPECT_EQ(m.target->name(), m.name);
        EXPECT_LT(m.parent, static_cast<int>(i)) << "a parent comes before its child";
        EXPECT_NEAR(glm::distance(rb->transform().position(), m.target->transform().position()), 0, 1e-5f);
    }
    EXPECT_NEAR(mass, 80, 1e-3f);
    // The character's bones nest as the skeleton says, pelvis first.
    Transform* character = root->transform().Find("Character");
    ASSERT_NE(character, nullptr);
    ASSERT_EQ(character->childCount(), 1);
    EXPECT_EQ(character->GetChild(0)->object().name(), "Pelvis");
    EXPECT_NEAR(character->GetChild(0)->position().y, kHumanoidPelvisHeight, 1e-5f);
    EXPECT_EQ(FindBone("Head")->transform().parent()->object().name(), "Spine");
    ASSERT_EQ(p->behaviours.size(), 1u);
    EXPECT_NE(dynamic_cast<BehaviourPuppet*>(p->behaviours[0].Get()), nullptr);
}

TEST_F(PuppetTest, DisabledMusclesLeaveTheWorldAndFollowTheAnimation) {
    RagdollPuppet* p = Build({0, 2, 0});
    Run(0.1);
    EXPECT_EQ(world.bodyCount(), 11);
    p->SetMode(RagdollPuppet::Mode::Disabled);
    EXPECT_EQ(world.bodyCount(), 0);
    // The animation turns the left upper arm forward and the character walks on.
    FindBone("UpperArm.L")->transform().SetLocalEulerAngles({-90, 0, 0});
    root->transform().Translate({5, 0, 0});
    Run(0.5);
    EXPECT_EQ(world.bodyCount(), 0);
    for (auto& m : p->muscles) {
        EXPECT_NEAR(glm::distance(m.rigidbody->transform().position(), m.target->transform().position()), 0, 1e-4f)
            << m.name;
        EXPECT_NEAR(std::abs(glm::dot(m.rigidbody->transform().rotation(), m.target->transform().rotation())), 1, 1e-5f);
    }
    // Back to Active: the ragdoll starts where the character stands, at rest.
    p->SetMode(RagdollPuppet::Mode::Active);
    world.SyncTransforms();
    EXPECT_EQ(world.bodyCount(), 11);
    EXPECT_NEAR(p->baseRigidbody()->position().x, 5, 1e-4f);
    EXPECT_EQ(p->baseRigidbody()->velocity(), glm::vec3(0));
}

TEST_F(PuppetTest, KinematicMusclesArePlacedOnThePose) {
    RagdollPuppet* p = Build({0, 1, 0});
    p->SetMode(RagdollPuppet::Mode::Kinematic);
    Run(0.1);
    for (auto& m : p->muscles) EXPECT_TRUE(m.rigidbody->isKinematic());
    FindBone("Spine")->transform().SetLocalEulerAngles({30, 0, 0});
    Run(1.0);
    for (auto& m : p->muscles)
        EXPECT_NEAR(glm::distance(m.rigidbody->position(), m.target->transform().position()), 0, 1e-4f) << m.name;
    p->SetMode(RagdollPuppet::Mode::Active);
    for (auto& m : p->muscles) EXPECT_FALSE(m.rigidbody->isKinematic());
    // Through Disabled back to Active: dynamic again, whatever came before.
    p->SetMode(RagdollPuppet::Mode::Kinematic);
    p->SetMode(RagdollPuppet::Mode::Disabled);
    p->SetMode(RagdollPuppet::Mode::Active);
    for (auto& m : p->muscles) EXPECT_FALSE(m.rigidbody->isKinematic()) << m.name;
    // A base the game made kinematic while the puppet was disabled stays kinematic.
    p->SetMode(RagdollPuppet::Mode::Disabled);
    p->baseRigidbody()->SetKinematic(true);
    p->SetMode(RagdollPuppet::Mode::Active);
    EXPECT_TRUE(p->baseRigidbody()->isKinematic());
    EXPECT_FALSE(p->muscles[1].rigidbody->isKinematic());
}

TEST_F(PuppetTest, ActivePuppetHoldsItsAnimatedPoseAndGoesLimpWhenDead) {
    RagdollPuppet* p = Build({0, 3, 0});
    p->baseRigidbody()->SetKinematic(true);  // hung up by the pelvis
    FindBone("UpperArm.L")->transform().SetLocalEulerAngles({-90, 0, 0});  // the arm straight forward
    Rigidbody* arm = Muscle(p, "UpperArm.L");
    auto armDirection = [&] { return arm->transform().rotation() * glm::vec3(0, -1, 0); };
    Run(2.0);
    EXPECT_LT(Degrees(armDirection(), {0, 0, 1}), 35.0f) << "the muscles hold the arm up against gravity";
    EXPECT_LT(WorstJointGap(p), 0.02f);
    p->blendTime = 0.3f;
    p->SetState(RagdollPuppet::State::Dead);
    Run(0.15);
    EXPECT_GT(p->currentWeight(), 0.0f) << "fading over the blend time";
    EXPECT_LT(p->currentWeight(), 1.0f);
    Run(2.0);
    EXPECT_EQ(p->currentWeight(), 0.0f);
    // Dead: the arm drops and swings about hanging straight down.
    float worst = 0, sum = 0;
    for (int i = 0; i < 60; ++i) {
        runner.RunFrame();
        const float off = Degrees(armDirection(), {0, -1, 0});
        worst = std::max(worst, off);
        sum += off;
    }
    EXPECT_LT(worst, 40.0f);
    EXPECT_LT(sum / 60, 25.0f);
    EXPECT_LT(WorstJointGap(p), 0.02f) << "held together by its joints alone";
    p->SetState(RagdollPuppet::State::Alive);
    Run(2.0);
    EXPECT_LT(Degrees(armDirection(), {0, 0, 1}), 35.0f) << "alive again";
}

// The knee bends one way only (0 to 140 degrees). A limp leg flung hard
// either way, tumbling without gravity, bends the allowed way and stops at
// straight the other way: limits hold however fast the joint comes at them.
TEST_F(PuppetTest, AKneeFlungEitherWayStaysWithinItsLimits) {
    world.SetGravity({0, 0, 0});
    // Two riders far apart, one knee flung each way.
    struct Leg {
        Rigidbody* thigh;
        Rigidbody* shin;
        float spin;  // radians per second about the knee's hinge
    };
    std::vector<Leg> legs;
    std::vector<RagdollPuppet*> puppets;
    for (float spin : {25.0f, -25.0f}) {
        RagdollPuppet* p = Build({spin > 0 ? 0.0f : 30.0f, 0, 0});
        puppets.push_back(p);
        legs.push_back({Muscle(p, "UpperLeg.L"), Muscle(p, "LowerLeg.L"), spin});
        ASSERT_TRUE(legs.back().thigh && legs.back().shin);
    }
    Run(0.1);
    for (RagdollPuppet* p : puppets) {
        p->blendTime = 0;
        p->SetState(RagdollPuppet::State::Dead);
    }
    Run(0.05);
    auto kneeAngle = [](const Leg& l) {
        const glm::vec3 a = l.thigh->transform().rotation() * glm::vec3(0, -1, 0);
        const glm::vec3 b = l.shin->transform().rotation() * glm::vec3(0, -1, 0);
        const glm::vec3 hinge = l.thigh->transform().rotation() * glm::vec3(1, 0, 0);
        return glm::degrees(std::atan2(glm::dot(glm::cross(a, b), hinge), glm::dot(a, b)));
    };
    for (const Leg& l : legs) l.shin->SetAngularVelocity(l.thigh->transform().rotation() * glm::vec3(l.spin, 0, 0));
    float lowest = 0, highest = 0;
    for (int frame = 0; frame < 60; ++frame) {
        runner.RunFrame();
        for (const Leg& l : legs) {
            lowest = std::min(lowest, kneeAngle(l));
            highest = std::max(highest, kneeAngle(l));
        }
    }
    // Whichever sign the bend has here: one side within a few degrees of
    // straight, the other reached and held near 140.
    const float forward = std::max(highest, -lowest), backward = std::min(highest, -lowest);
    EXPECT_GT(forward, 60.0f) << "the flung knee bends";
    EXPECT_LT(forward, 150.0f) << "and stops at its limit";
    EXPECT_LT(backward, 10.0f) << "it does not bend backwards";
}

TEST_F(PuppetTest, MusclesPullFromTheFirstPhysicsStep) {
    world.SetGravity({0, 0, 0});
    RagdollPuppet* p = Build({0, 0, 0});
    FindBone("UpperArm.L")->transform().SetLocalEulerAngles({-90, 0, 0});
    runner.RunFrames(2);  // the first fixed step of the puppet's life
    EXPECT_GT(glm::length(Muscle(p, "UpperArm.L")->angularVelocity()), 0.5f);
}

TEST_F(PuppetTest, PinnedPuppetStandsInItsPoseUntilItDies) {
    Ground();
    RagdollPuppet* p = Build({0, 0, 0});
    p->pinWeight = 1;
    Rigidbody* head = Muscle(p, "Head");
    Run(2.0);
    EXPECT_NEAR(glm::distance(head->position(), FindBone("Head")->transform().position()), 0, 0.1f);
    p->SetState(RagdollPuppet::State::Dead);
    Run(6.0);
    EXPECT_LT(head->position().y, 0.5f) << "it fell";
}

TEST_F(PuppetTest, DeadRagdollSettlesLimpOnTheGround) {
    Ground();
    RagdollPuppet* p = Build({0, 0.5f, 0});
    Run(0.1);
    for (auto& m : p->muscles) m.rigidbody->SetVelocity({1, 0, 0.5f});
    p->SetState(RagdollPuppet::State::Dead);
    Run(8.0);
    for (auto& m : p->muscles) {
        Rigidbody* rb = m.rigidbody.Get();
        EXPECT_LT(glm::length(rb->velocity()), 0.05f) << m.name << " came to rest";
        EXPECT_LT(rb->worldCenterOfMass().y, 0.4f) << m.name << " lies on the ground";
        EXPECT_GT(rb->worldCenterOfMass().y, 0.0f) << m.name << " not under it";
    }
    EXPECT_LT(WorstJointGap(p), 0.02f);
}

struct SpinCase {
    bool freezeBase;
    float spin;  // degrees per second the base is turned by
};

// Turns its object about its own Z axis every physics step, as the rider
// turns its base body.
struct Spinner : SceneComponent {
    float rate = 0;  // degrees per second
    void OnPhysicsStep() override { transform().Rotate({0, 0, -rate * Time::fixedDeltaTime()}); }
};

class PuppetSpinTest : public PuppetTest, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(PuppetSpinTest, MusclesGivenOneVelocityWithoutGravityKeepTheirCentreOfMassOnThatLine) {
    world.SetGravity({0, 0, 0});
    RagdollPuppet* p = Build({0, 0, 0});
    FlyingPose();
    Run(0.1);
    Rigidbody* base = p->baseRigidbody();
    if (GetParam().freezeBase) base->SetConstraints(FreezePositionZ | FreezeRotationX | FreezeRotationY);
    const glm::vec3 v(6, 4, 0);
    for (auto& m : p->muscles) m.rigidbody->SetVelocity(v);  // the kick
    base->object().AddComponent<Spinner>()->rate = GetParam().spin;
    const glm::vec3 start = p->centerOfMass();
    const glm::vec3 dir = glm::normalize(v);
    float worstOff = 0, worstGap = 0;
    for (int frame = 1; frame <= 120; ++frame) {
        runner.RunFrame();
        const glm::vec3 d = p->centerOfMass() - start;
        glm::vec3 off = d - dir * glm::dot(d, dir);
        if (GetParam().freezeBase) off.z = 0;
        worstOff = std::max(worstOff, glm::length(off));
        worstGap = std::max(worstGap, WorstJointGap(p));
    }
    EXPECT_LT(worstOff, 2e-3f) << "internal forces do not move the centre of mass off its line";
    const float travelled = glm::dot(p->centerOfMass() - start, dir);
    EXPECT_NEAR(travelled, glm::length(v) * 2.0f, 0.15f) << "and it moves on at the kick's speed";
    EXPECT_LT(worstGap, 0.03f) << "the ragdoll stays together";
    if (GetParam().spin > 0) {
        EXPECT_GT(std::abs(glm::degrees(base->angularVelocity().z)), 300.0f) << "and turns";
    }
}

INSTANTIATE_TEST_SUITE_P(PuppetSpins, PuppetSpinTest,
                         ::testing::Values(SpinCase{false, 0}, SpinCase{false, 1080}, SpinCase{true, 1080}));

// Degrees a body turned about world Z from one pose to the next.
float TwistAboutZ(const glm::quat& from, const glm::quat& to) {
    glm::quat d = to * glm::inverse(from);
    if (d.w < 0) d = -d;
    return glm::degrees(2.0f * std::atan2(d.z, d.w));
}

// Turns the whole puppet about its centre of mass every frame, as the rider
// turns its body by its spin.
struct WholeTurner : SceneComponent {
    Weak<RagdollPuppet> puppet;
    float rate = 0;  // degrees per second
    void OnFrame() override {
        if (RagdollPuppet* p = puppet.Get())
            p->TurnRigidly(glm::angleAxis(glm::radians(-rate * Time::deltaTime()), glm::vec3(0, 0, 1)),
                           p->centerOfMass());
    }
};

// Turned whole every frame, the ragdoll goes round at the turn's rate, every
// muscle with it, its joints together and its centre of mass on the kick's
// line; given a spin with AddSpin, it goes on turning by itself.
TEST_F(PuppetTest, TurnedWholeOrGivenASpinEveryMuscleGoesRound) {
    world.SetGravity({0, 0, 0});
    RagdollPuppet* p = Build({0, 0, 0});
    FlyingPose();
    Run(1.5);  // into the pose
    const glm::vec3 v(6, 4, 0);
    for (auto& m : p->muscles) m.rigidbody->SetVelocity(v);
    auto* turner = CreateObject("turner")->AddComponent<WholeTurner>();
    turner->puppet = p;
    turner->rate = 1080;

    std::vector<glm::quat> last;
    for (auto& m : p->muscles) last.push_back(m.rigidbody->transform().rotation());
    std::vector<float> turned(p->muscles.size(), 0.0f);
    auto follow = [&] {
        for (size_t i = 0; i < p->muscles.size(); ++i) {
            const glm::quat q = p->muscles[i].rigidbody->transform().rotation();
            turned[i] += TwistAboutZ(last[i], q);
            last[i] = q;
        }
    };
    const glm::vec3 start = p->centerOfMass();
    const glm::vec3 dir = glm::normalize(v);
    float worstOff = 0, worstGap = 0;
    for (int frame = 1; frame <= 120; ++frame) {  // two seconds: six turns
        runner.RunFrame();
        follow();
        const glm::vec3 d = p->centerOfMass() - start;
        worstOff = std::max(worstOff, glm::length(d - dir * glm::dot(d, dir)));
        worstGap = std::max(worstGap, WorstJointGap(p));
    }
    // The pose was held before the turning began; what is left is the
    // springs' give, and the arms of this pose sway by up to about 15 degrees
    // in it with no turn at all.
    for (size_t i = 0; i < p->muscles.size(); ++i)
        EXPECT_NEAR(turned[i], -2160.0f, 20.0f) << p->muscles[i].name;
    EXPECT_LT(worstOff, 2e-3f) << "turned about it, the centre of mass keeps to its line";
    EXPECT_NEAR(glm::dot(p->centerOfMass() - start, dir), glm::length(v) * 2.0f, 0.15f) << "at the kick's speed";
    EXPECT_LT(worstGap, 0.03f) << "the ragdoll stays together";

    // The turning stops, and the spin is handed to the ragdoll: every muscle
    // moves as a part of one body turning at that rate about the centre of mass.
    Destroy(&turner->object());
    runner.RunFrame();
    follow();
    std::fill(turned.begin(), turned.end(), 0.0f);
    const glm::vec3 centre = p->centerOfMass();
    std::vector<glm::vec3> before;
    for (auto& m : p->muscles) before.push_back(m.rigidbody->velocity());
    const glm::vec3 spin(0, 0, -glm::radians(720.0f));
    p->AddSpin(spin);
    for (size_t i = 0; i < p->muscles.size(); ++i) {
        Rigidbody* rb = p->muscles[i].rigidbody.Get();
        const glm::vec3 expected = before[i] + glm::cross(spin, rb->worldCenterOfMass() - centre);
        EXPECT_LT(glm::distance(rb->velocity(), expected), 1e-4f) << p->muscles[i].name;
    }
    worstGap = 0;
    for (int frame = 1; frame <= 60; ++frame) {  // a second
        runner.RunFrame();
        follow();
        worstGap = std::max(worstGap, WorstJointGap(p));
    }
    // By itself the body spreads as it spins (its springs are soft) and so
    // turns more slowly than 720 degrees a second, but every part goes most
    // of the way round; the spin pulls at the joints by a few centimetres.
    for (size_t i = 0; i < p->muscles.size(); ++i) EXPECT_LT(turned[i], -300.0f) << p->muscles[i].name;
    EXPECT_LT(glm::distance(p->centerOfMass(), centre + v), 0.05f) << "a spin moves no centre of mass";
    EXPECT_LT(worstGap, 0.08f) << "and the ragdoll stays together";
}

TEST_F(PuppetTest, FirstBehaviourActivatesThePuppetAndItsObjectCanBeDeactivated) {
    RagdollPuppet* p = Build({0, 2, 0});
    p->SetMode(RagdollPuppet::Mode::Disabled);
    Run(0.1);
    PuppetBehaviour* b = p->behaviours.front().Get();
    ASSERT_NE(b, nullptr);
    b->Activate();
    EXPECT_TRUE(b->activated());
    EXPECT_EQ(p->mode(), RagdollPuppet::Mode::Active);
    b->object().SetActive(false);
    Run(0.2);
    EXPECT_EQ(p->mode(), RagdollPuppet::Mode::Active);
    EXPECT_EQ(world.bodyCount(), 11);
}

TEST_F(PuppetTest, ClonedRiderGetsItsOwnRagdoll) {
    auto prefab = Prefab::Make("rider", [](SceneObject& r) { BuildHumanoidPuppet(r); });
    SceneObject* original = prefab->Instantiate(glm::vec3(0, 1, 0), glm::quat(1, 0, 0, 0));
    RagdollPuppet* p = original->GetComponentInChildren<RagdollPuppet>();
    p->blendTime = 0.5f;
    p->SetMode(RagdollPuppet::Mode::Kinematic);
    SceneObject* copy = Clone(*original);
    ASSERT_NE(copy, nullptr);
    RagdollPuppet* q = copy->GetComponentInChildren<RagdollPuppet>();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->blendTime, 0.5f);
    EXPECT_EQ(q->mode(), RagdollPuppet::Mode::Kinematic);
    ASSERT_EQ(q->muscles.size(), 11u);
    for (size_t i = 0; i < q->muscles.size(); ++i) {
        EXPECT_NE(q->muscles[i].rigidbody.Get(), p->muscles[i].rigidbody.Get());
        EXPECT_TRUE(q->muscles[i].rigidbody->transform().IsChildOf(copy->transform()));
        EXPECT_TRUE(q->muscles[i].rigidbody->isKinematic());
    }
    Destroy(original);
    Run(0.2);
    EXPECT_EQ(world.bodyCount(), 11);
}

}  // namespace
}  // namespace rf::testing_physics
