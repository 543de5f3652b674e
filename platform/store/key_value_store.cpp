// KeyValueStore over SQLite: the in-memory mirror, the pending-change set and
// the one-transaction commit; opening, checking and (when broken) moving the
// store file aside. See key_value_store.h for the file layout.
#include "platform/store/key_value_store.h"

#include <sqlite3.h>

#include <bit>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace rf {
namespace {

namespace fs = std::filesystem;

using Value = std::variant<int, float, std::string>;
using ValueMap = std::map<std::string, Value, std::less<>>;
using KeySet = std::set<std::string, std::less<>>;

// Milliseconds SQLite waits on a lock held by another connection before
// giving up (another copy of the game on the same data directory).
constexpr int kBusyTimeoutMs = 250;

constexpr const char* kCreateTableSql =
    "CREATE TABLE IF NOT EXISTS entries ("
    "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)";
constexpr const char* kSelectAllSql = "SELECT key, type, value FROM entries";
constexpr const char* kUpsertSql =
    "INSERT INTO entries (key, type, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* kDeleteSql = "DELETE FROM entries WHERE key = ?1";
constexpr const char* kDeleteAllSql = "DELETE FROM entries";

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// One open database with the statements a commit needs, prepared once.
struct Connection {
    sqlite3* db = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { Close(); }

    void Close() {
        for (sqlite3_stmt** s : {&begin, &commit, &rollback, &upsert, &remove, &removeAll}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }
};

struct State {
    ValueMap values;
    KeySet pending;     // keys changed since the last commit
    KeySet unreadable;  // rows in the file that were skipped at load
    bool clearAll = false;
    bool open = false;
    bool warnedMemoryOnly = false;
    bool commitFailing = false;
    uint64_t generation = 0;
    fs::path file;
    Connection conn;
    KeyValueStore::WriteObserver observer;
};

State& S() {
    static State state;
    return state;
}

// ---------------------------------------------------------------------------
// Opening

enum class OpenOutcome {
    Ok,
    Broken,       // the file is there but unusable: move it aside
    Unavailable,  // nothing to move aside, or a passing condition (busy, disk full)
};

struct OpenResult {
    OpenOutcome outcome = OpenOutcome::Ok;
    std::string why;
};

bool IsPassing(int rc) {
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_INTERRUPT:
            return true;
        default:
            return false;
    }
}

OpenResult Failure(sqlite3* db, int rc, std::string_view what, bool fileExisted) {
    std::string why(what);
    why += ": ";
    why += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const bool broken = fileExisted && !IsPassing(rc);
    return {broken ? OpenOutcome::Broken : OpenOutcome::Unavailable, std::move(why)};
}

int Prepare(sqlite3* db, const char* sql, sqlite3_stmt** out) {
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
}

const char* SqlTypeName(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "integer";
        case SQLITE_FLOAT: return "real";
        case SQLITE_TEXT: return "text";
        case SQLITE_BLOB: return "blob";
        default: return "null";
    }
}

// Reads one row into `values`; returns a warning (naming the key) when the
// row cannot be used.
std::string ReadRow(sqlite3_stmt* row, ValueMap& values, KeySet& unreadable) {
    if (sqlite3_column_type(row, 0) != SQLITE_TEXT) {
        return std::string("Store row with a ") + SqlTypeName(sqlite3_column_type(row, 0)) +
               " key skipped: keys are text";
    }
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)),
                    static_cast<size_t>(sqlite3_column_bytes(row, 0)));
    const int valueType = sqlite3_column_type(row, 2);
    const bool typeIsInt = sqlite3_column_type(row, 1) == SQLITE_INTEGER;
    const sqlite3_int64 type = typeIsInt ? sqlite3_column_int64(row, 1) : -1;

    if (type == static_cast<int>(KeyValueStore::StoredType::Int) && valueType == SQLITE_INTEGER) {
        const sqlite3_int64 v = sqlite3_column_int64(row, 2);
        if (v >= INT_MIN && v <= INT_MAX) {
            values.insert_or_assign(std::move(key), static_cast<int>(v));
            return {};
        }
    } else if (type == static_cast<int>(KeyValueStore::StoredType::Float)) {
        if (valueType == SQLITE_NULL) {  // SQLite stores NaN as NULL
            values.insert_or_assign(std::move(key), std::numeric_limits<float>::quiet_NaN());
            return {};
        }
        if (valueType == SQLITE_FLOAT || valueType == SQLITE_INTEGER) {
            const double v = sqlite3_column_double(row, 2);
            if (!std::isfinite(v) || std::fabs(v) <= FLT_MAX) {
                values.insert_or_assign(std::move(key), static_cast<float>(v));
                return {};
            }
        }
    } else if (type == static_cast<int>(KeyValueStore::StoredType::String) &&
               valueType == SQLITE_TEXT) {
        std::string text(reinterpret_cast<const char*>(sqlite3_column_text(row, 2)),
                         static_cast<size_t>(sqlite3_column_bytes(row, 2)));
        values.insert_or_assign(std::move(key), std::move(text));
        return {};
    }

    std::string typeText = typeIsInt ? std::to_string(type) : SqlTypeName(sqlite3_column_type(row, 1));
    std::string warning = "Store key " + Quoted(key) + " skipped: stored type " + typeText +
                          " with a " + SqlTypeName(valueType) +
                          " value is not an int, float or string this game wrote";
    unreadable.insert(std::move(key));
    return warning;
}

// Runs a statement that answers one row and gives its first column.
int FirstText(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* stmt = nullptr;
    int rc = Prepare(db, sql, &stmt);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            out = text ? text : "";
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(stmt);
    return rc;
}

int PrepareStatements(sqlite3* db, Connection& conn, sqlite3_stmt** selectAll) {
    int rc = Prepare(db, kSelectAllSql, selectAll);
    for (auto [sql, out] : {std::pair{"BEGIN IMMEDIATE", &conn.begin}, std::pair{"COMMIT", &conn.commit},
                            std::pair{"ROLLBACK", &conn.rollback}, std::pair{kUpsertSql, &conn.upsert},
                            std::pair{kDeleteSql, &conn.remove}, std::pair{kDeleteAllSql, &conn.removeAll}}) {
        if (rc == SQLITE_OK) rc = Prepare(db, sql, out);
    }
    return rc;
}

// Opens and checks the file, then loads it. A file that turns out to be
// broken or foreign is left as it was found: nothing is written to it
// before the checks pass.
OpenResult TryOpen(const fs::path& file, Connection& conn, ValueMap& values, KeySet& unreadable,
                   std::vector<std::string>& warnings) {
    std::error_code ec;
    const bool existed = fs::exists(file, ec) || fs::is_symlink(file, ec);

    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    conn.db = db;  // closed by conn on every path, even when opening failed
    if (rc != SQLITE_OK) return Failure(db, rc, "cannot be opened", existed);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (sqlite3_db_readonly(db, "main") == 1) {
        return {existed ? OpenOutcome::Broken : OpenOutcome::Unavailable, "cannot be opened for writing"};
    }

    // Reading the header and a structural check: garbage and damage show
    // up here rather than at the first commit.
    std::string check;
    rc = FirstText(db, "PRAGMA quick_check", check);
    if (rc != SQLITE_OK) return Failure(db, rc, "is not a valid database", existed);
    if (check != "ok") return {OpenOutcome::Broken, "is damaged: " + check};

    std::string tables;
    rc = FirstText(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'entries'", tables);
    if (rc != SQLITE_OK) return Failure(db, rc, "cannot be read", existed);
    const bool hasTable = tables != "0";

    // Statements that do not fit an existing table mean a foreign layout.
    sqlite3_stmt* selectAll = nullptr;
    if (hasTable && (rc = PrepareStatements(db, conn, &selectAll)) != SQLITE_OK) {
        sqlite3_finalize(selectAll);
        return Failure(db, rc, "has a different table layout", existed);
    }

    std::string mode;
    rc = FirstText(db, "PRAGMA journal_mode=WAL", mode);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && !hasTable) rc = sqlite3_exec(db, kCreateTableSql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && !hasTable) rc = PrepareStatements(db, conn, &selectAll);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(selectAll);
        return Failure(db, rc, "cannot be set up", existed);
    }
    if (mode != "wal") {
        warnings.push_back("Store file " + Quoted(file.string()) + " runs in journal mode " + mode + ", not WAL");
    }

    while ((rc = sqlite3_step(selectAll)) == SQLITE_ROW) {
        std::string warning = ReadRow(selectAll, values, unreadable);
        if (!warning.empty()) warnings.push_back(std::move(warning));
    }
    sqlite3_finalize(selectAll);
    if (rc != SQLITE_DONE) return Failure(db, rc, "cannot be read", existed);
    return {};
}

// Renames the file (and its -wal/-shm companions) to
// <file>.corrupt-<unix time>[-n] so nothing in it is lost.
bool MoveAside(const fs::path& file, fs::path& movedTo, std::string& why) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::string stamp = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    std::error_code ec;
    fs::path target = file;
    target += ".corrupt-" + stamp;
    for (int n = 1; fs::exists(target, ec) && n < 1000; ++n) {
        target = file;
        target += ".corrupt-" + stamp + "-" + std::to_string(n);
    }
    fs::rename(file, target, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    movedTo = target;
    // A stale -wal left next to a fresh store would be replayed into it, so
    // it goes with the file, or at worst is removed.
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::path from = file;
        from += suffix;
        if (!fs::exists(from, ec)) continue;
        fs::path to = target;
        to += suffix;
        fs::rename(from, to, ec);
        if (ec && !fs::remove(from, ec)) {
            why = "its " + std::string(suffix + 1) + " file " + Quoted(from.string()) + " stays: " + ec.message();
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Changes and commits

// `operation` names the first change made without a store, e.g. SetInt("x").
void WarnIfMemoryOnly(std::string_view operation, std::string_view key = {}) {
    State& s = S();
    if (s.open || s.warnedMemoryOnly) return;
    s.warnedMemoryOnly = true;
    std::string first(operation);
    first += key.empty() ? "()" : "(" + Quoted(key) + ")";
    Log::Warning("No store is open; " + first +
                 " and later changes are kept in memory only and will not be saved");
}

void MarkChanged(std::string_view key) {
    State& s = S();
    if (!s.unreadable.empty()) {
        if (auto it = s.unreadable.find(key); it != s.unreadable.end()) s.unreadable.erase(it);
    }
    if (!s.open) return;
    if (s.pending.find(key) == s.pending.end()) s.pending.emplace(key);
}

bool SameValue(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (const float* f = std::get_if<float>(&a)) {
        return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    }
    return a == b;
}

// A stored value as the write observer is given it.
KeyValueStore::WrittenValue Observed(const Value* v) {
    if (!v) return std::monostate{};
    return std::visit([](const auto& x) { return KeyValueStore::WrittenValue(x); }, *v);
}

void Assign(std::string_view operation, std::string_view key, Value value) {
    State& s = S();
    WarnIfMemoryOnly(operation, key);
    KeyValueStore::WrittenValue before;
    if (auto it = s.values.find(key); it != s.values.end()) {
        if (SameValue(it->second, value)) return;
        if (s.observer) before = Observed(&it->second);
        it->second = std::move(value);
    } else {
        s.values.emplace(std::string(key), std::move(value));
    }
    MarkChanged(key);
    if (s.observer) {
        auto it = s.values.find(key);
        s.observer(key, before, Observed(&it->second));
    }
}

template <typename T>
const T* Find(std::string_view key) {
    const State& s = S();
    auto it = s.values.find(key);
    return it == s.values.end() ? nullptr : std::get_if<T>(&it->second);
}

int Run(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc;
}

int WriteKey(const Connection& conn, const std::string& key, const Value* value) {
    if (!value) {
        sqlite3_bind_text64(conn.remove, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
        return Run(conn.remove);
    }
    sqlite3_stmt* up = conn.upsert;
    sqlite3_bind_text64(up, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (const int* i = std::get_if<int>(value)) {
        sqlite3_bind_int(up, 2, static_cast<int>(KeyValueStore::StoredType::Int));
        sqlite3_bind_int(up, 3, *i);
    } else if (const float* f = std::get_if<float>(value)) {
        sqlite3_bind_int(up, 2, static_cast<int>(KeyValueStore::StoredType::Float));
        sqlite3_bind_double(up, 3, static_cast<double>(*f));
    } else {
        const std::string& text = std::get<std::string>(*value);
        sqlite3_bind_int(up, 2, static_cast<int>(KeyValueStore::StoredType::String));
        sqlite3_bind_text64(up, 3, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    return Run(up);
}

// Writes every pending change in one transaction. On failure nothing of it
// is applied and the changes stay pending for the next commit.
bool Commit() {
    State& s = S();
    if (!s.open) return false;
    if (!s.clearAll && s.pending.empty()) return true;
    const Connection& conn = s.conn;

    int rc = Run(conn.begin);
    if (rc == SQLITE_DONE && s.clearAll) rc = Run(conn.removeAll);
    for (auto it = s.pending.begin(); rc == SQLITE_DONE && it != s.pending.end(); ++it) {
        auto found = s.values.find(*it);
        rc = WriteKey(conn, *it, found == s.values.end() ? nullptr : &found->second);
    }
    if (rc == SQLITE_DONE) rc = Run(conn.commit);

    if (rc != SQLITE_DONE) {
        const std::string why = sqlite3_errmsg(conn.db);
        if (!sqlite3_get_autocommit(conn.db)) Run(conn.rollback);
        if (!s.commitFailing) {
            Log::Error("Store commit to " + Quoted(s.file.string()) + " failed (" + why +
                       "); the changes stay pending and are retried");
        }
        s.commitFailing = true;
        return false;
    }
    if (s.commitFailing) Log::Info("Store commit to " + Quoted(s.file.string()) + " works again");
    s.commitFailing = false;
    s.pending.clear();
    s.clearAll = false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

int KeyValueStore::GetInt(std::string_view key, int defaultValue) {
    const int* v = Find<int>(key);
    return v ? *v : defaultValue;
}

float KeyValueStore::GetFloat(std::string_view key, float defaultValue) {
    const float* v = Find<float>(key);
    return v ? *v : defaultValue;
}

std::string KeyValueStore::GetString(std::string_view key, std::string_view defaultValue) {
    const std::string* v = Find<std::string>(key);
    return v ? *v : std::string(defaultValue);
}

void KeyValueStore::SetInt(std::string_view key, int value) { Assign("SetInt", key, Value(value)); }

void KeyValueStore::SetFloat(std::string_view key, float value) { Assign("SetFloat", key, Value(value)); }

void KeyValueStore::SetString(std::string_view key, std::string_view value) {
    // Compare first so an unchanged string costs no copy.
    if (const std::string* current = Find<std::string>(key); current && *current == value) return;
    Assign("SetString", key, Value(std::string(value)));
}

bool KeyValueStore::HasKey(std::string_view key) { return S().values.contains(key); }

void KeyValueStore::DeleteKey(std::string_view key) {
    State& s = S();
    WarnIfMemoryOnly("DeleteKey", key);
    auto it = s.values.find(key);
    const bool unreadable = s.unreadable.find(key) != s.unreadable.end();
    if (it == s.values.end() && !unreadable) return;
    KeyValueStore::WrittenValue before;
    if (it != s.values.end()) {
        if (s.observer) before = Observed(&it->second);
        s.values.erase(it);
    }
    MarkChanged(key);
    if (s.observer && !std::holds_alternative<std::monostate>(before)) s.observer(key, before, std::monostate{});
}

void KeyValueStore::DeleteAll() {
    State& s = S();
    WarnIfMemoryOnly("DeleteAll");
    ValueMap removed;
    if (s.observer) removed.swap(s.values);
    s.values.clear();
    s.unreadable.clear();
    s.pending.clear();
    s.clearAll = s.open;
    if (s.observer)
        for (const auto& [key, value] : removed) s.observer(key, Observed(&value), std::monostate{});
}

KeyValueStore::WriteObserver KeyValueStore::SetWriteObserver(WriteObserver observer) {
    return std::exchange(S().observer, std::move(observer));
}

bool KeyValueStore::Save() {
    if (!S().open) {
        WarnIfMemoryOnly("Save");
        return false;
    }
    return Commit();
}

bool KeyValueStore::Open(const fs::path& dataDir) {
    Close();
    State& s = S();
    ++s.generation;
    const fs::path file = dataDir / kFileName;

    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec) {
        Log::Error("Store directory " + Quoted(dataDir.string()) + " cannot be created (" + ec.message() +
                   "); values are kept in memory only");
        return false;
    }

    std::vector<std::string> warnings;
    OpenResult result = TryOpen(file, s.conn, s.values, s.unreadable, warnings);
    if (result.outcome == OpenOutcome::Broken) {
        // SQLite deletes a -wal it cannot use when the last connection
        // closes; keep it so it moves aside with the file.
        if (s.conn.db) {
            int keep = 1;
            sqlite3_file_control(s.conn.db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
        }
        s.conn.Close();
        s.values.clear();
        s.unreadable.clear();
        warnings.clear();
        fs::path movedTo;
        std::string moveError;
        if (!MoveAside(file, movedTo, moveError)) {
            Log::Error("Store file " + Quoted(file.string()) + " " + result.why + " and cannot be moved aside (" +
                       moveError + "); values are kept in memory only");
            return false;
        }
        Log::Error("Store file " + Quoted(file.string()) + " " + result.why + "; moved it to " + Quoted(movedTo.string()) +
                   " and started a fresh store");
        result = TryOpen(file, s.conn, s.values, s.unreadable, warnings);
    }
    if (result.outcome != OpenOutcome::Ok) {
        s.conn.Close();
        s.values.clear();
        s.unreadable.clear();
        Log::Error("Store file " + Quoted(file.string()) + " " + result.why + "; values are kept in memory only");
        return false;
    }
    for (const std::string& w : warnings) Log::Warning(w);
    s.file = file;
    s.open = true;
    return true;
}

void KeyValueStore::Close() {
    State& s = S();
    ++s.generation;
    if (s.open) Commit();
    s.conn.Close();
    s.open = false;
    s.values.clear();
    s.pending.clear();
    s.unreadable.clear();
    s.clearAll = false;
    s.warnedMemoryOnly = false;
    s.commitFailing = false;
    s.file.clear();
}

void KeyValueStore::OpenInMemory() {
    Close();
    S().warnedMemoryOnly = true;  // memory only on purpose: no warning
}

bool KeyValueStore::IsOpen() { return S().open; }

fs::path KeyValueStore::Folder() { return S().open ? S().file.parent_path() : fs::path(); }

sqlite3* KeyValueStore::Connection() { return S().open ? S().conn.db : nullptr; }

uint64_t KeyValueStore::Generation() { return S().generation; }

void KeyValueStore::CommitIfDirty() {
    if (IsDirty()) Commit();
}

bool KeyValueStore::IsDirty() {
    const State& s = S();
    return s.open && (s.clearAll || !s.pending.empty());
}

namespace {
// The frame loop commits and saves the store without knowing it (see the header).
[[maybe_unused]] const bool kFrameLoopSaves =
    (Engine::RegisterSavedState({&KeyValueStore::CommitIfDirty, [] { KeyValueStore::Save(); }}), true);
}  // namespace

}  // namespace rf
