// One game per data directory. The copy of the game that plays on a data
// directory holds an exclusive lock on <data dir>/rodeoflip.lock (flock),
// which the system drops with the process however it ends, so a killed
// game never leaves a stale lock behind. The file holds the holder's
// process id, for the message a second copy shows. Main thread only.
#pragma once

#include <filesystem>
#include <string>

namespace rf {

class DataDirLock {
public:
    static constexpr const char* kFileName = "rodeoflip.lock";

    enum class Status {
        None,         // not tried yet, or released
        Held,         // this process holds the directory
        InUse,        // another process holds it
        Unavailable,  // the lock file cannot be made (a read-only folder): nobody can save there
    };

    // Tries to take the lock of `dir` without waiting, releasing any lock
    // this process held before. On InUse, `holder` gets the other process's
    // id as its lock file names it ("" when it cannot be read).
    static Status Acquire(const std::filesystem::path& dir, std::string* holder = nullptr);
    static void Release();
    static Status Current();
    // The other process's id from the last Acquire that found the directory in use.
    static const std::string& Holder();
};

}  // namespace rf
