/*
 * Queues outgoing records in a SQLite table, or in a process-wide memory queue when Db() gives no
 * connection. Add, Oldest, Remove and Count each ask Db() afresh which of the two to use, and keep
 * the same arrival order in both through seq. Add ends by trimming to the cap, while Oldest only
 * reads, so a record is handed out again until Remove is called with its id. Warnings are logged
 * once per store generation, as their flags sit in the same state that Db() resets.
 */
#include "platform/store/outbox.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/core/log.h"
#include "platform/store/key_value_store.h"

namespace rf {
namespace {

constexpr const char* kCreateSql =
    "CREATE TABLE IF NOT EXISTS outbox ("
    "seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE NOT NULL, body TEXT NOT NULL)";

struct MemoryQueue {
    // Starts at the largest value, so the first Db() call sees a mismatch unless the store's
    // generation is that very number.
    uint64_t generation = ~uint64_t{0};
    bool tableReady = false;
    bool warnedFull = false;
    bool warnedFailing = false;
    int64_t nextSeq = 1;
    std::vector<Outbox::Row> rows;  // used while no file is open
};

MemoryQueue& Q() {
    static MemoryQueue q;
    return q;
}

// The file's connection with the table made, or null for the memory queue.
// A store opened or closed since the last call starts a fresh memory queue.
sqlite3* Db() {
    MemoryQueue& q = Q();
    // The reset also clears tableReady, so a newly opened file gets its own CREATE TABLE.
    if (q.generation != KeyValueStore::Generation()) {
        q = MemoryQueue{};
        q.generation = KeyValueStore::Generation();
    }
    sqlite3* db = KeyValueStore::Connection();
    if (!db) return nullptr;
    if (!q.tableReady) {
        if (sqlite3_exec(db, kCreateSql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            Log::Error(std::string("Outbox table cannot be made (") + sqlite3_errmsg(db) +
                       "); records are kept in memory only");
            return nullptr;
        }
        q.tableReady = true;
    }
    return db;
}

void Failing(sqlite3* db, const char* what) {
    MemoryQueue& q = Q();
    if (q.warnedFailing) return;
    q.warnedFailing = true;
    Log::Error(std::string("Outbox ") + what + " failed: " + sqlite3_errmsg(db));
}

// Finalizes its statement on scope exit. A failed prepare leaves s null, and sqlite3_step then
// returns an error, so callers notice at the step.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    // SQLITE_STATIC makes SQLite keep the pointer without copying: the text must stay alive and
    // unchanged until the step is done.
    void Text(int i, std::string_view t) { sqlite3_bind_text64(s, i, t.data(), t.size(), SQLITE_STATIC, SQLITE_UTF8); }
    std::string Column(int i) {
        // The text is fetched before its byte count, so the count is that of the UTF-8 form.
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
    }
};

void DropOldestOverCap(sqlite3* db) {
    MemoryQueue& q = Q();
    const size_t count = Outbox::Count();
    if (count <= Outbox::kMaxRows) return;
    // With kMaxRows at 20000, a count of 20001 drops one row.
    const size_t drop = count - Outbox::kMaxRows;
    if (!q.warnedFull) {
        q.warnedFull = true;
        Log::Warning("Outbox holds more than " + std::to_string(Outbox::kMaxRows) +
                     " records; the oldest are dropped");
    }
    if (!db) {
        q.rows.erase(q.rows.begin(), q.rows.begin() + static_cast<std::ptrdiff_t>(drop));
        return;
    }
    // The subquery picks the lowest seq values, since a plain DELETE takes LIMIT only in specially
    // built SQLite.
    Statement del(db, "DELETE FROM outbox WHERE seq IN (SELECT seq FROM outbox ORDER BY seq LIMIT ?1)");
    sqlite3_bind_int64(del.s, 1, static_cast<sqlite3_int64>(drop));
    if (sqlite3_step(del.s) != SQLITE_DONE) Failing(db, "trim");
}

}  // namespace

bool Outbox::Add(std::string_view id, std::string_view body) {
    sqlite3* db = Db();
    MemoryQueue& q = Q();
    if (!db) {
        // A duplicate counts as success and the first body stays; OR IGNORE below does the same
        // for the table.
        if (std::any_of(q.rows.begin(), q.rows.end(), [&](const Row& r) { return r.id == id; })) return true;
        q.rows.push_back({q.nextSeq++, std::string(id), std::string(body)});
        DropOldestOverCap(nullptr);
        return true;
    }
    Statement add(db, "INSERT OR IGNORE INTO outbox (id, body) VALUES (?1, ?2)");
    add.Text(1, id);
    add.Text(2, body);
    if (sqlite3_step(add.s) != SQLITE_DONE) {
        Failing(db, "write");
        return false;
    }
    DropOldestOverCap(db);
    return true;
}

std::vector<Outbox::Row> Outbox::Oldest(size_t max) {
    sqlite3* db = Db();
    std::vector<Row> out;
    if (!db) {
        const MemoryQueue& q = Q();
        // Clamped to the queue's size: asking for 5 of 3 rows copies 3.
        out.assign(q.rows.begin(), q.rows.begin() + static_cast<std::ptrdiff_t>(std::min(max, q.rows.size())));
        return out;
    }
    Statement sel(db, "SELECT seq, id, body FROM outbox ORDER BY seq LIMIT ?1");
    sqlite3_bind_int64(sel.s, 1, static_cast<sqlite3_int64>(max));
    int rc;
    while ((rc = sqlite3_step(sel.s)) == SQLITE_ROW) out.push_back({sqlite3_column_int64(sel.s, 0), sel.Column(1), sel.Column(2)});
    // Rows read before a failure are still returned.
    if (rc != SQLITE_DONE) Failing(db, "read");
    return out;
}

void Outbox::Remove(const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    sqlite3* db = Db();
    if (!db) {
        std::erase_if(Q().rows, [&](const Row& r) { return std::find(ids.begin(), ids.end(), r.id) != ids.end(); });
        return;
    }
    // One transaction for the lot: either every acknowledged record goes or none does.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        Failing(db, "remove");
        return;
    }
    Statement del(db, "DELETE FROM outbox WHERE id = ?1");
    bool ok = true;
    for (const std::string& id : ids) {
        del.Text(1, id);
        // After one failure no further delete runs. An id matching no row still steps to
        // SQLITE_DONE.
        ok = ok && sqlite3_step(del.s) == SQLITE_DONE;
        // A stepped statement must be reset before it can be bound again.
        sqlite3_reset(del.s);
    }
    if (!ok || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        Failing(db, "remove");
        // Logged before this call, which would replace the connection's error message. A failed
        // COMMIT can leave the transaction open, and the next BEGIN would then fail.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

size_t Outbox::Count() {
    sqlite3* db = Db();
    if (!db) return Q().rows.size();
    Statement count(db, "SELECT count(*) FROM outbox");
    // A failed count reads as 0, so DropOldestOverCap then deletes nothing.
    return sqlite3_step(count.s) == SQLITE_ROW ? static_cast<size_t>(sqlite3_column_int64(count.s, 0)) : 0;
}

bool Outbox::Durable() { return Db() != nullptr; }

}  // namespace rf
