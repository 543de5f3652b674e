// Animator clip events: once per pass at their time, also across long frame
// steps, every loop of a looping clip, in time order, to the listeners of
// their name only, and never to a destroyed listener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/animator/animator.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/headless/headless.h"

namespace rf {
namespace {

// Checks when an animator calls the listeners of its clips' events, by playing small clips with
// events at known times and counting the calls. The helper here builds a clip, the fixture puts it
// into a two-state controller, and its listeners append event names to one shared list. Time moves
// in three ways: frames of a sixtieth of a second, engine frames of a chosen length, and direct
// calls to Update for one exact step. A controller is set before time moves, and the list is
// cleared where a test counts afresh.
std::shared_ptr<const AnimationClip> ClipWithEvents(std::string name, float duration, bool loop,
                                                    std::vector<AnimationClipEvent> events) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = std::move(name);
    clip->duration = duration;
    clip->loop = loop;
    clip->events = std::move(events);
    return clip;
}

// Holds one animator on one object, and the log of event names that the tests count.
class AnimatorEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = CreateObject("Rider");
        animator = owner->AddComponent<Animator>();
    }

    // One state "Main" playing `clip`, and a spare state "Other".
    void PlayOnly(std::shared_ptr<const AnimationClip> clip) {
        // The controller is new on every call, so a repeated call starts "Main" from its
        // beginning. "Main" is added first and is the state the animator starts in.
        auto c = std::make_shared<AnimatorController>("Test");
        c->AddState({.name = "Main", .clip = std::move(clip)});
        // This clip has no events, so a switch to "Other" adds nothing to the log.
        c->AddState({.name = "Other", .clip = ClipWithEvents("Other", 1, true, {})});
        animator->SetRuntimeAnimatorController(c);
    }

    // Records every call of `function` into `calls`.
    void Record(const std::string& function) {
        // The listener belongs to `owner`, so RemoveEventListeners(owner) takes it away again.
        animator->AddEventListener(owner, function, [this, function] { calls.push_back(function); });
    }
    int Count(const std::string& function) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), function));
    }

    // The engine is declared before the runner, which holds a reference to it. Members are built
    // in this order and destroyed in reverse.
    Engine engine;
    HeadlessRunner runner{engine};
    SceneObject* owner = nullptr;
    Animator* animator = nullptr;
    std::vector<std::string> calls;
};

TEST_F(AnimatorEventsTest, EventFiresOnceAtItsTime) {
    PlayOnly(ClipWithEvents("Jump", 1, false, {{0.5f, "Jumped"}}));
    Record("Jumped");
    runner.RunFrames(27);  // 0.45 s
    EXPECT_EQ(Count("Jumped"), 0);
    runner.RunFrames(6);  // 0.55 s
    EXPECT_EQ(Count("Jumped"), 1);
    // Without a loop the clip stays at its end, so two more seconds must not bring the event round
    // again.
    runner.RunFrames(120);  // the clip has ended and holds
    EXPECT_EQ(Count("Jumped"), 1);
}

TEST_F(AnimatorEventsTest, LongStepsStillFireAnEventTheyJumpOver) {
    struct Case {
        float frameSeconds;  // real seconds per engine frame
        float speed;         // animator speed
    };
    // Taken whole, steps of 0.3 s pass 0.5 between 0.3 and 0.6, and 1.0 between 0.9 and 1.2. At
    // speed 40 a frame covers about 0.67 s, so the second passes the clip's end. Steps of 0.25 s
    // land on both event times exactly, where an event could be lost or fired twice.
    for (const Case& k : {Case{0.3f, 1}, Case{1.0f / 60, 40}, Case{0.25f, 1}}) {
        calls.clear();
        animator->speed = k.speed;
        PlayOnly(ClipWithEvents("Jump", 1, false, {{0.5f, "Jumped"}, {1.0f, "Landed"}}));
        Record("Jumped");
        Record("Landed");
        for (int i = 0; i < 12; ++i) engine.Frame(k.frameSeconds);
        EXPECT_EQ(Count("Jumped"), 1) << k.frameSeconds << " s frames at speed " << k.speed;
        EXPECT_EQ(Count("Landed"), 1) << k.frameSeconds << " s frames at speed " << k.speed;
        // Without this the next pass would add a second pair of listeners and count 2 for each
        // event.
        animator->RemoveEventListeners(owner);
    }
}

TEST_F(AnimatorEventsTest, OneHugeStepFiresEachEventOnceAndInTimeOrder) {
    // The events are listed latest first, so the expected order can come only from their times.
    // The one at 0 also shows that the starting point belongs to the first step.
    PlayOnly(ClipWithEvents("Jump", 1, false, {{0.8f, "Late"}, {0.2f, "Early"}, {0.0f, "Start"}}));
    Record("Late");
    Record("Early");
    Record("Start");
    animator->Update(5.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"Start", "Early", "Late"}));
    // The clip has already ended, so a further step of any length fires nothing.
    animator->Update(5.0f);
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(AnimatorEventsTest, LoopingClipFiresItsEventsEveryLoop) {
    PlayOnly(ClipWithEvents("Gallop", 0.5f, true, {{0.25f, "Step"}, {0.0f, "Stride"}}));
    Record("Step");
    Record("Stride");
    // "Step" falls at 0.25, 0.75, 1.25 and 1.75 s; the next, at 2.25 s, is not reached.
    runner.RunFrames(126);  // 2.1 s: four passes, into a fifth
    EXPECT_EQ(Count("Step"), 4);
    EXPECT_EQ(Count("Stride"), 5);  // at 0, 0.5, 1.0, 1.5 and 2.0 s

    calls.clear();
    // From 2.1 to 3.6 s the step passes "Step" at 2.25, 2.75 and 3.25 s, and "Stride" at 2.5, 3.0
    // and 3.5 s.
    animator->Update(1.5f);  // three whole loops in one step
    EXPECT_EQ(Count("Step"), 3);
    EXPECT_EQ(Count("Stride"), 3);
}

TEST_F(AnimatorEventsTest, StateBlendingOutStillFiresItsEvents) {
    // The take-off must not be lost when the jump is left during its blend.
    auto c = std::make_shared<AnimatorController>("Test");
    c->AddTrigger("Leave");
    c->AddState({.name = "Jump", .clip = ClipWithEvents("Jump", 0.5f, false, {{0.3f, "Jumped"}})});
    c->AddState({.name = "Fly", .clip = ClipWithEvents("Fly", 1, true, {})});
    c->AddTransition({.from = "Jump", .to = "Fly", .conditions = {AnimatorCondition::Trigger("Leave")}, .duration = 0.5f});
    animator->SetRuntimeAnimatorController(c);
    Record("Jumped");
    // The jump is left after 0.1 s, well before its event at 0.3 s.
    runner.RunFrames(6);
    animator->SetTrigger("Leave");
    runner.RunFrame();
    EXPECT_EQ(animator->currentStateName(), "Fly");
    // The blend lasts 0.5 s, so "Jump" is still playing beneath "Fly" when it reaches 0.3 s. An
    // animator that fired events of the current state alone would count 0.
    runner.RunFrames(30);
    EXPECT_EQ(Count("Jumped"), 1);
}

TEST_F(AnimatorEventsTest, ListenersOfOtherNamesAndDestroyedOwnersAreNotCalled) {
    PlayOnly(ClipWithEvents("Loop", 0.2f, true, {{0.1f, "Ping"}}));
    SceneObject* other = CreateObject("Hat");
    int otherCalls = 0, freeCalls = 0, removedCalls = 0;
    animator->AddEventListener(other, "Ping", [&] { ++otherCalls; });
    // A null owner ties the listener to no object, so it keeps being called.
    animator->AddEventListener(nullptr, "Ping", [&] { ++freeCalls; });
    const int removed = animator->AddEventListener(owner, "Ping", [&] { ++removedCalls; });
    Record("Pong");
    runner.RunFrames(9);  // 0.15 s: one pass
    EXPECT_EQ(otherCalls, 1);
    EXPECT_EQ(freeCalls, 1);
    EXPECT_EQ(removedCalls, 1);

    // Two ways to stop a listener: by the id AddEventListener returned, and by destroying its
    // owner. The event at 0.3 s then reaches just the free one.
    animator->RemoveEventListener(removed);
    Destroy(other);
    runner.RunFrames(12);  // 0.35 s: a second pass
    EXPECT_EQ(otherCalls, 1);
    EXPECT_EQ(removedCalls, 1);
    EXPECT_EQ(freeCalls, 2);
    EXPECT_EQ(Count("Pong"), 0);
}

TEST_F(AnimatorEventsTest, EventWithoutListenerIsReportedOnce) {
    PlayOnly(ClipWithEvents("Loop", 0.2f, true, {{0.1f, "Nobody"}}));
    LogCapture log;
    // One second holds five passes of the event, at 0.1, 0.3, 0.5, 0.7 and 0.9 s, yet the log gets
    // one warning, naming both event and clip.
    runner.RunFrames(60);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.Contains("\"Nobody\""));
    EXPECT_TRUE(log.Contains("\"Loop\""));
}

TEST_F(AnimatorEventsTest, ListenerThatPlaysAnotherStateStopsTheRestOfThatStep) {
    PlayOnly(ClipWithEvents("Main", 1, false, {{0.2f, "First"}, {0.4f, "Second"}}));
    animator->AddEventListener(owner, "First", [this] {
        calls.push_back("First");
        // Play is called from inside the event round. The step of 1 s also covers "Second" at 0.4
        // s, but the state that owned it has been left, so it is dropped.
        animator->Play("Other");
    });
    Record("Second");
    animator->Update(1.0f);
    EXPECT_EQ(calls, std::vector<std::string>{"First"});
    EXPECT_EQ(animator->currentStateName(), "Other");
}

TEST_F(AnimatorEventsTest, ListenerMaySetATriggerThatActsInTheSameStep) {
    auto c = std::make_shared<AnimatorController>("Test");
    c->AddTrigger("Next");
    c->AddState({.name = "Main", .clip = ClipWithEvents("Main", 1, true, {{0.1f, "Cue"}})});
    c->AddState({.name = "Other", .clip = ClipWithEvents("Other", 1, true, {})});
    c->AddTransition({.from = "Main", .to = "Other", .conditions = {AnimatorCondition::Trigger("Next")}, .duration = 0});
    animator->SetRuntimeAnimatorController(c);
    // The listener sets the trigger while the animator is updating, and the instant transition
    // must then use it up.
    animator->AddEventListener(owner, "Cue", [this] { animator->SetTrigger("Next"); });
    runner.RunFrames(6);  // 0.1 s
    // Six frames bring the clip to about 0.1 s. One more puts it past the event whichever way
    // rounding falls.
    runner.RunFrame();
    EXPECT_EQ(animator->currentStateName(), "Other");
    EXPECT_FALSE(animator->IsTriggerSet("Next"));
}

TEST_F(AnimatorEventsTest, StillPoseFiresItsEventsOnceOnEntry) {
    // With a duration of 0 there is no time line to cross: both events fire on entry, even the one
    // placed at 0.5 s, and the loop flag does not repeat them. The normalised time reads 1 from
    // then on.
    PlayOnly(ClipWithEvents("Snap", 0, true, {{0.0f, "Snap"}, {0.5f, "Clamped"}}));
    Record("Snap");
    Record("Clamped");
    runner.RunFrames(30);
    EXPECT_EQ(Count("Snap"), 1);
    EXPECT_EQ(Count("Clamped"), 1);
    EXPECT_FLOAT_EQ(animator->normalizedTime(), 1.0f);
}

}  // namespace
}  // namespace rf
