#include "platform/core/task.h"

#include <algorithm>

#include "platform/core/time.h"

namespace rf {
namespace {
// The frame pool: free lists of frames by size, in steps of kFrameGrain
// bytes up to kFrameClasses steps; larger frames go to the heap. Tasks run
// on one thread, but the lists are per thread all the same. Under
// AddressSanitizer frames are not pooled, so that it still sees every frame.
constexpr std::size_t kFrameGrain = 64;
constexpr std::size_t kFrameClasses = 64;  // frames up to 4 KiB are pooled
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolFrames = false;
#else
constexpr bool kPoolFrames = true;
#endif
struct FreeFrameBlock {
    FreeFrameBlock* next;
};
thread_local FreeFrameBlock* t_freeFrames[kFrameClasses] = {};

std::size_t FrameClass(std::size_t size) { return (size + kFrameGrain - 1) / kFrameGrain; }

uint64_t g_pass = 1;          // id of the current resume pass
constexpr double kTimeEpsilon = 1e-6;  // seconds; absorbs rounding of 1/60 sums
}  // namespace

void* FrameTask::AllocateFrame(std::size_t size) {
    const std::size_t c = FrameClass(size);
    if (!kPoolFrames || c == 0 || c >= kFrameClasses) return ::operator new(size);
    if (FreeFrameBlock* b = t_freeFrames[c]) {
        t_freeFrames[c] = b->next;
        return b;
    }
    return ::operator new(c * kFrameGrain);
}

void FrameTask::FreeFrame(void* frame, std::size_t size) noexcept {
    const std::size_t c = FrameClass(size);
    if (!kPoolFrames || c == 0 || c >= kFrameClasses) return ::operator delete(frame);
    auto* b = static_cast<FreeFrameBlock*>(frame);
    b->next = t_freeFrames[c];
    t_freeFrames[c] = b;
}

void detail::Suspend(FrameTask::promise_type& p, WaitKind kind, double seconds) {
    p.wait = kind;
    p.suspendFrame = Time::frameCount();
    p.suspendPass = g_pass;
    switch (kind) {
        case WaitKind::ScaledSeconds: p.until = Time::time() + seconds; break;
        case WaitKind::RealSeconds: p.until = Time::realtimeSinceStartup() + seconds; break;
        default: p.until = 0; break;
    }
}

TaskScheduler::TaskScheduler() { tasks_.reserve(256); }

TaskScheduler::~TaskScheduler() { Clear(); }

void TaskScheduler::Clear() {
    // Destroying a frame may run destructors that stop other tasks; take the list first.
    std::vector<Entry> tasks;
    tasks.swap(tasks_);
    for (auto& e : tasks) e.root.destroy();
}

void TaskScheduler::Start(Handle owner, FrameTask task) {
    FrameTask::Handle h = task.Release();
    if (!h) return;
    h.promise().root = &h.promise();
    h.promise().leaf = h;
    ++depth_;
    h.resume();
    --depth_;
    if (h.done()) {
        h.destroy();
        return;
    }
    tasks_.push_back({owner, h, false});
}

void TaskScheduler::StopAll(Handle owner) {
    for (auto& e : tasks_) {
        if (e.owner == owner && !e.dead) {
            e.dead = true;
            needsCompact_ = true;
        }
    }
    Compact();
}

size_t TaskScheduler::RunningCount() const {
    size_t n = 0;
    for (const auto& e : tasks_) n += !e.dead;
    return n;
}

size_t TaskScheduler::RunningCount(Handle owner) const {
    size_t n = 0;
    for (const auto& e : tasks_) n += !e.dead && e.owner == owner;
    return n;
}

void TaskScheduler::ResumeFrameWaits() { ResumeWhere(false); }
void TaskScheduler::ResumeEndOfFrameWaits() { ResumeWhere(true); }

void TaskScheduler::ResumeWhere(bool endOfFrame) {
    const uint64_t pass = ++g_pass;
    const uint64_t frame = Time::frameCount();
    const size_t count = tasks_.size();  // tasks started during the pass wait for the next one
    ++depth_;
    for (size_t i = 0; i < count; ++i) {
        Entry& e = tasks_[i];
        if (e.dead) continue;
        if (HandleTable::Resolve(e.owner) == nullptr) {
            e.dead = true;
            needsCompact_ = true;
            continue;
        }
        FrameTask::promise_type& p = e.root.promise();
        bool ready = false;
        if (endOfFrame) {
            ready = p.wait == WaitKind::EndOfFrame && p.suspendPass < pass;
        } else if (p.suspendFrame < frame) {
            switch (p.wait) {
                case WaitKind::NextFrame: ready = true; break;
                case WaitKind::ScaledSeconds: ready = Time::time() + kTimeEpsilon >= p.until; break;
                case WaitKind::RealSeconds:
                    ready = Time::realtimeSinceStartup() + kTimeEpsilon >= p.until;
                    break;
                default: break;
            }
        }
        if (!ready) continue;
        p.wait = WaitKind::None;
        std::coroutine_handle<> leaf = p.leaf;
        leaf.resume();
        // The entry may have moved if a task was started; look it up again.
        if (tasks_[i].root.done()) {
            tasks_[i].dead = true;
            needsCompact_ = true;
        }
    }
    --depth_;
    Compact();
}

void TaskScheduler::Compact() {
    if (depth_ > 0 || !needsCompact_) return;
    needsCompact_ = false;
    // The kept list is taken for this pass (destroying a task may end others,
    // whose compaction then runs after it) and given back after it.
    std::vector<FrameTask::Handle> finished;
    finished.swap(finished_);
    finished.clear();
    // The live tasks keep their order; no buffer is needed to move them up.
    size_t kept = 0;
    for (size_t i = 0; i < tasks_.size(); ++i) {
        if (tasks_[i].dead) {
            finished.push_back(tasks_[i].root);
        } else {
            if (kept != i) tasks_[kept] = std::move(tasks_[i]);
            ++kept;
        }
    }
    tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(kept), tasks_.end());
    ++depth_;
    for (auto h : finished) h.destroy();
    --depth_;
    finished.clear();
    finished_.swap(finished);
    if (needsCompact_) Compact();
}

}  // namespace rf
