// WriteFileAtomic and ReadTextFile over POSIX file calls, so that every step
// (write, fsync, rename, directory fsync) can be checked.
#include "platform/core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/core/log.h"

namespace rf {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

std::string Reason(std::string_view what, const fs::path& path, int err) {
    return std::string(what) + " " + Quoted(path) + ": " + std::strerror(err);
}

// The reason goes to one place only: the caller's string when there is one, the log otherwise. The
// constant false lets a caller end with "return Fail(...)".
bool Fail(std::string* error, std::string reason) {
    if (error) {
        *error = std::move(reason);
    } else {
        Log::Error(reason);
    }
    return false;
}

// Closes the descriptor on every path out.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    // Gives up ownership by leaving -1 behind, so the destructor cannot close the same number
    // again.
    int Release() { return std::exchange(fd, -1); }
};

// One write may take only part of the data: if 4 of 10 bytes go out, the next turn offers the
// other 6. A call interrupted by a signal is tried again. On false, errno still holds the cause
// for the caller.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Null when `path` may be replaced: it does not exist yet or is a regular
// file. A directory, device, FIFO, socket or symbolic link is never replaced.
std::optional<std::string> NotReplaceable(const fs::path& path) {
    struct stat info {};
    // lstat looks at a link itself; stat would follow it and report the target, so a link could
    // not be told apart.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return Reason("Cannot write", path, errno);
    }
    const char* what = nullptr;
    if (S_ISREG(info.st_mode)) return std::nullopt;
    if (S_ISDIR(info.st_mode)) what = "a directory";
    else if (S_ISLNK(info.st_mode)) what = "a symbolic link";
    else if (S_ISFIFO(info.st_mode)) what = "a FIFO";
    else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) what = "a device";
    else what = "a socket or other special file";
    return "Cannot write " + Quoted(path) + ": it is " + std::string(what) + ", and only a regular file is replaced";
}

}  // namespace

bool WriteFileAtomic(const fs::path& path, std::string_view contents, std::string* error) {
    // Shared by all threads of the process, so that concurrent writers draw different numbers; the
    // process id in the name keeps other processes apart.
    static std::atomic<unsigned> counter{0};
    if (path.empty() || !path.has_filename()) return Fail(error, "Cannot write " + Quoted(path) + ": no file name");
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (auto why = NotReplaceable(path)) return Fail(error, *why);

    Fd file;
    fs::path temp;
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        // The temporary file must share the target's folder, because rename cannot cross file
        // systems. For "data/a.txt", process 42 and counter 0 the name is "data/.a.txt.tmp-42-0".
        temp = folder / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                         std::to_string(counter.fetch_add(1)));
        file.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Only a name that is already taken is worth another try with the next number; O_EXCL
        // turns that case into EEXIST instead of opening the other file.
        if (file.fd < 0 && errno != EEXIST) break;
    }
    if (file.fd < 0) {
        const int err = errno;
        return Fail(error, Reason("Cannot write", path, err) + " (no temporary file could be made in " +
                               Quoted(folder) + ")");
    }

    // On any failure below: close, remove the temporary file, report.
    auto abandon = [&](std::string_view what, int err) {
        if (file.fd >= 0) ::close(file.Release());
        ::unlink(temp.c_str());
        return Fail(error, Reason(what, path, err));
    };

    // errno is read here as an argument, before abandon closes and unlinks, which could change it.
    if (!WriteAll(file.fd, contents)) return abandon("Cannot write", errno);
    // Synced before the rename, so that a crash does not leave the final name pointing at contents
    // that never reached the disk.
    if (::fsync(file.fd) != 0) return abandon("Cannot flush", errno);
    // Released even when close fails, since the number may by then belong to another thread's
    // file.
    if (::close(file.Release()) != 0) return abandon("Cannot finish writing", errno);
    // Checked again just before: the path may have changed while writing.
    if (auto why = NotReplaceable(path)) {
        ::unlink(temp.c_str());
        return Fail(error, *why);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) return abandon("Cannot replace", errno);

    // Make the rename itself durable; the new contents are in place either way.
    Fd dir;
    dir.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd >= 0) ::fsync(dir.fd);
    return true;
}

std::optional<std::string> ReadTextFile(const fs::path& path, std::string* error, size_t maxBytes) {
    auto fail = [&](std::string reason) -> std::optional<std::string> {
        if (error) *error = std::move(reason);
        return std::nullopt;
    };
    Fd file;
    // Non-blocking, so that opening a FIFO with no writer does not wait for one.
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0) return fail(Reason("Cannot open", path, errno));
    struct stat info {};
    // fstat asks about the opened file, so the checks hold for what is read even if the path is
    // renamed meanwhile.
    if (::fstat(file.fd, &info) != 0) return fail(Reason("Cannot read", path, errno));
    if (!S_ISREG(info.st_mode)) return fail("Cannot read " + Quoted(path) + ": not a regular file");
    if (static_cast<uint64_t>(info.st_size) > maxBytes)
        return fail("Cannot read " + Quoted(path) + ": " + std::to_string(info.st_size) + " bytes, more than the " +
                    std::to_string(maxBytes) + " allowed");
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags >= 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);

    std::string text;
    text.reserve(static_cast<size_t>(info.st_size));
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Reason("Cannot read", path, errno));
        }
        text.append(buffer, static_cast<size_t>(n));
        // Checked after each block because the file can grow after fstat: with a limit of 20000
        // bytes, a second full block makes 32768 and is refused.
        if (text.size() > maxBytes)
            return fail("Cannot read " + Quoted(path) + ": more than the " + std::to_string(maxBytes) +
                        " bytes allowed");
    }
    return text;
}

}  // namespace rf
