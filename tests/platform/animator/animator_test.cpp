// Animator state machine: triggers, bools, exit times, Play, speed, pausing,
// pose blending, override controllers, avatars and rebinding, cloning.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/animator/animator.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/headless/headless.h"

namespace rf {
namespace {

// Degrees between two rotations.
float AngleBetween(const glm::quat& a, const glm::quat& b) {
    // The dot product of two unit quaternions is the cosine of half the angle between them: for 90
    // degrees it is 0.7071, acos gives 45, and doubling gives 90. The absolute value is needed
    // because q and -q are the same rotation. The cap at 1 keeps a rounding excess from turning
    // acos into NaN.
    const float d = std::min(1.0f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
    return glm::degrees(2 * std::acos(d));
}

// A clip holding `bone` turned `degrees` about X, with the root moved by `offset`.
std::shared_ptr<const AnimationClip> Hold(std::string name, float degrees, float duration = 1, bool loop = false,
                                          std::string bone = "Arm", glm::vec3 offset = {}) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = std::move(name);
    clip->duration = duration;
    clip->loop = loop;
    // The pose function ignores the time it is given, so what a test measures depends on state and
    // blend, not on the frame. Its values are captured by copy because the clip outlives this
    // call.
    clip->pose = [bone, degrees, offset](float) {
        Pose p;
        p.Set(bone, glm::vec3(degrees, 0, 0));
        p.pelvisOffset = offset;
        return p;
    };
    return clip;
}

// Describes the small rig the fixture builds, with matching names for bones and objects. `hips`
// marks the bone that takes a pose's pelvis offset. `root` names the model object under which the
// bones are looked up, which the model swap test uses to choose between two.
std::shared_ptr<const Avatar> ArmAvatar(std::string root = "") {
    auto a = std::make_shared<Avatar>();
    a->name = "Arm rig";
    a->root = std::move(root);
    a->hips = "Hips";
    a->bones = {{"Hips", "Hips"}, {"Arm", "Arm"}};
    return a;
}

// Builds a two-bone character and an animator with an avatar but no controller. Each test sets its
// own controller, and most then read the arm's rotation to see which state is driving it.
class AnimatorTest : public ::testing::Test {
protected:
    // "Character" holds "Hips" (rest 1 m up) with an "Arm" under it.
    void SetUp() override {
        character = CreateObject("Character");
        hips = CreateObject("Hips", &character->transform());
        // The hips rest away from zero, so a test can tell a return to the rest position from a
        // reset to the origin.
        hips->transform().SetLocalPosition({0, 1, 0});
        arm = CreateObject("Arm", &hips->transform());
        arm->transform().SetLocalPosition({0.2f, 0.3f, 0});
        animator = character->AddComponent<Animator>();
        // The avatar is in place before a test sets its controller. Changing it later needs a call
        // to Rebind.
        animator->avatar = ArmAvatar();
    }

    // States "A" (the default, arm at 0 degrees) and "B" (arm at 90 degrees).
    std::shared_ptr<AnimatorController> TwoStates(float durationB = 1, bool loopB = true) {
        // "A" is added first, which makes it the default state. The poses differ by 90 degrees, so
        // the arm alone shows the state, and any value in between shows a blend.
        auto c = std::make_shared<AnimatorController>("Test");
        c->AddState({.name = "A", .clip = Hold("ClipA", 0, 1, true)});
        c->AddState({.name = "B", .clip = Hold("ClipB", 90, durationB, loopB)});
        return c;
    }

    // The angle has no sign: -90 also reads as 90. Where the direction matters, tests compare with
    // a full rotation instead.
    float ArmDegrees() const { return AngleBetween(arm->transform().localRotation(), glm::quat(1, 0, 0, 0)); }

    // The runner refers to the engine, so the engine must be declared first.
    Engine engine;
    HeadlessRunner runner{engine};
    SceneObject* character = nullptr;
    SceneObject* hips = nullptr;
    SceneObject* arm = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimatorTest, TriggerMovesToTheNextStateAndIsConsumed) {
    auto c = TwoStates(0.2f, false);
    c->AddTrigger("Go");
    c->AddTransition({.from = "A", .to = "B", .conditions = {AnimatorCondition::Trigger("Go")}, .duration = 0});
    // Exit times are fractions of the clip, so 1.0 means B has played its whole 0.2 s, or 12
    // frames. The 20 frames run below are enough for the way back.
    c->AddTransition({.from = "B", .to = "A", .exitTime = 1.0f, .duration = 0});
    animator->SetRuntimeAnimatorController(c);

    runner.RunFrames(3);
    EXPECT_EQ(animator->currentStateName(), "A");
    animator->SetTrigger("Go");
    EXPECT_TRUE(animator->IsTriggerSet("Go"));
    // With a duration of 0 the move is complete within the frame that sees the trigger.
    runner.RunFrame();
    EXPECT_EQ(animator->currentStateName(), "B");
    EXPECT_FALSE(animator->IsTriggerSet("Go"));

    // B plays out and returns to A, which stays: the trigger was used up.
    runner.RunFrames(20);
    EXPECT_EQ(animator->currentStateName(), "A");
    // A trigger left set would send A straight back to B during these frames.
    runner.RunFrames(30);
    EXPECT_EQ(animator->currentStateName(), "A");
}

TEST_F(AnimatorTest, TriggerWaitsUntilAStateUsesItAndResetTriggerCancelsIt) {
    auto c = TwoStates();
    c->AddTrigger("Go");
    c->AddTrigger("Back");
    c->AddTransition({.from = "A", .to = "B", .conditions = {AnimatorCondition::Trigger("Go")}, .duration = 0});
    c->AddTransition({.from = "B", .to = "A", .conditions = {AnimatorCondition::Trigger("Back")}, .duration = 0});
    // Both transitions are instant, so each frame below can show one change of state.
    animator->SetRuntimeAnimatorController(c);

    animator->SetTrigger("Back");  // nothing leaves A on "Back": it stays set
    runner.RunFrames(5);
    EXPECT_EQ(animator->currentStateName(), "A");
    EXPECT_TRUE(animator->IsTriggerSet("Back"));
    animator->SetTrigger("Go");
    runner.RunFrame();
    EXPECT_EQ(animator->currentStateName(), "B");
    runner.RunFrame();  // the waiting "Back" now fires
    EXPECT_EQ(animator->currentStateName(), "A");

    // Set and reset between two frames: the animator's update never sees the trigger, and A stays.
    animator->SetTrigger("Go");
    animator->ResetTrigger("Go");
    runner.RunFrames(3);
    EXPECT_EQ(animator->currentStateName(), "A");
}

TEST_F(AnimatorTest, BoolMovesBothWays) {
    auto c = TwoStates();
    c->AddBool("On");
    c->AddTransition({.from = "A", .to = "B", .conditions = {AnimatorCondition::Bool("On", true)}, .duration = 0});
    c->AddTransition({.from = "B", .to = "A", .conditions = {AnimatorCondition::Bool("On", false)}, .duration = 0});
    animator->SetRuntimeAnimatorController(c);

    struct Step {
        bool value;
        const char* state;
        float armDegrees;
    };
    // The last step repeats the value before it: a bool is not used up, and setting it again must
    // neither leave B nor disturb the arm.
    for (const Step& s : {Step{true, "B", 90}, Step{false, "A", 0}, Step{true, "B", 90}, Step{true, "B", 90}}) {
        animator->SetBool("On", s.value);
        EXPECT_EQ(animator->GetBool("On"), s.value);
        runner.RunFrames(2);
        EXPECT_EQ(animator->currentStateName(), s.state) << "On = " << s.value;
        EXPECT_NEAR(ArmDegrees(), s.armDegrees, 0.01f);
    }
}

// A controller given more states, parameters and transitions after the
// animator took it still plays them; a bone the game turns between frames
// is given the pose again on the next frame, even though the pose itself
// stayed the same.
TEST_F(AnimatorTest, TransitionsAddedLaterActAndBonesTurnedByOthersAreRestored) {
    auto c = TwoStates();
    animator->SetRuntimeAnimatorController(c);
    runner.RunFrames(2);
    EXPECT_NEAR(ArmDegrees(), 0, 0.01f);

    // These additions go into the controller object the animator already holds, and
    // SetRuntimeAnimatorController is not called again. The animator therefore cannot rely on
    // tables built once when it took the controller.
    c->AddBool("Late");
    c->AddTrigger("Later");
    c->AddState({.name = "C", .clip = Hold("ClipC", 45, 1, true)});
    c->AddTransition({.from = "A", .to = "B", .conditions = {AnimatorCondition::Bool("Late", true)}, .duration = 0});
    c->AddTransition({.from = "B", .to = "C", .conditions = {AnimatorCondition::Trigger("Later")}, .duration = 0});
    runner.RunFrames(2);
    EXPECT_EQ(animator->currentStateName(), "A") << "an unset parameter reads false";
    animator->SetBool("Late", true);
    runner.RunFrame();
    EXPECT_EQ(animator->currentStateName(), "B");
    animator->SetTrigger("Later");
    runner.RunFrame();
    EXPECT_EQ(animator->currentStateName(), "C");
    EXPECT_FALSE(animator->IsTriggerSet("Later")) << "the trigger is used up";
    EXPECT_NEAR(ArmDegrees(), 45, 0.01f);

    // Each entry tampers with the arm, or does nothing, before one frame. Left uncorrected, the
    // first would read 30 degrees and the second 0, not 45. The target pose is the same
    // throughout, so an animator that skips writing an unchanged pose must still notice that the
    // bone has moved.
    const struct {
        const char* what;
        std::function<void()> apply;
    } meddling[] = {
        {"turned", [&] { arm->transform().SetLocalEulerAngles({0, 30, 0}); }},
        {"turned back to rest", [&] { arm->transform().SetLocalRotation(glm::quat(1, 0, 0, 0)); }},
        {"left alone", [] {}},
    };
    for (const auto& m : meddling) {
        m.apply();
        runner.RunFrame();
        EXPECT_NEAR(ArmDegrees(), 45, 0.01f) << m.what;
        // The check above compares the size of the angle alone. This one also fails if the arm is
        // turned 45 degrees about the wrong axis.
        EXPECT_NEAR(AngleBetween(arm->transform().localRotation(), EulerToQuat({45, 0, 0})), 0, 0.01f) << m.what;
    }
}

// At rest (a state without a clip) the animator leaves its bones alone
// while nothing moves them; a bone moved by any setter, local or world, is
// put back at rest on the next frame, also when a second animator on the
// same rig binds the same bones.
TEST_F(AnimatorTest, BonesMovedWhileAtRestArePutBackAtRest) {
    auto c = std::make_shared<AnimatorController>("Rest");
    // A state with no clip supplies no pose, so the rest pose is the one to return to.
    c->AddState({.name = "Idle"});
    animator->SetRuntimeAnimatorController(c);
    // Taken before the first frame, so it is the rotation the rig was built with.
    const glm::quat armRest = arm->transform().localRotation();
    // The second pass keeps the first animator and adds another on the same bones. One of them
    // restoring a bone must not hide the change from the other or upset the result.
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "bones shared with a second animator" : "bones of one animator");
        if (shared) {
            Animator* second = character->AddComponent<Animator>();
            // The avatar comes before the controller here too, the same order as in SetUp.
            second->avatar = ArmAvatar();
            second->SetRuntimeAnimatorController(c);
        }
        runner.RunFrames(2);
        // The setters cover local and world space, rotation and position. Setting a world value
        // also changes the local one, so both routes have to be noticed. The entry that does
        // nothing stands before the last one, so a change after a quiet frame is tested as well.
        const struct {
            const char* what;
            std::function<void()> apply;
        } meddling[] = {
            {"arm turned", [&] { arm->transform().SetLocalEulerAngles({0, 30, 0}); }},
            {"arm turned in world space", [&] { arm->transform().SetRotation(EulerToQuat({10, 0, 20})); }},
            {"hips moved", [&] { hips->transform().SetLocalPosition({0, 0.5f, 0}); }},
            {"hips moved in world space", [&] { hips->transform().SetPosition({1, 2, 3}); }},
            {"hips turned with the arm under them", [&] { hips->transform().SetLocalEulerAngles({0, 0, 40}); }},
            {"left alone", [] {}},
            {"arm turned again", [&] { arm->transform().SetLocalEulerAngles({5, 0, 0}); }},
        };
        // Every entry is followed by a single frame, so the repair has no second chance.
        for (const auto& m : meddling) {
            m.apply();
            runner.RunFrame();
            EXPECT_NEAR(AngleBetween(arm->transform().localRotation(), armRest), 0, 0.01f) << m.what;
            EXPECT_NEAR(AngleBetween(hips->transform().localRotation(), glm::quat(1, 0, 0, 0)), 0, 0.01f) << m.what;
            // Compared exactly, without a tolerance: the hips get their stored rest position back,
            // not one worked out again from world space.
            EXPECT_EQ(hips->transform().localPosition(), glm::vec3(0, 1, 0)) << m.what;
        }
    }
}

TEST_F(AnimatorTest, ExitTimeWaitsForTheStateToPlayThatFar) {
    auto c = std::make_shared<AnimatorController>("Test");
    c->AddState({.name = "A", .clip = Hold("ClipA", 0, 1, false)});
    c->AddState({.name = "B", .clip = Hold("ClipB", 90)});
    // There is no condition here, so the exit time alone lets the transition act.
    c->AddTransition({.from = "A", .to = "B", .exitTime = 0.5f, .duration = 0});
    animator->SetRuntimeAnimatorController(c);

    runner.RunFrames(20);  // a third of a second in
    EXPECT_EQ(animator->currentStateName(), "A");
    // Twenty frames are 0.333 s of a one-second clip, and normalised time is the played part of
    // the clip, so it reads a third.
    EXPECT_NEAR(animator->normalizedTime(), 20.0f / 60.0f, 1e-3f);
    // Forty frames make 0.667 s, past the half-way mark.
    runner.RunFrames(20);
    EXPECT_EQ(animator->currentStateName(), "B");
}

TEST_F(AnimatorTest, ExitTimeOnALoopingStateWaitsForTheNextPassOfThatPoint) {
    auto c = TwoStates();  // A loops over one second
    c->AddBool("Ready");
    c->AddTransition({.from = "A",
                      .to = "B",
                      .conditions = {AnimatorCondition::Bool("Ready", true)},
                      .exitTime = 0.5f,
                      .duration = 0});
    animator->SetRuntimeAnimatorController(c);

    // The bool is set after 0.5 has gone by. A plain test for "time at least 0.5" would leave at
    // once, but the transition must wait for the mark to be crossed again.
    runner.RunFrames(42);  // 0.7 of the first loop: the half-way mark has passed
    animator->SetBool("Ready", true);
    runner.RunFrames(8);
    EXPECT_EQ(animator->currentStateName(), "A");
    // After 50 frames the time is about 0.83, still in the first loop, so the state has been held
    // back and not just restarted.
    EXPECT_LT(animator->normalizedTime(), 1.0f);
    // The total of 100 frames gives 1.67, which takes the clip over 1.5, the same point in its
    // second loop.
    runner.RunFrames(50);  // past 1.5
    EXPECT_EQ(animator->currentStateName(), "B");
}

TEST_F(AnimatorTest, AnyStateTransitionsComeFirstAndSkipTheirOwnState) {
    auto c = TwoStates();
    c->AddState({.name = "C", .clip = Hold("ClipC", 45)});
    c->AddTrigger("Hit");
    c->AddBool("On");
    c->AddTransition({.from = "A", .to = "C", .conditions = {AnimatorCondition::Bool("On", true)}, .duration = 0});
    // No `from` is given, which makes this a transition from any state. It is added after the one
    // from A, so its priority does not come from the order of adding.
    c->AddTransition({.to = "B", .conditions = {AnimatorCondition::Trigger("Hit")}, .duration = 0});
    animator->SetRuntimeAnimatorController(c);

    animator->SetBool("On", true);
    animator->SetTrigger("Hit");
    // Both transitions out of A are ready in this frame. The one from A would lead to "C", so
    // arriving in "B" shows which was tried first.
    runner.RunFrame();
    EXPECT_EQ(animator->currentStateName(), "B");
    animator->SetTrigger("Hit");  // already in B: an any-state transition does not re-enter it
    runner.RunFrames(2);
    EXPECT_EQ(animator->currentStateName(), "B");
    // The trigger is still set because no transition used it; a transition skipped for leading to
    // its own state must not use it up.
    EXPECT_TRUE(animator->IsTriggerSet("Hit"));
}

TEST_F(AnimatorTest, PlayJumpsToAStateAtOnce) {
    auto c = TwoStates(2, false);
    animator->SetRuntimeAnimatorController(c);
    runner.RunFrame();

    // The second argument is a fraction of the clip: 0.25 of B's 2 s starts it at half a second.
    // State and time change inside the call, before a frame has run.
    EXPECT_TRUE(animator->Play("B", 0.25f));
    EXPECT_EQ(animator->currentStateName(), "B");
    EXPECT_NEAR(animator->normalizedTime(), 0.25f, 1e-5f);
    // The pose, unlike the state, is checked after a frame, when the bones have been written.
    runner.RunFrame();
    EXPECT_NEAR(ArmDegrees(), 90, 0.01f);

    LogCapture log;
    // An unknown name returns false, logs a warning and leaves the current state in place.
    EXPECT_FALSE(animator->Play("Nowhere"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"Nowhere\""));
    EXPECT_EQ(animator->currentStateName(), "B");
}

TEST_F(AnimatorTest, SpeedScalesPlaybackAndZeroHoldsStill) {
    struct Case {
        float animatorSpeed;
        float stateSpeed;
        float expected;  // normalised time after 30 frames of a one-second clip
    };
    // The two speeds multiply. Thirty frames are 0.5 s, so 2 and 1 give 1.0, and 1 and 0.5 give
    // 0.25. A zero in either place holds the clip at its start.
    for (const Case& k : {Case{1, 1, 0.5f}, Case{2, 1, 1.0f}, Case{1, 0.5f, 0.25f}, Case{0, 1, 0}, Case{1, 0, 0}}) {
        // A new controller for each case starts the state again from 0, so time from the previous
        // case does not carry over.
        auto c = std::make_shared<AnimatorController>("Test");
        c->AddState({.name = "A", .clip = Hold("ClipA", 0, 1, false), .speed = k.stateSpeed});
        animator->speed = k.animatorSpeed;
        animator->SetRuntimeAnimatorController(c);
        runner.RunFrames(30);
        EXPECT_NEAR(animator->normalizedTime(), k.expected, 1e-3f)
            << "animator speed " << k.animatorSpeed << ", state speed " << k.stateSpeed;
    }
}

TEST_F(AnimatorTest, DisabledAnimatorAndZeroTimeScaleDoNotAdvance) {
    animator->SetRuntimeAnimatorController(TwoStates());
    runner.RunFrames(6);
    // The time reached after six frames is the reference for both kinds of pause, and also for
    // playing on afterwards.
    const float before = animator->normalizedTime();

    animator->SetEnabled(false);
    runner.RunFrames(10);
    EXPECT_FLOAT_EQ(animator->normalizedTime(), before);

    // The animator is enabled again first, so that from here the time scale alone can hold it
    // still.
    animator->SetEnabled(true);
    Time::SetTimeScale(0);
    runner.RunFrames(10);
    EXPECT_FLOAT_EQ(animator->normalizedTime(), before);
    // The scale is shared static state. It is restored for the frames below as well as for later
    // tests.
    Time::SetTimeScale(1);
    runner.RunFrames(6);
    EXPECT_GT(animator->normalizedTime(), before);
}

TEST_F(AnimatorTest, BlendHalfwayGivesTheHalfwayRotation) {
    auto c = TwoStates();
    c->AddTrigger("Go");
    c->AddTransition({.from = "A", .to = "B", .conditions = {AnimatorCondition::Trigger("Go")}, .duration = 0.2f});
    animator->SetRuntimeAnimatorController(c);
    runner.RunFrames(2);
    EXPECT_NEAR(ArmDegrees(), 0, 0.01f);

    animator->SetTrigger("Go");
    runner.RunFrame();  // the blend starts: still all A
    EXPECT_TRUE(animator->IsInTransition());
    // The target counts as the current state from the first frame of the blend, although the arm
    // still shows the old pose.
    EXPECT_EQ(animator->currentStateName(), "B");
    EXPECT_NEAR(ArmDegrees(), 0, 0.01f);
    runner.RunFrames(6);  // 0.1 s of 0.2
    // Six frames are half of the 0.2 s blend, so the arm stands half way between 0 and 90 degrees.
    EXPECT_NEAR(ArmDegrees(), 45, 0.1f);
    const glm::vec3 armAxis = glm::axis(arm->transform().localRotation());
    // The angle could be right about a wrong axis, so the axis is checked as well. Its sign is
    // dropped because a quaternion and its negative give opposite axes for the same rotation.
    EXPECT_NEAR(std::abs(armAxis.x), 1, 1e-3f);
    // With these seven, 13 frames have passed since the start of a blend that needs 12.
    runner.RunFrames(7);
    EXPECT_FALSE(animator->IsInTransition());
    EXPECT_NEAR(ArmDegrees(), 90, 0.01f);
}

TEST_F(AnimatorTest, AnInterruptedBlendGoesOnFromWhereItWas) {
    auto c = TwoStates();
    c->AddState({.name = "C", .clip = Hold("ClipC", -90)});
    c->AddTrigger("Go");
    c->AddTrigger("Turn");
    c->AddTransition({.from = "A", .to = "B", .conditions = {AnimatorCondition::Trigger("Go")}, .duration = 0.2f});
    c->AddTransition({.from = "B", .to = "C", .conditions = {AnimatorCondition::Trigger("Turn")}, .duration = 0.2f});
    animator->SetRuntimeAnimatorController(c);
    animator->SetTrigger("Go");
    // The first of the seven frames starts the blend and the other six run it: 6 of 12 frames, or
    // 45 degrees.
    runner.RunFrames(7);  // half way to B
    EXPECT_NEAR(ArmDegrees(), 45, 0.1f);

    animator->SetTrigger("Turn");
    runner.RunFrame();  // C's blend starts from the half-way pose, not from A or B
    EXPECT_EQ(animator->currentStateName(), "C");
    // The tolerance separates the possible starting points: a blend begun from A would read near 0
    // and one begun from B near 90, both outside 45 plus or minus 8.
    EXPECT_NEAR(ArmDegrees(), 45, 8.0f);  // at most one frame of blending away
    runner.RunFrames(13);
    // Compared with the full rotation, because ArmDegrees would read 90 in state B as well as in
    // state C.
    EXPECT_NEAR(AngleBetween(arm->transform().localRotation(), EulerToQuat({-90, 0, 0})), 0, 0.01f);
}

TEST(AnimatorPoseTest, BlendPosesSlerpsEachBoneAndLerpsTheOffset) {
    Pose a;
    a.Set("Arm", glm::vec3(0, 0, 0));
    a.pelvisOffset = {0, 0, 0};
    Pose b;
    b.Set("Arm", glm::vec3(80, 0, 0));
    b.Set("Leg", glm::vec3(0, 0, 40));  // missing in a: at rest there
    b.pelvisOffset = {0, -0.2f, 0};
    struct Case {
        float weight, arm, leg, offsetY;
    };
    // The results are the weight times the difference: at 0.25 the arm gets 20 of 80 degrees, the
    // leg 10 of 40 and the offset -0.05 of -0.2. The last case shows that a weight above 1 is held
    // at 1 and does not overshoot.
    for (const Case& k : {Case{0, 0, 0, 0}, Case{0.25f, 20, 10, -0.05f}, Case{0.5f, 40, 20, -0.1f}, Case{1, 80, 40, -0.2f},
                          Case{2, 80, 40, -0.2f}}) {
        const Pose p = BlendPoses(a, b, k.weight);
        // A bone is read by name, and one missing from a pose counts as unrotated. That is why
        // "Leg" blends up from 0 although `a` does not have it.
        EXPECT_NEAR(AngleBetween(p.Rotation("Arm"), glm::quat(1, 0, 0, 0)), k.arm, 0.01f) << k.weight;
        EXPECT_NEAR(AngleBetween(p.Rotation("Leg"), glm::quat(1, 0, 0, 0)), k.leg, 0.01f) << k.weight;
        EXPECT_NEAR(p.pelvisOffset.y, k.offsetY, 1e-5f) << k.weight;
    }
}

TEST(AnimatorPoseTest, KeyframesEaseBetweenKeysAndHoldBeyondThem) {
    Pose p0, p1;
    p0.Set("Arm", glm::vec3(0, 0, 0));
    p1.Set("Arm", glm::vec3(60, 0, 0));
    const auto f = Keyframes({{1.0f, p1}, {0.0f, p0}});  // out of order on purpose
    // A time before the first key gives that key's pose, and a time after the last key, as with
    // f(3) below, gives the last one's.
    EXPECT_NEAR(AngleBetween(f(-1).Rotation("Arm"), glm::quat(1, 0, 0, 0)), 0, 0.01f);
    // The easing is even on both sides, so the middle still gives half of 60 degrees.
    EXPECT_NEAR(AngleBetween(f(0.5f).Rotation("Arm"), glm::quat(1, 0, 0, 0)), 30, 0.01f);
    // A straight line would give exactly 15 at a quarter of the way. Easing in starts more slowly
    // and stays below that.
    EXPECT_LT(AngleBetween(f(0.25f).Rotation("Arm"), glm::quat(1, 0, 0, 0)), 15);  // eased, not linear
    EXPECT_NEAR(AngleBetween(f(3).Rotation("Arm"), glm::quat(1, 0, 0, 0)), 60, 0.01f);
}

TEST_F(AnimatorTest, ControllerRefusesBrokenDefinitions) {
    auto c = TwoStates();
    c->AddTrigger("Go");
    c->AddBool("On");
    struct Case {
        AnimatorTransition transition;
        const char* message;
    };
    // Six definitions that must be refused: an unknown state at either end, an undeclared
    // parameter, a parameter used as the wrong type in both directions, and a transition with
    // nothing to start it. The text beside each is the part of the error that names the cause.
    const std::vector<Case> cases = {
        {{.from = "Nowhere", .to = "B", .conditions = {AnimatorCondition::Trigger("Go")}}, "unknown state"},
        {{.from = "A", .to = "Nowhere", .conditions = {AnimatorCondition::Trigger("Go")}}, "unknown state"},
        {{.from = "A", .to = "B", .conditions = {AnimatorCondition::Trigger("Missing")}}, "\"Missing\""},
        {{.from = "A", .to = "B", .conditions = {AnimatorCondition::Trigger("On")}}, "trigger \"On\""},
        {{.from = "A", .to = "B", .conditions = {AnimatorCondition::Bool("Go", true)}}, "bool \"Go\""},
        {{.from = "A", .to = "B"}, "neither a condition nor an exit time"},
    };
    for (const Case& k : cases) {
        // A new capture for each case, so a message from an earlier case cannot satisfy this one.
        LogCapture log;
        EXPECT_FALSE(c->AddTransition(k.transition)) << k.message;
        EXPECT_TRUE(log.Contains(LogLevel::Error, k.message)) << k.message;
    }
    // A refused transition leaves nothing behind in the controller.
    EXPECT_TRUE(c->transitions().empty());

    LogCapture log;
    // Three more refusals: a state name already in use, a parameter name already taken by a bool,
    // and a default state that does not exist.
    EXPECT_FALSE(c->AddState({.name = "A"}));
    EXPECT_FALSE(c->AddTrigger("On"));
    EXPECT_FALSE(c->SetDefaultState("Nowhere"));
    EXPECT_EQ(log.Count(LogLevel::Error), 3u);
    // The second "A" was not added, nor did it replace the first.
    EXPECT_EQ(c->states().size(), 2u);
}

TEST_F(AnimatorTest, UnknownOrMistypedParametersWarnOnce) {
    auto c = TwoStates();
    c->AddTrigger("Go");
    animator->SetRuntimeAnimatorController(c);

    LogCapture log;
    animator->SetBool("Missing", true);
    // The same wrong name a second time gives no new warning. The wrong type on "Go" is a separate
    // mistake and brings the count to 2.
    animator->SetBool("Missing", true);
    animator->SetBool("Go", true);  // a trigger, not a bool: ignored
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
    EXPECT_TRUE(log.Contains("\"Missing\""));
    // The ignored call must not set the trigger through the back door, since both kinds of
    // parameter are found by name.
    EXPECT_FALSE(animator->IsTriggerSet("Go"));
    // Reading an undeclared parameter gives false. This comes after the count has been checked, so
    // the test says nothing about whether reading warns.
    EXPECT_FALSE(animator->GetBool("Nothing"));
}

TEST_F(AnimatorTest, ParameterValuesSurviveAControllerSwapThatDeclaresThem) {
    auto first = TwoStates();
    first->AddBool("On", false);
    first->AddBool("OnlyFirst", false);
    auto second = TwoStates();
    second->AddBool("On", false);
    // "Fresh" exists only here and has a default of true, so it shows that new parameters start
    // from their declared default.
    second->AddBool("Fresh", true);
    animator->SetRuntimeAnimatorController(first);
    animator->SetBool("On", true);
    // Moves away from the default state, so that the return to "A" after the swap can be seen.
    animator->Play("B");

    animator->SetRuntimeAnimatorController(second);
    EXPECT_EQ(animator->currentStateName(), "A");  // back at the default state
    // The second controller declares "On" as false by default. Reading true means the animator's
    // own value won over that default.
    EXPECT_TRUE(animator->GetBool("On"));
    EXPECT_TRUE(animator->GetBool("Fresh"));
}

TEST_F(AnimatorTest, OverrideControllerReplacesClipsByName) {
    auto base = TwoStates();
    auto over = std::make_shared<AnimatorOverrideController>(base, "Skin");
    // The key is the name of the base controller's clip, not of the state that plays it.
    EXPECT_TRUE(over->SetOverride("ClipA", Hold("ClipA.Skin", 30, 1, true)));
    animator->SetRuntimeAnimatorController(over);
    runner.RunFrames(2);
    // States and transitions still come from the base; the override changes just what the state
    // plays, so the arm holds 30 degrees where the base clip has 0.
    EXPECT_EQ(animator->currentStateName(), "A");
    EXPECT_NEAR(ArmDegrees(), 30, 0.01f);

    // An empty replacement keeps the original clip.
    auto keep = std::make_shared<AnimatorOverrideController>(base, "Plain");
    // Pairs an original clip with its replacement. The null one leaves ClipA in place, and ClipB
    // gives way to a 20 degree pose.
    keep->ApplyOverrides({{base->states()[0].clip, nullptr}, {base->states()[1].clip, Hold("ClipB.Skin", 20)}});
    animator->SetRuntimeAnimatorController(keep);
    runner.RunFrames(2);
    // Back at 0 degrees, which also shows that the 30 degrees set on the other override did not
    // reach the shared base.
    EXPECT_NEAR(ArmDegrees(), 0, 0.01f);
    animator->Play("B");
    runner.RunFrame();
    EXPECT_NEAR(ArmDegrees(), 20, 0.01f);

    // Lists the clips that will really play, in the order of the base states: the original where
    // it was kept, the replacement where there is one.
    const auto clips = keep->animationClips();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0]->name, "ClipA");
    EXPECT_EQ(clips[1]->name, "ClipB.Skin");

    LogCapture log;
    // A name that no base clip carries is refused with a warning, so a misspelt override does not
    // pass unnoticed.
    EXPECT_FALSE(over->SetOverride("NotInBase", Hold("X", 1)));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"NotInBase\""));
}

TEST_F(AnimatorTest, HipsTakeTheRootOffsetFromTheirRestPositionAcrossRebinds) {
    auto c = std::make_shared<AnimatorController>("Test");
    // The offset belongs to the pose and is added to the rest height: 1 m less 0.25 gives the 0.75
    // checked below.
    c->AddState({.name = "Crouch", .clip = Hold("Crouch", 0, 1, true, "Arm", {0, -0.25f, 0})});
    animator->SetRuntimeAnimatorController(c);
    runner.RunFrames(2);
    EXPECT_NEAR(hips->transform().localPosition().y, 0.75f, 1e-5f);

    // Called while the hips are down at 0.75. If that height were taken as the rest position, the
    // next frames would put them at 0.5.
    animator->Rebind();  // the crouched position is not taken for the rest pose
    runner.RunFrames(2);
    EXPECT_NEAR(hips->transform().localPosition().y, 0.75f, 1e-5f);
    // The offset moves the hips alone. The arm keeps the local position it got in SetUp.
    EXPECT_NEAR(arm->transform().localPosition().x, 0.2f, 1e-6f);  // other bones keep their positions
}

TEST_F(AnimatorTest, RebindAfterAModelSwapDrivesTheNewBones) {
    // Two models under the character; the first avatar points at ModelA.
    SceneObject* modelA = CreateObject("ModelA", &character->transform());
    // The inner call makes the hips under the model and hands over their transform as the arm's
    // parent. Both models therefore have the same bone names and differ only in the model above
    // them.
    SceneObject* armA = CreateObject("Arm", &CreateObject("Hips", &modelA->transform())->transform());
    SceneObject* modelB = CreateObject("ModelB", &character->transform());
    SceneObject* armB = CreateObject("Arm", &CreateObject("Hips", &modelB->transform())->transform());
    animator->avatar = ArmAvatar("ModelA");
    animator->SetRuntimeAnimatorController(TwoStates());
    animator->Play("B");
    runner.RunFrames(2);
    EXPECT_NEAR(AngleBetween(armA->transform().localRotation(), glm::quat(1, 0, 0, 0)), 90, 0.01f);
    // The other model has bones of the same names, so this shows that the avatar's root limits the
    // search to ModelA.
    EXPECT_NEAR(AngleBetween(armB->transform().localRotation(), glm::quat(1, 0, 0, 0)), 0, 0.01f);

    // Assigning the avatar changes no binding by itself. The bones are looked up again in Rebind,
    // so a model swap needs both steps, in this order.
    animator->avatar = ArmAvatar("ModelB");
    runner.RunFrames(2);  // not rebound yet: still ModelA
    EXPECT_NEAR(AngleBetween(armB->transform().localRotation(), glm::quat(1, 0, 0, 0)), 0, 0.01f);
    animator->Rebind();
    // The lookup is done inside Rebind; no frame is needed before the new bone can be asked for.
    EXPECT_EQ(animator->GetBoneTransform("Arm"), &armB->transform());
    animator->Play("A");
    // Gives the old arm a pose that neither state has. If the animator still held it, the frames
    // below would overwrite it with 0 or 90 degrees.
    armA->transform().SetLocalRotation(EulerToQuat({10, 0, 0}));
    runner.RunFrames(2);
    // Going through "A" and back to "B" makes the new arm follow a change, not just keep the pose
    // it had.
    animator->Play("B");
    runner.RunFrames(2);
    EXPECT_NEAR(AngleBetween(armB->transform().localRotation(), glm::quat(1, 0, 0, 0)), 90, 0.01f);
    EXPECT_NEAR(AngleBetween(armA->transform().localRotation(), glm::quat(1, 0, 0, 0)), 10, 0.01f);  // left alone
}

TEST_F(AnimatorTest, RebindPrefersTheActiveModelWhenNamesRepeat) {
    // The skin switch: the character's own bones are hidden, a second model shows.
    SceneObject* skin = CreateObject("Skin2", &character->transform());
    // The skin repeats the names "Hips" and "Arm", so a search by name finds two candidates for
    // each bone.
    SceneObject* skinArm = CreateObject("Arm", &CreateObject("Hips", &skin->transform())->transform());
    animator->SetRuntimeAnimatorController(TwoStates());
    animator->Play("B");
    runner.RunFrames(2);
    // Both sets are active here, and the character's own bones, created first, are taken.
    EXPECT_EQ(animator->GetBoneTransform("Arm"), &arm->transform());

    // Hiding the hips hides the arm under them too, which leaves the skin's bones as the active
    // match.
    hips->SetActive(false);
    animator->Rebind();
    runner.RunFrames(2);
    EXPECT_EQ(animator->GetBoneTransform("Arm"), &skinArm->transform());
    EXPECT_NEAR(AngleBetween(skinArm->transform().localRotation(), glm::quat(1, 0, 0, 0)), 90, 0.01f);

    // With every model hidden, the bones still bind (the first found).
    skin->SetActive(false);
    // Being active is a preference, not a condition: when no candidate is active, the choice falls
    // back to the first and does not leave the bone unbound.
    animator->Rebind();
    EXPECT_EQ(animator->GetBoneTransform("Arm"), &arm->transform());
}

TEST_F(AnimatorTest, MissingModelOrBonesAreReported) {
    animator->SetRuntimeAnimatorController(TwoStates());
    {
        // Each block has its own capture, so the two warnings are looked for separately.
        LogCapture log;
        animator->avatar = ArmAvatar("NoSuchModel");
        animator->Rebind();
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"NoSuchModel\""));
        // The bones bound before are let go as well: a model that cannot be found leaves nothing
        // bound, rather than the old set.
        EXPECT_EQ(animator->boundBoneCount(), 0u);
        runner.RunFrames(2);  // plays on with nothing to move
        EXPECT_EQ(animator->currentStateName(), "A");
    }
    {
        LogCapture log;
        // ArmAvatar returns a const avatar, so the extra bone goes into a copy.
        auto a = std::make_shared<Avatar>(*ArmAvatar());
        a->bones.push_back({"Tail", "Tail"});
        animator->avatar = a;
        animator->Rebind();
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "Tail"));
        // The missing "Tail" is reported without spoiling the rest: hips and arm are still bound,
        // two of three.
        EXPECT_EQ(animator->boundBoneCount(), 2u);
    }
}

TEST_F(AnimatorTest, AnimatorWithoutControllerOrAvatarDoesNothing) {
    // The avatar is removed as well, so the animator has neither states to play nor bones to move.
    animator->avatar = nullptr;
    runner.RunFrames(3);
    // Frames without a controller leave an empty state name and a time of 0, so callers may ask at
    // any moment.
    EXPECT_EQ(animator->currentStateName(), "");
    EXPECT_EQ(animator->normalizedTime(), 0);
    animator->SetTrigger("Hit");  // no controller: kept quietly
    animator->SetRuntimeAnimatorController(TwoStates());
    animator->Play("B");
    runner.RunFrames(2);
    // "B" is playing, which would turn a bound arm by 90 degrees. It stays at 0 because there is
    // still no avatar to name the bones.
    EXPECT_NEAR(ArmDegrees(), 0, 0.01f);
}

TEST(AnimatorCloneTest, CloneKeepsControllerAndAvatarAndMovesItsOwnBones) {
    Engine engine;
    HeadlessRunner runner(engine);
    auto controller = std::make_shared<AnimatorController>("Test");
    controller->AddState({.name = "Idle", .clip = Hold("Idle", 0, 1, true)});
    controller->AddState({.name = "Wave", .clip = Hold("Wave", 60, 1, true)});
    controller->AddTrigger("Wave");
    // No exit time is given, so the trigger alone starts the move, and the default blend duration
    // applies.
    controller->AddTransition({.from = "Idle", .to = "Wave", .conditions = {AnimatorCondition::Trigger("Wave")}});
    // The prefab builds the same two bones as the fixture, but leaves the animator without
    // controller and avatar. What the clone has of them must therefore come from the original
    // object, not from the prefab.
    auto prefab = Prefab::Make("Character", [](SceneObject& root) {
        SceneObject* h = CreateObject("Hips", &root.transform());
        CreateObject("Arm", &h->transform());
        root.AddComponent<Animator>();
    });
    SceneObject* original = prefab->Instantiate();
    auto* animator = original->GetComponent<Animator>();
    animator->SetRuntimeAnimatorController(controller);
    animator->avatar = ArmAvatar();
    // Not the default speed, so a clone that started afresh would show up in the comparison below.
    animator->speed = 2;
    // The original has been running before it is cloned, so its animator is already in use and not
    // newly built.
    runner.RunFrames(2);

    SceneObject* copy = Clone(*original);
    ASSERT_NE(copy, nullptr);
    auto* copied = copy->GetComponent<Animator>();
    // The pointers are equal: original and clone share one controller and one avatar. What they do
    // not share is the state and the triggers.
    EXPECT_EQ(copied->runtimeAnimatorController(), animator->runtimeAnimatorController());
    EXPECT_EQ(copied->avatar, animator->avatar);
    EXPECT_EQ(copied->speed, 2);
    // Set on the clone alone. The original has to stay in "Idle" although both use the same
    // controller object.
    copied->SetTrigger("Wave");
    runner.RunFrames(20);
    EXPECT_EQ(copied->currentStateName(), "Wave");
    EXPECT_EQ(animator->currentStateName(), "Idle");
    // Found by walking down from the clone, so the bone it is compared with belongs to the clone's
    // own hierarchy.
    Transform* copyArm = copy->transform().Find("Hips")->Find("Arm");
    // A binding copied as it was would still point at the original's arm.
    EXPECT_EQ(copied->GetBoneTransform("Arm"), copyArm);
    EXPECT_NEAR(AngleBetween(copyArm->localRotation(), glm::quat(1, 0, 0, 0)), 60, 0.01f);
    // The original arm holds its idle 0 degrees while the clone's stands at 60, so the clone's
    // animator is not writing to the original's bones.
    EXPECT_NEAR(AngleBetween(original->transform().Find("Hips")->Find("Arm")->localRotation(), glm::quat(1, 0, 0, 0)),
                0, 0.01f);
}

}  // namespace
}  // namespace rf
