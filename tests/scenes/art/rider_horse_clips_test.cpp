// The rider's and the horse's controllers and clips: the states the game's
// parameters lead to, the take-off and hat events, and what the poses look
// like (knees to chest in the tuck, astride on the horse, legs striking in
// the gallop). Also the horse rig's proportions and a horse skin's override.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/animator/animator.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/headless/headless.h"
#include "platform/puppet/humanoid.h"
#include "scenes/art/horse_clips.h"
#include "scenes/art/horse_rig.h"
#include "scenes/art/rider_clips.h"

namespace rf {
namespace {

// Runs the rider's and the horse's controllers on a headless engine, stepping frames after a
// parameter is set, then reading the current state, the events counted and where the bones ended
// up. Each animator fixture builds the bones, the avatar and the controller afresh for every test,
// so the tests share no state. Joint positions and rotation angles stand in for looking at a pose.
// The rig's proportions are checked from its table alone, without an engine.
float AngleBetween(const glm::quat& a, const glm::quat& b) {
    // A quaternion and its negative are the same rotation, hence the absolute value. Rounding can
    // lift the dot product just above 1, where acos gives NaN, hence the cap.
    const float d = std::min(1.0f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
    // The dot product is the cosine of half the angle: 0.5 gives acos 60 degrees, so the rotations
    // are 120 degrees apart.
    return glm::degrees(2 * std::acos(d));
}

class AnimatorRiderTest : public ::testing::Test {
protected:
    void SetUp() override {
        rider = CreateObject("Rider");
        BuildHumanoidBones(rider->transform());
        animator = rider->AddComponent<Animator>();
        animator->avatar = HumanoidAvatar();
        animator->SetRuntimeAnimatorController(MakeRiderController());
        animator->AddEventListener(rider, "Jumped", [this] {
            ++jumped;
            // A fraction of the state's length, not seconds; it has to be multiplied by the clip's
            // length before it is compared with a time.
            jumpedAt = animator->normalizedTime();
        });
        animator->AddEventListener(rider, "PutHatOn", [this] { ++hatOn; });
    }

    glm::vec3 BonePosition(const char* bone) const { return animator->GetBoneTransform(bone)->position(); }
    // Height of the left knee above the pelvis, metres.
    float KneeAbovePelvis() const { return BonePosition("LowerLeg.L").y - BonePosition("Pelvis").y; }

    // Jump and wait until airborne in "Fly".
    void JumpIntoTheAir() {
        animator->SetTrigger("Jump");
        ASSERT_TRUE(runner.RunUntil([this] { return animator->currentStateName() == "Fly"; }, 120));
        runner.RunFrames(15);  // the blend into the air pose is over
    }

    Engine engine;
    // Holds a reference to the engine, so it must stay declared after it.
    HeadlessRunner runner{engine};
    SceneObject* rider = nullptr;
    Animator* animator = nullptr;
    int jumped = 0;
    float jumpedAt = -1;  // normalised time of the jump when "Jumped" fired
    int hatOn = 0;
};

TEST_F(AnimatorRiderTest, ControllerDeclaresTheParametersTheRiderSets) {
    const AnimatorController& c = animator->runtimeAnimatorController()->controller();
    struct Case {
        const char* name;
        AnimatorParameterType type;
    };
    for (const Case& k : {Case{"Jump", AnimatorParameterType::Trigger}, Case{"Fall", AnimatorParameterType::Trigger},
                          Case{"HatOn", AnimatorParameterType::Trigger},
                          Case{"ForwardFlip", AnimatorParameterType::Bool},
                          Case{"HorseRiding", AnimatorParameterType::Bool}}) {
        // The assert stops the test before the next line would read through a null pointer.
        const AnimatorParameter* p = c.FindParameter(k.name);
        ASSERT_NE(p, nullptr) << k.name;
        EXPECT_EQ(p->type, k.type) << k.name;
    }
    EXPECT_EQ(animator->boundBoneCount(), 0u);  // binds on its first step
    runner.RunFrame();
    EXPECT_EQ(animator->boundBoneCount(), static_cast<size_t>(kHumanoidBoneCount));
    EXPECT_EQ(animator->currentStateName(), "Idle");
}

TEST_F(AnimatorRiderTest, JumpCallsJumpedOnceAtTakeOffThenFlies) {
    // Half a second of idling shows that the event belongs to the jump and does not fire at
    // start-up.
    runner.RunFrames(30);
    EXPECT_EQ(jumped, 0);
    animator->SetTrigger("Jump");
    runner.RunFrame();
    EXPECT_EQ(animator->currentStateName(), "Jump");
    runner.RunFrames(12);  // 0.2 s into the jump: still crouching
    EXPECT_EQ(jumped, 0);
    EXPECT_LT(BonePosition("Pelvis").y, kHumanoidPelvisHeight - 0.1f);
    // Together with the check above, this places the event between the 13th and the 25th frame
    // after the trigger.
    runner.RunFrames(12);
    EXPECT_EQ(jumped, 1);
    // Turns the fraction into seconds. Events can only be noticed on a stepped frame, so the time
    // read may be off by up to one frame.
    EXPECT_NEAR(jumpedAt * kRiderJumpSeconds, kRiderTakeOffSeconds, 1.0f / 60);
    ASSERT_TRUE(runner.RunUntil([this] { return animator->currentStateName() == "Fly"; }, 30));
    // Two more seconds in the air: an event that fired again would bring the count to 2.
    runner.RunFrames(120);
    EXPECT_EQ(jumped, 1);
    EXPECT_EQ(animator->currentStateName(), "Fly");
}

TEST_F(AnimatorRiderTest, ForwardFlipTucksTheKneesWhileHeld) {
    JumpIntoTheAir();
    EXPECT_LT(KneeAbovePelvis(), 0);

    animator->SetBool("ForwardFlip", true);
    runner.RunFrames(20);
    EXPECT_EQ(animator->currentStateName(), "ForwardFlip");
    EXPECT_GT(KneeAbovePelvis(), 0.1f);  // knees to chest
    runner.RunFrames(60);                 // held: stays tucked
    EXPECT_EQ(animator->currentStateName(), "ForwardFlip");

    animator->SetBool("ForwardFlip", false);
    runner.RunFrames(20);
    EXPECT_EQ(animator->currentStateName(), "Fly");
    EXPECT_LT(KneeAbovePelvis(), 0);
}

TEST_F(AnimatorRiderTest, HoldingRightAfterTakeOffTucksDuringTheJump) {
    // Added beside the fixture's own listener, which still counts the event for the wait below.
    // The flag goes up inside the event, while the jump is still playing, so the tuck has to start
    // from there.
    animator->AddEventListener(rider, "Jumped", [this] { animator->SetBool("ForwardFlip", true); });
    animator->SetTrigger("Jump");
    ASSERT_TRUE(runner.RunUntil([this] { return jumped == 1; }, 60));
    runner.RunFrame();
    EXPECT_EQ(animator->currentStateName(), "ForwardFlip");
}

TEST_F(AnimatorRiderTest, FallInterruptsFlyingAndTucking) {
    for (bool tucked : {false, true}) {
        // The first pass ends in "Fall", which does not end by itself, so the second pass needs to
        // be put back in "Idle" before it can jump again.
        animator->Play("Idle");
        animator->SetBool("ForwardFlip", false);
        JumpIntoTheAir();
        if (tucked) {
            animator->SetBool("ForwardFlip", true);
            runner.RunFrames(10);
            ASSERT_EQ(animator->currentStateName(), "ForwardFlip");
        }
        // The flag drops and the trigger is set before the same frame. From the tuck, the ways
        // back to "Fly" and on to "Fall" are then open together, and "Fall" has to win.
        animator->SetBool("ForwardFlip", false);  // as the rider does on a fall
        animator->SetTrigger("Fall");
        runner.RunFrame();
        EXPECT_EQ(animator->currentStateName(), "Fall") << (tucked ? "from the tuck" : "from the air");
        runner.RunFrames(90);
        EXPECT_EQ(animator->currentStateName(), "Fall");
    }
}

TEST_F(AnimatorRiderTest, HorseRidingSitsAstrideEvenWhileStillHolding) {
    JumpIntoTheAir();
    animator->SetBool("ForwardFlip", true);
    runner.RunFrames(10);
    // ForwardFlip is left true on purpose: riding must win over the tuck without waiting for the
    // release.
    animator->SetBool("HorseRiding", true);  // entered the horse's zone while holding
    runner.RunFrames(30);
    EXPECT_EQ(animator->currentStateName(), "HorseRiding");

    // Thighs forward and apart, shins hanging down either side.
    const glm::vec3 hipL = BonePosition("UpperLeg.L"), kneeL = BonePosition("LowerLeg.L");
    const glm::vec3 hipR = BonePosition("UpperLeg.R"), kneeR = BonePosition("LowerLeg.R");
    EXPECT_GT(kneeL.z - hipL.z, 0.25f);
    // The knees must be at least 15 cm further apart than the hips: with hips 0.2 apart, the knees
    // need more than 0.35. The left side has the larger x.
    EXPECT_GT(kneeL.x - kneeR.x, hipL.x - hipR.x + 0.15f);
    // Knee and hip at nearly the same height means the thigh lies close to level.
    EXPECT_LT(std::abs(kneeL.y - hipL.y), 0.2f);
    const Transform* shin = animator->GetBoneTransform("LowerLeg.L");
    // The shin runs along its local -Y. Turned into world space, a y below -0.8 keeps it within
    // about 37 degrees of straight down.
    EXPECT_LT(shin->TransformDirection({0, -1, 0}).y, -0.8f);
}

TEST_F(AnimatorRiderTest, HatOnPutsTheHatOnOnceAndReturnsToRiding) {
    JumpIntoTheAir();
    animator->SetBool("HorseRiding", true);
    runner.RunFrames(20);
    animator->SetTrigger("HatOn");
    runner.RunFrame();
    EXPECT_EQ(animator->currentStateName(), "HatOn");
    runner.RunFrames(12);
    EXPECT_EQ(hatOn, 0);
    ASSERT_TRUE(runner.RunUntil([this] { return hatOn == 1; }, 30));
    // The right hand is up at the head as the hat goes on.
    const Transform* forearm = animator->GetBoneTransform("LowerArm.R");
    // The forearm's position is the elbow, so an elbow near head height stands for the raised
    // hand.
    EXPECT_GT(forearm->position().y, BonePosition("Head").y - 0.15f);
    // Nothing is set here: HorseRiding is still true, and the state must come back by itself when
    // the hat clip is done.
    ASSERT_TRUE(runner.RunUntil([this] { return animator->currentStateName() == "HorseRiding"; }, 60));
    runner.RunFrames(120);
    EXPECT_EQ(hatOn, 1);
    EXPECT_EQ(animator->currentStateName(), "HorseRiding");
}

TEST(AnimatorHorseRigTest, ProportionsMatchTheHorse) {
    const HorseBone& body = kHorseBones[0];
    EXPECT_EQ(body.name, "Body");
    EXPECT_EQ(body.parent, -1);
    // The body is a capsule: its length runs between the centres of the end caps, and each cap
    // adds a radius. A length of 1 with a radius of 0.25 measures 1.5 overall.
    EXPECT_NEAR(body.length + 2 * body.radius, kHorseBodyLength, 1e-5f);
    EXPECT_NEAR(kHorseBodyHeight + body.radius, kHorseBackHeight, 1e-5f);
    // Starts at 1 because the root, checked above, is the one bone with no parent.
    for (int i = 1; i < kHorseBoneCount; ++i) {
        const HorseBone& b = kHorseBones[static_cast<size_t>(i)];
        EXPECT_GE(b.parent, 0) << b.name;
        EXPECT_LT(b.parent, i) << b.name;  // parents come first
        EXPECT_NEAR(glm::length(b.axis), 1, 1e-5f) << b.name;
        // Looking a name up must lead back to its own row, which also means that no two bones
        // share a name.
        EXPECT_EQ(HorseBoneIndex(b.name), i);
    }
    for (const char* leg : {"Leg.FL", "Leg.FR", "Leg.BL", "Leg.BR"}) {
        const HorseBone& b = kHorseBones[static_cast<size_t>(HorseBoneIndex(leg))];
        // From the body's height to the leg's top, then down the bone and its rounded end: 1.2 -
        // 0.2 - 0.9 - 0.1 leaves the hoof at 0.
        const float hoof = kHorseBodyHeight + b.localPosition.y - b.length - b.radius;
        EXPECT_NEAR(hoof, 0, 0.01f) << leg << " reaches the ground";
    }
    // The head sits at the end of the neck.
    const HorseBone& neck = kHorseBones[static_cast<size_t>(HorseBoneIndex("Neck"))];
    const HorseBone& head = kHorseBones[static_cast<size_t>(HorseBoneIndex("Head"))];
    // The unit axis times the length is the neck's tip in the neck's own space, the space the
    // head's position is given in.
    EXPECT_NEAR(glm::length(neck.axis * neck.length - head.localPosition), 0, 1e-3f);
}

class AnimatorHorseTest : public ::testing::Test {
protected:
    void SetUp() override {
        horse = CreateObject("Horse");
        BuildHorseBones(horse->transform());
        animator = horse->AddComponent<Animator>();
        animator->avatar = HorseAvatar();
        animator->SetRuntimeAnimatorController(MakeHorseController());
    }
    // Relative to the parent bone, so the body's own movement does not count as leg swing.
    glm::quat Leg(const char* name) const { return animator->GetBoneTransform(name)->localRotation(); }

    Engine engine;
    HeadlessRunner runner{engine};
    SceneObject* horse = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimatorHorseTest, GallopsWhileGallopIsTrue) {
    runner.RunFrames(30);
    EXPECT_EQ(animator->currentStateName(), "Idle");
    EXPECT_EQ(animator->boundBoneCount(), static_cast<size_t>(kHorseBoneCount));
    EXPECT_NEAR(AngleBetween(Leg("Leg.FL"), glm::quat(1, 0, 0, 0)), 0, 0.01f);  // standing legs

    animator->SetBool("Gallop", true);
    runner.RunFrames(20);
    EXPECT_EQ(animator->currentStateName(), "Gallop");
    // The legs swing through the stride, fore and hind out of step.
    float widest = 0, forwardBack = 0;
    glm::quat previous = Leg("Leg.FL");
    float moved = 0;
    for (int i = 0; i < 30; ++i) {
        runner.RunFrame();
        widest = std::max(widest, AngleBetween(Leg("Leg.FL"), glm::quat(1, 0, 0, 0)));
        forwardBack = std::max(forwardBack, AngleBetween(Leg("Leg.FL"), Leg("Leg.BL")));
        // Adds up the change from frame to frame, so it measures distance travelled where the
        // widest angle measures reach: from -25 to 25 degrees and back is 100.
        moved += AngleBetween(Leg("Leg.FL"), previous);
        previous = Leg("Leg.FL");
    }
    EXPECT_GT(widest, 25);
    EXPECT_GT(forwardBack, 40);
    EXPECT_GT(moved, 100);  // more than a full swing back and forth

    animator->SetBool("Gallop", false);
    runner.RunFrames(30);
    EXPECT_EQ(animator->currentStateName(), "Idle");
    EXPECT_NEAR(AngleBetween(Leg("Leg.FL"), glm::quat(1, 0, 0, 0)), 0, 0.01f);
}

TEST_F(AnimatorHorseTest, SkinChangeBringsItsOverridesAndAvatar) {
    // A second horse model under the skins container, with its own quicker stride.
    SceneObject* skins = CreateObject("Skins", &horse->transform());
    SceneObject* pony = CreateObject("Pony", &skins->transform());
    // These bones have the same names as the horse's own, so only the avatar's path tells the two
    // sets apart.
    BuildHorseBones(pony->transform());
    auto base = MakeHorseController();
    auto ponyStride = HorseGallopClip("PonyGallop", 0.3f, 20.0f);
    auto over = std::make_shared<AnimatorOverrideController>(base, "Pony");
    // Each pair names a base clip and its replacement. The gallop must be state 1 for the pony's
    // stride to be the one played below.
    over->ApplyOverrides({{base->states()[0].clip, nullptr}, {base->states()[1].clip, ponyStride}});

    animator->SetRuntimeAnimatorController(over);
    animator->avatar = HorseAvatar("Skins/Pony");
    // Comes after the new avatar is set, so that bones are looked up under "Skins/Pony" and not on
    // the horse itself.
    animator->Rebind();
    animator->SetBool("Gallop", true);
    runner.RunFrames(30);
    EXPECT_EQ(animator->currentStateName(), "Gallop");
    Transform* ponyLeg = pony->transform().Find("Body")->Find("Leg.FL");
    EXPECT_EQ(animator->GetBoneTransform("Leg.FL"), ponyLeg);
    // The pony's stride, not the base one: its legs swing at most 20 degrees.
    const float expected =
        AngleBetween(ponyStride->Sample(std::fmod(animator->normalizedTime(), 1.0f) * 0.3f).Rotation("Leg.FL"),
                     glm::quat(1, 0, 0, 0));
    // The normalised time goes on counting over loops, so only its fraction places us in the 0.3 s
    // clip: 2.4 becomes 0.4, or 0.12 s.
    EXPECT_NEAR(AngleBetween(ponyLeg->localRotation(), glm::quat(1, 0, 0, 0)), expected, 0.05f);
    float widest = 0;
    for (int i = 0; i < 30; ++i) {
        runner.RunFrame();
        widest = std::max(widest, AngleBetween(ponyLeg->localRotation(), glm::quat(1, 0, 0, 0)));
    }
    // The base gallop swings past 25 degrees, so it would fail this limit. The 30 frames cover
    // more than one whole 0.3 s stride, enough to see the peak.
    EXPECT_LE(widest, 20.01f);
    EXPECT_GT(widest, 15);
}

}  // namespace
}  // namespace rf
