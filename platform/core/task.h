// FrameTask: a resumable routine (a C++20 coroutine) owned by a component.
//
//   FrameTask Blink() {
//       co_await WaitSeconds{0.5f};   // scaled seconds
//       co_await WaitRealSeconds{1};  // unscaled seconds
//       co_await NextFrame{};
//       co_await EndOfFrame{};
//       co_await OtherTask();         // runs a nested task to its end
//   }
//   StartTask(Blink());
//
// The first step runs at once inside StartTask. Waits resume in the frame
// loop: time and next-frame waits after the every-frame hooks, end-of-frame
// waits after rendering; never earlier than the frame after the one in which
// the task suspended (end-of-frame: the same frame). Stopping or destroying
// the owner ends the task; no task runs on another thread.
#pragma once

#include <cstddef>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "platform/core/handle.h"

namespace rf {

enum class WaitKind : uint8_t { None, NextFrame, ScaledSeconds, RealSeconds, EndOfFrame, Nested };

class FrameTask {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    // Coroutine frames come from a pool that keeps freed frames for the next
    // task of about the same size, so that starting a task in a steady frame
    // allocates nothing once the pool has frames (see task.cpp).
    static void* AllocateFrame(std::size_t size);
    static void FreeFrame(void* frame, std::size_t size) noexcept;

    // Wait state lives in the outermost task's promise; nested tasks point to it.
    struct promise_type {
        promise_type* root = this;
        std::coroutine_handle<> leaf;        // the innermost suspended routine
        std::coroutine_handle<> continuation;  // who awaits this nested task
        WaitKind wait = WaitKind::None;
        double until = 0;
        uint64_t suspendFrame = 0;
        uint64_t suspendPass = 0;

        static void* operator new(std::size_t size) { return AllocateFrame(size); }
        static void operator delete(void* frame, std::size_t size) noexcept { FreeFrame(frame, size); }

        FrameTask get_return_object() { return FrameTask(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept {
                promise_type& p = h.promise();
                if (p.continuation) {
                    p.root->leaf = p.continuation;
                    return p.continuation;
                }
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    FrameTask() = default;
    explicit FrameTask(Handle h) : h_(h) {}
    FrameTask(FrameTask&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    FrameTask& operator=(FrameTask&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~FrameTask() {
        if (h_) h_.destroy();
    }
    FrameTask(const FrameTask&) = delete;
    FrameTask& operator=(const FrameTask&) = delete;

    bool Valid() const { return static_cast<bool>(h_); }
    Handle Release() { return std::exchange(h_, {}); }

    // Awaiting a task runs it at once as a nested routine; the awaiting task
    // goes on when it has finished.
    struct NestedAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
            promise_type* root = parent.promise().root;
            child.promise().root = root;
            child.promise().continuation = parent;
            root->wait = WaitKind::Nested;
            root->leaf = child;
            return child;
        }
        void await_resume() const noexcept {}
    };
    NestedAwaiter operator co_await() const& noexcept { return {h_}; }
    NestedAwaiter operator co_await() const&& noexcept { return {h_}; }

private:
    Handle h_;
};

namespace detail {
// Records the wait on the task's root; defined in task.cpp.
void Suspend(FrameTask::promise_type& p, WaitKind kind, double seconds);

template <WaitKind Kind>
struct Awaiter {
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(FrameTask::Handle h) noexcept {
        FrameTask::promise_type& p = h.promise();
        p.root->leaf = h;
        Suspend(*p.root, Kind, seconds);
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

struct WaitSeconds : detail::Awaiter<WaitKind::ScaledSeconds> {
    explicit WaitSeconds(double s) { seconds = s; }
};
struct WaitRealSeconds : detail::Awaiter<WaitKind::RealSeconds> {
    explicit WaitRealSeconds(double s) { seconds = s; }
};
struct NextFrame : detail::Awaiter<WaitKind::NextFrame> {};
struct EndOfFrame : detail::Awaiter<WaitKind::EndOfFrame> {};

// Runs the tasks of every component. Owned by the engine.
class TaskScheduler {
public:
    TaskScheduler();
    ~TaskScheduler();

    // Runs the first step at once; keeps the task if it did not finish.
    void Start(Handle owner, FrameTask task);
    void StopAll(Handle owner);
    // Resumes the time and next-frame waits (after every-frame hooks).
    void ResumeFrameWaits();
    // Resumes the end-of-frame waits (after rendering).
    void ResumeEndOfFrameWaits();
    size_t RunningCount() const;
    size_t RunningCount(Handle owner) const;
    void Clear();

private:
    struct Entry {
        Handle owner;
        FrameTask::Handle root;
        bool dead = false;
    };
    void ResumeWhere(bool endOfFrame);
    void Compact();

    std::vector<Entry> tasks_;
    std::vector<FrameTask::Handle> finished_;  // ended tasks to destroy, kept from compaction to compaction
    int depth_ = 0;
    bool needsCompact_ = false;
};

}  // namespace rf
