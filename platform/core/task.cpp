#include "platform/core/task.h"

#include <algorithm>

#include "platform/core/time.h"

namespace rf {
namespace {
uint64_t g_pass = 1;          // id of the current resume pass
constexpr double kTimeEpsilon = 1e-6;  // seconds; absorbs rounding of 1/60 sums
}  // namespace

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
    std::vector<FrameTask::Handle> finished;
    auto it = std::stable_partition(tasks_.begin(), tasks_.end(), [](const Entry& e) { return !e.dead; });
    for (auto j = it; j != tasks_.end(); ++j) finished.push_back(j->root);
    tasks_.erase(it, tasks_.end());
    ++depth_;
    for (auto h : finished) h.destroy();
    --depth_;
    if (needsCompact_) Compact();
}

}  // namespace rf
