#include "tools/level/process_pool.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

namespace rf {

int DefaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(cores), 1, 64);
}

void RunForked(const std::vector<std::function<std::string()>>& tasks, int jobs,
               const std::function<void(size_t index, std::string text, const std::string& why)>& done) {
    struct Running {
        pid_t pid;
        int fd;
        size_t index;
        std::string text;
    };
    std::vector<Running> running;
    size_t next = 0;
    jobs = std::max(1, jobs);
    auto start = [&](size_t index) {
        int fds[2];
        std::fflush(nullptr);
        if (pipe(fds) != 0) {
            done(index, "", std::string("no pipe: ") + std::strerror(errno));
            return;
        }
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            done(index, "", std::string("no fork: ") + std::strerror(errno));
            return;
        }
        if (pid == 0) {
            close(fds[0]);
            std::string out;
            try {
                out = tasks[index]();
            } catch (...) {
                out.clear();
            }
            const char* p = out.data();
            size_t left = out.size();
            while (left > 0) {
                const ssize_t n = write(fds[1], p, left);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                p += n;
                left -= static_cast<size_t>(n);
            }
            close(fds[1]);
            std::fflush(nullptr);
            _exit(0);
        }
        close(fds[1]);
        running.push_back({pid, fds[0], index, {}});
    };
    while (next < tasks.size() || !running.empty()) {
        while (next < tasks.size() && static_cast<int>(running.size()) < jobs) start(next++);
        if (running.empty()) continue;
        std::vector<pollfd> polls;
        for (const Running& r : running) polls.push_back({r.fd, POLLIN, 0});
        if (poll(polls.data(), polls.size(), -1) < 0) {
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
            int status = 0;
            while (waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
            }
            std::string why;
            if (WIFSIGNALED(status))
                why = std::string("the child process died of signal ") + std::to_string(WTERMSIG(status)) + " (" +
                      strsignal(WTERMSIG(status)) + ")";
            else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                why = "the child process exited with status " + std::to_string(WEXITSTATUS(status));
            else if (r.text.empty())
                why = "the child process sent nothing back";
            Running finished = std::move(r);
            running.erase(running.begin() + static_cast<long>(i));
            done(finished.index, why.empty() ? std::move(finished.text) : std::string(), why);
        }
    }
}

}  // namespace rf
