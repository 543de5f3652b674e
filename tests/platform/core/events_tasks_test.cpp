// EventList and FrameTask behaviour that the game's restarts and waits rely on.
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/event_list.h"
#include "platform/headless/headless.h"

namespace rf {
namespace {

// Drives EventList and FrameTask with a headless engine, frame by frame, and judges them by what
// callbacks and coroutines wrote down. Event listeners append to a local vector, while the task
// components keep a log or a counter, often stamped with the frame count. A task runs up to its
// first wait when it is started; after that it moves on only while the runner runs frames, until
// it finishes or its owner stops it, is deactivated or is destroyed.
class EventTaskTest : public ::testing::Test {
protected:
    Engine engine;
    // Takes a reference to engine, so it has to be declared after it: members are built in order
    // and destroyed in reverse.
    HeadlessRunner runner{engine};
};

struct Listener : SceneComponent {};

TEST_F(EventTaskTest, EventListCallsInOrderAndSkipsDestroyedOwners) {
    EventList<int> list;
    std::vector<std::string> calls;
    SceneObject* a = CreateObject("a");
    SceneObject* b = CreateObject("b");
    list.AddListener(a, [&](int v) { calls.push_back("a" + std::to_string(v)); });
    list.AddListener(b, [&](int v) { calls.push_back("b" + std::to_string(v)); });
    // Has no owner, so no object's destruction can remove it.
    list.AddListener([&](int v) { calls.push_back("free" + std::to_string(v)); });
    list.Invoke(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "free1"}));

    // Destroy only requests it; the object goes at the end of the frame, hence the RunFrame before
    // the next Invoke.
    Destroy(a);
    runner.RunFrame();
    calls.clear();
    list.Invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"b2", "free2"}));
    // The dead entry is gone from the count as well, 3 down to 2, not merely skipped.
    EXPECT_EQ(list.ListenerCount(), 2u);
}

TEST_F(EventTaskTest, ObjectDestroyedDuringInvokeIsSafe) {
    // The first entry destroys the second's owner and the frame ends inside
    // the invoke: the rest of the list still runs, the dead entry is skipped.
    EventList<> list;
    std::vector<std::string> calls;
    SceneObject* victim = CreateObject("victim");
    Listener* owner = victim->AddComponent<Listener>();
    Weak<SceneObject> weakVictim(victim);
    list.AddListener([&] {
        calls.push_back("killer");
        // On the second Invoke the victim is gone and Get returns null, so the listener destroys
        // nothing twice.
        if (SceneObject* v = weakVictim.Get()) Destroy(v);
        // Frees the victim in the middle of the Invoke, so the list must check an entry's owner
        // when it reaches the entry, not once at the start.
        engine.FlushDestroys();
    });
    list.AddListener(owner, [&] { calls.push_back("victim"); });
    list.AddListener([&] { calls.push_back("after"); });
    list.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"killer", "after"}));
    calls.clear();
    list.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"killer", "after"}));
}

TEST_F(EventTaskTest, EntriesAddedDuringInvokeRunNextTime) {
    EventList<> list;
    int added = 0;
    // Every Invoke adds one more listener. The second runs the one added by the first and adds
    // another that has not run yet, so the count is 1, not 2.
    list.AddListener([&] { list.AddListener([&] { ++added; }); });
    list.Invoke();
    EXPECT_EQ(added, 0);
    list.Invoke();
    EXPECT_EQ(added, 1);
}

// ---- tasks ----------------------------------------------------------------------------

struct Worker : SceneComponent {
    std::vector<std::string> log;
    int resumedAtFrame = -1;

    // The durations are taken by value and so live in the coroutine's frame, where they are still
    // valid after a wait.
    FrameTask Waits(double scaled, double real) {
        log.push_back("start");
        co_await WaitSeconds{scaled};
        log.push_back("scaled@" + std::to_string(Time::frameCount()));
        co_await WaitRealSeconds{real};
        log.push_back("real@" + std::to_string(Time::frameCount()));
    }
    FrameTask Ticks() {
        // Never finishes by itself; the tests end it from outside.
        for (;;) {
            co_await NextFrame{};
            log.push_back("tick@" + std::to_string(Time::frameCount()));
        }
    }
    FrameTask Inner() {
        log.push_back("inner-start");
        co_await NextFrame{};
        log.push_back("inner-end");
    }
    FrameTask Outer() {
        // Inner runs at once up to its own wait, and Outer goes on in the same frame in which
        // Inner ends.
        co_await Inner();
        log.push_back("outer-end");
        co_await EndOfFrame{};
        log.push_back("eof@" + std::to_string(Time::frameCount()));
    }
};

TEST_F(EventTaskTest, FirstStepRunsAtOnce) {
    Worker* w = CreateObject("w")->AddComponent<Worker>();
    w->StartTask(w->Waits(1, 1));
    EXPECT_EQ(w->log, (std::vector<std::string>{"start"}));
}

struct WaitCase {
    float timeScale;
    // 0 stands for a wait that never ends, and the test branches on it.
    uint64_t scaledResumeFrame;  // started at frame 0, 1 scaled second
    uint64_t realResumeFrame;    // then 1 real second
};

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class TaskWaitTest : public EventTaskTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(TaskWaitTest, ScaledWaitsFollowTheTimeScaleAndRealWaitsDoNot) {
    const WaitCase c = GetParam();
    Time::SetTimeScale(c.timeScale);
    Worker* w = CreateObject("w")->AddComponent<Worker>();
    w->StartTask(w->Waits(1.0, 1.0));
    // Long enough for the slowest case, which ends at frame 260.
    runner.RunFrames(400);
    if (c.scaledResumeFrame == 0) {
        EXPECT_EQ(w->log, (std::vector<std::string>{"start"}));
        // Real-time waits go on at scale 0: a real wait alone still finishes.
        Worker* r = CreateObject("r")->AddComponent<Worker>();
        // The scaled wait of 0 passes even with time stopped, and 0.5 real seconds are 30 frames,
        // within the 40 run next.
        r->StartTask(r->Waits(0, 0.5));
        runner.RunFrames(40);
        EXPECT_EQ(r->log.size(), 3u);
        EXPECT_EQ(w->log.size(), 1u);
        return;
    }
    ASSERT_EQ(w->log.size(), 3u);
    EXPECT_EQ(w->log[1], "scaled@" + std::to_string(c.scaledResumeFrame));
    EXPECT_EQ(w->log[2], "real@" + std::to_string(c.realResumeFrame));
}

// At scale 0.3 a frame adds 0.3 / 60 = 0.005 scaled seconds, so one second takes 200 frames. The
// real wait starts there and takes 60 more, which gives 260.
INSTANTIATE_TEST_SUITE_P(Scales, TaskWaitTest,
                         ::testing::Values(WaitCase{1.0f, 60, 120},  // 1 s = 60 frames
                                           WaitCase{0.3f, 200, 260},  // 1 scaled s = 200 frames at 0.3
                                           WaitCase{0.0f, 0, 0}));

TEST_F(EventTaskTest, NextFrameResumesOncePerFrame) {
    Worker* w = CreateObject("w")->AddComponent<Worker>();
    runner.RunFrame();
    w->StartTask(w->Ticks());  // started between frames 1 and 2
    runner.RunFrames(3);
    EXPECT_EQ(w->log, (std::vector<std::string>{"tick@2", "tick@3", "tick@4"}));
}

TEST_F(EventTaskTest, NestedTaskAndEndOfFrame) {
    Worker* w = CreateObject("w")->AddComponent<Worker>();
    w->StartTask(w->Outer());
    EXPECT_EQ(w->log, (std::vector<std::string>{"inner-start"}));
    runner.RunFrame();
    EXPECT_EQ(w->log, (std::vector<std::string>{"inner-start", "inner-end", "outer-end", "eof@1"}));
    EXPECT_EQ(engine.tasks().RunningCount(), 0u);
}

TEST_F(EventTaskTest, StopAllTasksEndsEveryTaskOfThatOwnerOnly) {
    Worker* a = CreateObject("a")->AddComponent<Worker>();
    Worker* b = CreateObject("b")->AddComponent<Worker>();
    a->StartTask(a->Ticks());
    a->StartTask(a->Waits(0.1, 0.1));
    b->StartTask(b->Ticks());
    runner.RunFrame();
    a->StopAllTasks();
    // Taken after the stop. Both of a's tasks would write again within the next 20 frames, as 0.1
    // seconds is only 6 of them.
    const size_t aSize = a->log.size();
    runner.RunFrames(20);
    EXPECT_EQ(a->log.size(), aSize);
    // One tick from the frame before the stop and 20 after it.
    EXPECT_EQ(b->log.size(), 21u);
    EXPECT_EQ(engine.tasks().RunningCount(a->handle()), 0u);
}

struct SelfStopper : SceneComponent {
    int steps = 0;
    FrameTask Run() {
        for (;;) {
            co_await NextFrame{};
            // The task is still running during this call. It goes round to the next co_await and
            // is not resumed from there, so steps stays at 2 through all five frames.
            if (++steps == 2) StopAllTasks();  // stops itself from inside
        }
    }
};

TEST_F(EventTaskTest, TaskMayStopItsOwnTasks) {
    SelfStopper* s = CreateObject("s")->AddComponent<SelfStopper>();
    s->StartTask(s->Run());
    runner.RunFrames(5);
    EXPECT_EQ(s->steps, 2);
}

TEST_F(EventTaskTest, OwnerDestroyedMidWaitEndsTheTask) {
    SceneObject* o = CreateObject("w");
    Worker* w = o->AddComponent<Worker>();
    w->StartTask(w->Waits(0.5, 0.5));
    runner.RunFrames(10);
    Destroy(o);
    runner.RunFrames(100);  // the wait would have ended at frame 30
    // w was destroyed along with its object, so the check asks the engine and not the worker's
    // log.
    EXPECT_EQ(engine.tasks().RunningCount(), 0u);
}

TEST_F(EventTaskTest, DeactivatingTheObjectStopsItsTasks) {
    SceneObject* o = CreateObject("w");
    Worker* w = o->AddComponent<Worker>();
    w->StartTask(w->Ticks());
    runner.RunFrames(2);
    o->SetActive(false);
    runner.RunFrames(3);
    EXPECT_EQ(w->log.size(), 2u);
    // The task has ended and is not just paused: the engine no longer counts it.
    EXPECT_EQ(engine.tasks().RunningCount(), 0u);
}

}  // namespace
}  // namespace rf
