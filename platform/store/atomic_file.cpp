// WriteFileAtomic and ReadTextFile over POSIX file calls, so that every step
// (write, fsync, rename, directory fsync) can be checked.
#include "platform/store/atomic_file.h"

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

// Replaces a file's contents as a whole and reads regular files back as text. The writer fills a
// uniquely named temporary file in the target's folder, flushes and closes it, then renames it
// over the target, so someone opening the path gets the old contents or the new ones, not a
// mixture. Fd closes descriptors on early returns, and failed system calls are reported with a
// reason built from errno.
std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

std::string Reason(std::string_view what, const fs::path& path, int err) {
    return std::string(what) + " " + Quoted(path) + ": " + std::strerror(err);
}

// Returns false so a caller can report and return in one statement; without an error string to
// fill, the reason goes to the log.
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
    // Gives up ownership: fd becomes -1, so the destructor does not close the same number again.
    int Release() { return std::exchange(fd, -1); }
};

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take only part of the data: if 4096 of 10000 bytes go, the next round sends
        // the remaining 5904.
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool WriteFileAtomic(const fs::path& path, std::string_view contents, std::string* error) {
    static std::atomic<unsigned> counter{0};
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");

    Fd file;
    fs::path temp;
    // The process id and counter keep concurrent writers apart. O_EXCL refuses a name that already
    // exists, and EEXIST moves on to the next number; other errors end the loop.
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        temp = folder / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                         std::to_string(counter.fetch_add(1)));
        file.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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

    // errno is passed as an argument, so it is read before abandon's close and unlink can change
    // it.
    if (!WriteAll(file.fd, contents)) return abandon("Cannot write", errno);
    if (::fsync(file.fd) != 0) return abandon("Cannot flush", errno);
    // Released before the result is known, so after a failed close neither abandon nor Fd closes
    // the descriptor again.
    if (::close(file.Release()) != 0) return abandon("Cannot finish writing", errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return abandon("Cannot replace", errno);

    // Make the rename itself durable; the new contents are in place either way.
    Fd dir;
    dir.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd >= 0) ::fsync(dir.fd);
    return true;
}

std::optional<std::string> ReadTextFile(const fs::path& path, std::string* error) {
    // Unlike Fail, this logs nothing when the caller gave no error string.
    auto fail = [&](std::string reason) -> std::optional<std::string> {
        if (error) *error = std::move(reason);
        return std::nullopt;
    };
    Fd file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return fail(Reason("Cannot open", path, errno));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return fail(Reason("Cannot read", path, errno));
    if (!S_ISREG(info.st_mode)) return fail("Cannot read " + Quoted(path) + ": not a regular file");

    std::string text;
    // The size only sets the starting capacity; the loop below goes on until read returns 0.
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
    }
    return text;
}

}  // namespace rf
