// The bot's process pool: tasks run in forked children, a few at a time,
// each sending its answer back as text through a pipe. Forking is how the
// bot keeps an arc's start as a snapshot (the engine is one per process, so
// the children are processes, not threads), and how validate checks several
// levels at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace rf {

// Runs tasks in forked children, at most `jobs` at a time. Each task's
// return text comes back through a pipe; `done` is called in the parent as
// each child ends, with the task's index and its text (empty when the child
// died; `why` says how).
// Processes run at once when nothing else is asked for: one per core of the
// machine (at least one, at most 64).
int DefaultJobs();

void RunForked(const std::vector<std::function<std::string()>>& tasks, int jobs,
               const std::function<void(size_t index, std::string text, const std::string& why)>& done);

// The same for tasks in groups, where a group is wanted only when the ones
// before it have not given enough: group g is tasks [groupEnds[g - 1],
// groupEnds[g]), and `enough(g)` is called once all of group g is done (in
// the order of the groups): when it says so, no later task starts and any
// still running is stopped, its `done` never called. A task of a later
// group starts before its turn only while the machine has a core to spare
// (fewer tasks running in all the processes forked from the first than it
// has cores); with one job at a time none ever does.
void RunForkedInGroups(const std::vector<std::function<std::string()>>& tasks, int jobs,
                       const std::vector<size_t>& groupEnds,
                       const std::function<void(size_t index, std::string text, const std::string& why)>& done,
                       const std::function<bool(size_t group)>& enough);

// A copy of this process as it is now, kept in a forked child that only
// waits. The process goes on from here itself; should it need this point
// again, it wakes the copy, which carries on from here instead and sends its
// answer back. A copy that is never woken ends when it is let go.
//
// Going on in the process itself, rather than in a child, is cheaper: the
// process has every page it uses mapped already (a child faults them in
// again), and a chain of children forked from children makes each fork
// dearer (the kernel's record of shared pages grows with every generation
// that is still alive), where a waiting copy adds no generation to the
// processes that go on.
class KeptCopy {
public:
    KeptCopy() = default;
    KeptCopy(const KeptCopy&) = delete;
    KeptCopy& operator=(const KeptCopy&) = delete;
    KeptCopy(KeptCopy&& other) noexcept;
    KeptCopy& operator=(KeptCopy&& other) noexcept;
    ~KeptCopy();  // lets the copy go

    // Forks the copy. Returns in this process with kept() true (or false
    // when no copy could be made: `why` says why), and, should the copy be
    // woken, a second time in the copy with woken() true.
    static KeptCopy Keep(std::string* why = nullptr);

    bool kept() const { return pid_ > 0; }
    bool woken() const { return woken_; }
    // In the woken copy: what the process sent with Wake.
    const std::string& message() const { return message_; }

    // In this process: wakes the copy with `message` and waits for the text
    // it sends back with Answer (empty when the copy died; `why` says how).
    std::string Wake(const std::string& message, std::string* why);
    // In the woken copy: sends `text` back and ends the process.
    [[noreturn]] void Answer(const std::string& text);

private:
    void LetGo();

    int pid_ = -1;     // the copy, in the process that keeps it
    int toCopy_ = -1;  // this process's end of the pipe that wakes the copy
    int fromCopy_ = -1;
    bool woken_ = false;
    std::string message_;
};

}  // namespace rf
