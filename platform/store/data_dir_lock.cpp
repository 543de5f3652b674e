// The data directory's lock: flock on a file of its own, kept open for the
// life of the process (closed on exec, so no child inherits it).
#include "platform/store/data_dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rf {
namespace {

struct LockState {
    int fd = -1;
    DataDirLock::Status status = DataDirLock::Status::None;
    std::string holder;
};

LockState& L() {
    static LockState state;
    return state;
}

std::string ReadHolder(int fd) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    std::string holder;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) holder += text[i];
    return holder;
}

}  // namespace

DataDirLock::Status DataDirLock::Acquire(const std::filesystem::path& dir, std::string* holder) {
    Release();
    LockState& l = L();
    const std::filesystem::path file = dir / kFileName;
    // Never through a link: the lock file is ours to write.
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);  // a read-only folder or file
    if (fd < 0) {
        l.status = Status::Unavailable;
        return l.status;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        l.holder = error == EWOULDBLOCK ? ReadHolder(fd) : "";
        close(fd);
        if (holder) *holder = l.holder;
        l.status = error == EWOULDBLOCK ? Status::InUse : Status::Unavailable;
        return l.status;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = pwrite(fd, pid.data(), pid.size(), 0);
    }
    l.fd = fd;
    l.status = Status::Held;
    return l.status;
}

void DataDirLock::Release() {
    LockState& l = L();
    if (l.fd >= 0) close(l.fd);  // the lock goes with the descriptor
    l.fd = -1;
    l.status = Status::None;
    l.holder.clear();
}

DataDirLock::Status DataDirLock::Current() { return L().status; }

const std::string& DataDirLock::Holder() { return L().holder; }

}  // namespace rf
