#include "tools/level/process_pool.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <thread>

namespace rf {
namespace {

// The pipe ends this process holds to its kept copies. A forked child
// closes them all: a copy would otherwise keep another's pipe open.
std::vector<int>& CopyPipes() {
    static std::vector<int> fds;
    return fds;
}
void ForgetPipe(int fd) {
    std::vector<int>& fds = CopyPipes();
    fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
}
void ReapLetGo(bool wait);
// Children that have done all they are for (copies let go, tasks that have
// answered) and are not yet reaped. The first process reaps the rest as it
// exits (the forked ones exit with _exit and reap theirs themselves).
std::vector<pid_t>& LetGoPids() {
    static std::vector<pid_t> pids;
    static const bool reapAtExit = std::atexit([] { ReapLetGo(true); }) == 0;
    (void)reapAtExit;
    return pids;
}
// In a forked child: the copies its parent keeps are none of its own.
void ForgetParentsCopies() {
    for (int fd : CopyPipes()) close(fd);
    CopyPipes().clear();
    LetGoPids().clear();
}
void ReapLetGo(bool wait) {
    std::vector<pid_t>& pids = LetGoPids();
    for (size_t i = pids.size(); i-- > 0;) {
        int status = 0;
        pid_t r;
        while ((r = waitpid(pids[i], &status, wait ? 0 : WNOHANG)) < 0 && errno == EINTR) {
        }
        if (r != 0) pids.erase(pids.begin() + static_cast<long>(i));
    }
}

bool WriteAll(int fd, const char* p, size_t left) {
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}
bool ReadAll(int fd, char* p, size_t left) {
    while (left > 0) {
        const ssize_t n = read(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}
// A message: its length, then its bytes.
bool SendMessage(int fd, const std::string& text) {
    const uint64_t size = text.size();
    return WriteAll(fd, reinterpret_cast<const char*>(&size), sizeof size) && WriteAll(fd, text.data(), text.size());
}
bool ReceiveMessage(int fd, std::string* text) {
    uint64_t size = 0;
    if (!ReadAll(fd, reinterpret_cast<char*>(&size), sizeof size)) return false;
    text->resize(size);
    return ReadAll(fd, text->data(), size);
}

std::string HowItEnded(int status) {
    if (WIFSIGNALED(status))
        return std::string("the child process died of signal ") + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child process exited with status " + std::to_string(WEXITSTATUS(status));
    return "";
}

}  // namespace

int DefaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(cores), 1, 64);
}

namespace {

// Tasks running in forked children across the whole tree of processes
// (kept in memory every forked process shares), so that a process tries
// tasks ahead of their turn only while the machine has cores to spare.
int* TasksRunning() {
    static int* count = [] {
        void* p = mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : static_cast<int*>(p);
    }();
    return count;
}
void CountTask(int change) {
    if (int* count = TasksRunning()) __atomic_add_fetch(count, change, __ATOMIC_RELAXED);
}
// Whether this process is counted among those running: a task's child is
// from its start, a woken copy from its waking. While it only waits for its
// own children or copies it uses no core, and is not counted.
bool& CountedSelf() {
    static bool counted = false;
    return counted;
}
// Around a wait for other processes.
struct Waiting {
    Waiting() {
        if (CountedSelf()) CountTask(-1);
    }
    ~Waiting() {
        if (CountedSelf()) CountTask(+1);
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};
bool CoresToSpare() {
    static const int cores = DefaultJobs();
    const int* count = TasksRunning();
    return count && __atomic_load_n(count, __ATOMIC_RELAXED) < cores;
}

}  // namespace

void RunForked(const std::vector<std::function<std::string()>>& tasks, int jobs,
               const std::function<void(size_t index, std::string text, const std::string& why)>& done) {
    RunForkedInGroups(tasks, jobs, {tasks.size()}, done, [](size_t) { return false; });
}

void RunForkedInGroups(const std::vector<std::function<std::string()>>& tasks, int jobs,
                       const std::vector<size_t>& groupEnds,
                       const std::function<void(size_t index, std::string text, const std::string& why)>& done,
                       const std::function<bool(size_t group)>& enough) {
    struct Running {
        pid_t pid;
        int fd;
        size_t index;
        std::string text;
    };
    std::vector<Running> running;
    TasksRunning();  // made before the first fork, so that every child shares it
    size_t next = 0;
    size_t end = tasks.size();  // tasks from here on are not wanted
    jobs = std::max(1, jobs);
    // The first group not yet finished, and how many of its tasks are left.
    size_t group = 0;
    std::vector<bool> finished(tasks.size(), false);
    auto groupEnd = [&](size_t g) { return g < groupEnds.size() ? std::min(groupEnds[g], tasks.size()) : tasks.size(); };
    auto start = [&](size_t index) {
        int fds[2];
        std::fflush(nullptr);
        if (pipe(fds) != 0) {
            done(index, "", std::string("no pipe: ") + std::strerror(errno));
            finished[index] = true;
            return;
        }
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            done(index, "", std::string("no fork: ") + std::strerror(errno));
            finished[index] = true;
            return;
        }
        if (pid == 0) {
            close(fds[0]);
            ForgetParentsCopies();
            CountedSelf() = true;  // the parent counted it as it forked it
            std::string out;
            try {
                out = tasks[index]();
            } catch (...) {
                out.clear();
            }
            // The answer is all this child is for: it ends as soon as it is sent.
            SendMessage(fds[1], out);
            close(fds[1]);
            std::fflush(nullptr);
            ReapLetGo(true);
            _exit(0);
        }
        close(fds[1]);
        CountTask(+1);
        running.push_back({pid, fds[0], index, {}});
    };
    // Past the groups finished: did the last one finished make the rest unwanted?
    auto settle = [&] {
        while (group < groupEnds.size() && end == tasks.size()) {
            const size_t from = group == 0 ? 0 : groupEnd(group - 1);
            const size_t to = groupEnd(group);
            if (!std::all_of(finished.begin() + static_cast<long>(from), finished.begin() + static_cast<long>(to),
                             [](bool f) { return f; }))
                return;
            if (enough(group)) end = to;
            ++group;
        }
    };
    while (true) {
        settle();
        if (end < tasks.size()) {
            // The rest is not wanted: children started ahead of their turn are stopped.
            for (size_t i = running.size(); i-- > 0;) {
                if (running[i].index < end) continue;
                kill(running[i].pid, SIGKILL);
                close(running[i].fd);
                CountTask(-1);
                LetGoPids().push_back(running[i].pid);
                running.erase(running.begin() + static_cast<long>(i));
            }
            next = std::max(next, end);
        }
        // A task of the first group not finished is due; a later one starts
        // ahead of its turn while the machine has cores to spare.
        while (next < end && static_cast<int>(running.size()) < jobs &&
               (next < groupEnd(group) || CoresToSpare()))
            start(next++);
        if (running.empty()) {
            if (next >= end) break;
            continue;
        }
        std::vector<pollfd> polls;
        for (const Running& r : running) polls.push_back({r.fd, POLLIN, 0});
        const int polled = [&] {
            const Waiting waiting;
            return poll(polls.data(), polls.size(), -1);
        }();
        if (polled < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t i = running.size(); i-- > 0;) {
            if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Running& r = running[i];
            char buffer[4096];
            const ssize_t n = read(r.fd, buffer, sizeof buffer);
            if (n > 0) {
                r.text.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            close(r.fd);
            CountTask(-1);
            // A whole answer: the child has done all it is for and is reaped
            // later, so that its teardown does not hold this process up.
            uint64_t size = 0;
            const bool whole = r.text.size() >= sizeof size &&
                               (std::memcpy(&size, r.text.data(), sizeof size), r.text.size() - sizeof size == size);
            std::string why;
            if (whole) {
                LetGoPids().push_back(r.pid);
                r.text.erase(0, sizeof size);
            } else {
                int status = 0;
                while (waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
                }
                why = HowItEnded(status);
                if (why.empty()) why = "the child process sent nothing back";
            }
            if (why.empty() && r.text.empty()) why = "the child process sent nothing back";
            Running ended = std::move(r);
            running.erase(running.begin() + static_cast<long>(i));
            finished[ended.index] = true;
            done(ended.index, why.empty() ? std::move(ended.text) : std::string(), why);
        }
        ReapLetGo(false);
    }
    ReapLetGo(false);
}

// ---- kept copies ----------------------------------------------------------------------

KeptCopy::KeptCopy(KeptCopy&& other) noexcept { *this = std::move(other); }

KeptCopy& KeptCopy::operator=(KeptCopy&& other) noexcept {
    if (this != &other) {
        LetGo();
        pid_ = std::exchange(other.pid_, -1);
        toCopy_ = std::exchange(other.toCopy_, -1);
        fromCopy_ = std::exchange(other.fromCopy_, -1);
        woken_ = std::exchange(other.woken_, false);
        message_ = std::move(other.message_);
    }
    return *this;
}

KeptCopy::~KeptCopy() { LetGo(); }

KeptCopy KeptCopy::Keep(std::string* why) {
    KeptCopy copy;
    ReapLetGo(false);
    int down[2], up[2];
    std::fflush(nullptr);
    if (pipe(down) != 0) {
        if (why) *why = std::string("no pipe: ") + std::strerror(errno);
        return copy;
    }
    if (pipe(up) != 0) {
        if (why) *why = std::string("no pipe: ") + std::strerror(errno);
        close(down[0]);
        close(down[1]);
        return copy;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        if (why) *why = std::string("no fork: ") + std::strerror(errno);
        for (int fd : {down[0], down[1], up[0], up[1]}) close(fd);
        return copy;
    }
    if (pid == 0) {
        // The copy: nothing to do but wait to be woken or let go.
        close(down[1]);
        close(up[0]);
        ForgetParentsCopies();
        CountedSelf() = false;
        if (!ReceiveMessage(down[0], &copy.message_)) _exit(0);
        close(down[0]);
        copy.woken_ = true;
        CountedSelf() = true;  // it goes on in the place of the process that waits for it
        CountTask(+1);
        copy.toCopy_ = up[1];  // the answer goes back this way
        return copy;
    }
    close(down[0]);
    close(up[1]);
    copy.pid_ = pid;
    copy.toCopy_ = down[1];
    copy.fromCopy_ = up[0];
    CopyPipes().push_back(down[1]);
    CopyPipes().push_back(up[0]);
    return copy;
}

std::string KeptCopy::Wake(const std::string& message, std::string* why) {
    std::string text;
    if (!kept()) {
        if (why) *why = "no copy was kept";
        return text;
    }
    bool answered = false;
    {
        const Waiting waiting;
        answered = SendMessage(toCopy_, message) && ReceiveMessage(fromCopy_, &text);
    }
    for (int fd : {toCopy_, fromCopy_}) {
        ForgetPipe(fd);
        close(fd);
    }
    toCopy_ = fromCopy_ = -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    std::string ended = HowItEnded(status);
    if (ended.empty() && !answered) ended = "the kept copy sent nothing back";
    if (!ended.empty()) {
        text.clear();
        if (why) *why = ended;
    }
    return text;
}

void KeptCopy::Answer(const std::string& text) {
    CountTask(-1);
    SendMessage(toCopy_, text);
    close(toCopy_);
    std::fflush(nullptr);
    ReapLetGo(true);
    _exit(0);
}

void KeptCopy::LetGo() {
    if (!kept()) return;
    // Closing the pipe ends the copy's wait: it exits on its own, and is
    // reaped later, so that this process need not wait for its teardown.
    for (int fd : {toCopy_, fromCopy_}) {
        ForgetPipe(fd);
        close(fd);
    }
    toCopy_ = fromCopy_ = -1;
    LetGoPids().push_back(pid_);
    pid_ = -1;
    ReapLetGo(false);
}

}  // namespace rf
