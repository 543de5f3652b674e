// A durable queue of outgoing records (the analytics events waiting to be
// sent), kept in the store's own SQLite file beside the key-value entries:
//   outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE NOT NULL,
//          body TEXT NOT NULL)
// An Add is written to the file at once, in a transaction of its own, so a
// record survives a crash or a kill from the moment Add returns. A record
// leaves only through Remove, which its sender calls once the receiver has
// acknowledged its id. While no store file is open (the in-memory store of
// simulated attempts), the queue lives in memory and goes with the process.
//
// At most kMaxRows records are kept: past that the oldest are dropped, with
// one warning, so a device that is offline for months does not grow without
// bound. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rf {

class Outbox {
public:
    static constexpr const char* kTableName = "outbox";
    static constexpr size_t kMaxRows = 20000;

    struct Row {
        int64_t seq = 0;  // order of arrival
        std::string id;
        std::string body;
    };

    // Queues `body` under `id` (unique; a second Add of the same id is
    // ignored). False when it could not be kept.
    static bool Add(std::string_view id, std::string_view body);
    // The oldest `max` records, oldest first.
    static std::vector<Row> Oldest(size_t max);
    // Removes the records with these ids (unknown ids are ignored).
    static void Remove(const std::vector<std::string>& ids);
    static size_t Count();
    // Records reach the store file (false: memory only).
    static bool Durable();
};

}  // namespace rf
