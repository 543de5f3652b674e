// KeyValueStore over SQLite: the in-memory mirror, the pending-change set and
// the one-transaction commit; opening, checking and (when broken) moving the
// store file aside. See key_value_store.h for the file layout.
#include "platform/store/key_value_store.h"

#include <sqlite3.h>

#include <bit>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <type_traits>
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

// Milliseconds SQLite waits on a lock held by another process (a backup
// or a database tool) before giving up: at opening, and then at Save, at
// the first commit after a working one and for the outbox's writes. After
// a commit found the file locked, the end-of-frame tries do not wait, so a
// long-held lock never stalls play.
constexpr int kOpenBusyTimeoutMs = 1000;
constexpr int kBusyTimeoutMs = 250;
// Frames between tries to reopen a store that cannot be written, and
// between commit tries after a failure other than a lock (a full disk).
constexpr int kRetryFrames = 60;
// The game's mark in the file header (PRAGMA application_id): "RFLP".
constexpr uint32_t kApplicationId = 0x52464c50;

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

    // Takes over the other's database and statements.
    void TakeFrom(Connection& other) {
        Close();
        db = std::exchange(other.db, nullptr);
        begin = std::exchange(other.begin, nullptr);
        commit = std::exchange(other.commit, nullptr);
        rollback = std::exchange(other.rollback, nullptr);
        upsert = std::exchange(other.upsert, nullptr);
        remove = std::exchange(other.remove, nullptr);
        removeAll = std::exchange(other.removeAll, nullptr);
    }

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
    KeySet warnedKeys;  // keys whose wrong-type read has been warned about
    bool clearAll = false;
    bool open = false;  // a writable file is open
    KeyValueStore::SaveState mode = KeyValueStore::SaveState::InMemory;
    bool fileWins = false;  // the file could not be read: at reopening its values win
    bool warnedMemoryOnly = false;
    bool commitFailing = false;
    bool busyFailing = false;  // the last commit found the file locked
    int retryIn = 0;           // frames until the next try
    uint64_t generation = 0;
    fs::path dir;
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
    bool foreign = false;  // broken because another program's: moved aside as such
};

// Only what says the file's bytes are no database of ours makes it broken;
// a lock, a full disk, a read-only file or folder and missing rights pass
// (or are the player's to mend) and never cost the file its place.
bool IsPassing(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
        case SQLITE_ERROR:
        case SQLITE_MISMATCH:
        case SQLITE_SCHEMA:
            return false;
        default:
            return true;
    }
}

OpenResult Failure(sqlite3* db, int rc, std::string_view what, bool fileExisted) {
    const bool broken = fileExisted && !IsPassing(rc);
    // A passing condition is no fault of the file's: say what it is.
    std::string why(broken || !fileExisted ? what : "cannot be used now");
    why += ": ";
    why += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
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
    const char* sqlType = SqlTypeName(valueType);
    std::string warning = "Store key " + Quoted(key) + " skipped: stored type " + typeText +
                          (sqlType[0] == 'i' ? " with an " : " with a ") + sqlType +
                          " value is not an int, float or string this game wrote (or lies beyond its range)";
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

// What is at the store's path, told from its bytes before SQLite opens it,
// so that a file that is not ours is never written to.
enum class Found { Nothing, Ours, Unknown, Foreign, NotADatabase, NotAFile, Unreadable };

uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

Found Inspect(const fs::path& file, std::string& why) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(file, ec);
    if (ec || status.type() == fs::file_type::not_found) return Found::Nothing;
    if (!fs::is_regular_file(file, ec)) {
        why = "is not a regular file";
        return Found::NotAFile;
    }
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) {
        why = std::string("cannot be read: ") + std::strerror(errno);
        return Found::Unreadable;
    }
    unsigned char header[100] = {};
    const size_t got = std::fread(header, 1, sizeof header, in);
    const bool readError = std::ferror(in) != 0;
    std::fclose(in);
    if (readError) {
        why = "cannot be read";
        return Found::Unreadable;
    }
    if (got == 0) return Found::Nothing;  // an empty file is an empty database to SQLite
    // The header's fixed fields: the magic, a page size that is a power
    // of two from 512 to 65536 (1 stands for 65536), and the payload fractions.
    const unsigned pageSize = (unsigned{header[16]} << 8) | header[17];
    const bool pageSizeOk = pageSize == 1 || (pageSize >= 512 && (pageSize & (pageSize - 1)) == 0);
    if (got < sizeof header || std::memcmp(header, "SQLite format 3", 16) != 0 || !pageSizeOk ||
        header[21] != 64 || header[22] != 32 || header[23] != 32) {
        why = "is not a valid database";
        return Found::NotADatabase;
    }
    const uint32_t id = BigEndian32(header + 68);
    if (id == kApplicationId) return Found::Ours;
    if (id != 0) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", id);
        why = std::string("is another program's database (application id ") + text + ")";
        return Found::Foreign;
    }
    return Found::Unknown;  // the game's older stores carry no mark
}

// For a database without the game's mark: ours when its tables are the
// store's own (entries, the outbox and SQLite's sequence table), foreign
// when it holds any other table or none. Read through a read-only
// connection that neither checkpoints nor drops a -wal it finds.
bool LooksForeign(const fs::path& file, std::string& why) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;  // the opening proper tells why
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    int keep = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    sqlite3_busy_timeout(db, kOpenBusyTimeoutMs);
    sqlite3_stmt* stmt = nullptr;
    int ours = 0, others = 0;
    std::string other;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &stmt, nullptr) ==
        SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const char* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            const std::string_view n = name ? name : "";
            if (n == "entries" || n == "outbox" || n == "sqlite_sequence") {
                ++ours;
            } else if (others++ == 0) {
                other = std::string(n);
            }
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    if (others > 0) {
        why = "is another program's database (it holds a table " + Quoted(other) + ")";
        return true;
    }
    if (ours == 0) {
        why = "is another program's database (an empty one without the game's mark)";
        return true;
    }
    return false;
}

// Sets up a database that has just been found to be ours (or is new): the
// game's mark, WAL, the table and the statements.
OpenResult SetUp(sqlite3* db, Connection& conn, sqlite3_stmt** selectAll, bool hasTable, bool existed,
                 const fs::path& file, std::vector<std::string>& warnings) {
    std::string id;
    int rc = FirstText(db, "PRAGMA application_id", id);
    if (rc == SQLITE_OK && id != std::to_string(static_cast<int32_t>(kApplicationId))) {
        const std::string sql = "PRAGMA application_id = " + std::to_string(static_cast<int32_t>(kApplicationId));
        rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    std::string mode;
    if (rc == SQLITE_OK) rc = FirstText(db, "PRAGMA journal_mode=WAL", mode);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && !hasTable) rc = sqlite3_exec(db, kCreateTableSql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && !hasTable) rc = PrepareStatements(db, conn, selectAll);
    if (rc != SQLITE_OK) return Failure(db, rc, "cannot be set up", existed);
    if (mode != "wal") {
        warnings.push_back("Store file " + Quoted(file.string()) + " runs in journal mode " + mode + ", not WAL");
    }
    return {};
}

// Opens and checks the file, then loads it; with `readOnly` only loads it,
// through a connection that writes nothing. A file that turns out to be
// broken or foreign is left as it was found: nothing is written to it
// before the checks pass.
OpenResult TryOpen(const fs::path& file, Connection& conn, ValueMap& values, KeySet& unreadable,
                   std::vector<std::string>& warnings, bool readOnly = false) {
    std::string why;
    const Found found = Inspect(file, why);
    const bool existed = found != Found::Nothing;
    switch (found) {
        case Found::NotAFile:
        case Found::NotADatabase:
            return {OpenOutcome::Broken, why};
        case Found::Foreign:
            return {OpenOutcome::Broken, why, true};
        case Found::Unreadable:
            return {OpenOutcome::Unavailable, why};
        case Found::Unknown:
            if (LooksForeign(file, why)) return {OpenOutcome::Broken, why, true};
            break;
        default:
            break;
    }
    if (readOnly && !existed) return {OpenOutcome::Unavailable, "does not exist yet"};

    sqlite3* db = nullptr;
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    conn.db = db;  // closed by conn on every path, even when opening failed
    if (rc != SQLITE_OK) return Failure(db, rc, "cannot be opened", existed);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kOpenBusyTimeoutMs);
    if (readOnly) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        int keep = 1;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    } else if (sqlite3_db_readonly(db, "main") == 1) {
        return {OpenOutcome::Unavailable, "cannot be opened for writing"};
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
    if (readOnly) {
        if (!hasTable) return {};
        rc = Prepare(db, kSelectAllSql, &selectAll);
    } else if (hasTable) {
        rc = PrepareStatements(db, conn, &selectAll);
    }
    if (rc != SQLITE_OK) {
        sqlite3_finalize(selectAll);
        return Failure(db, rc, "has a different table layout", existed);
    }
    if (!readOnly) {
        OpenResult setUp = SetUp(db, conn, &selectAll, hasTable, existed, file, warnings);
        if (setUp.outcome != OpenOutcome::Ok) {
            sqlite3_finalize(selectAll);
            return setUp;
        }
    }

    while ((rc = sqlite3_step(selectAll)) == SQLITE_ROW) {
        std::string warning = ReadRow(selectAll, values, unreadable);
        if (!warning.empty()) warnings.push_back(std::move(warning));
    }
    sqlite3_finalize(selectAll);
    if (rc != SQLITE_DONE) return Failure(db, rc, "cannot be read", existed);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return {};
}

// Renames the file (and its -wal/-shm companions) to
// <file>.<suffix>-<unix time>[-n] so nothing in it is lost.
bool MoveAside(const fs::path& file, const char* suffix, fs::path& movedTo, std::string& why) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::string stamp = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    std::error_code ec;
    const std::string base = file.string() + "." + suffix + "-" + stamp;
    fs::path target = base;
    for (int n = 1; fs::exists(fs::symlink_status(target, ec)) && n < 1000; ++n) target = base + "-" + std::to_string(n);
    fs::rename(file, target, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    movedTo = target;
    // A stale -wal left next to a fresh store would be replayed into it, so
    // it goes with the file, or at worst is removed.
    for (const char* companion : {"-wal", "-shm"}) {
        fs::path from = file;
        from += companion;
        if (!fs::exists(fs::symlink_status(from, ec))) continue;
        fs::path to = target;
        to += companion;
        fs::rename(from, to, ec);
        if (ec && !fs::remove(from, ec)) {
            why = "its " + std::string(companion + 1) + " file " + Quoted(from.string()) + " stays: " + ec.message();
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
    if (s.mode != KeyValueStore::SaveState::InMemory || s.warnedMemoryOnly) return;
    s.warnedMemoryOnly = true;
    std::string first(operation);
    first += key.empty() ? "()" : "(" + Quoted(key) + ")";
    Log::Warning("No store is open; " + first +
                 " and later changes are kept in memory only and will not be saved");
}

// Changes are remembered while a file is open and while one that cannot
// be written now is retried; the player's choice to save nothing keeps
// none, and neither does a store that lives in memory.
bool KeepsChanges() {
    const State& s = S();
    return s.open || s.mode == KeyValueStore::SaveState::CannotSaveNow;
}

void MarkChanged(std::string_view key) {
    State& s = S();
    if (!s.unreadable.empty()) {
        if (auto it = s.unreadable.find(key); it != s.unreadable.end()) s.unreadable.erase(it);
    }
    if (!KeepsChanges()) return;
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

const char* TypeName(const Value& v) {
    switch (v.index()) {
        case 0: return "an int";
        case 1: return "a float";
        default: return "a string";
    }
}

std::string DefaultText(int v) { return std::to_string(v); }
std::string DefaultText(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}
std::string DefaultText(std::string_view v) { return Quoted(v); }

// A stored value read as another type than it holds, or a row that could
// not be read at all: one warning per key, naming the key and the default
// the game goes on with. Values set in a store that lives in memory are
// the game's own and are not warned about.
template <typename T, typename D>
void WarnDefault(std::string_view key, const Value* held, const D& defaultValue) {
    State& s = S();
    if (s.mode == KeyValueStore::SaveState::InMemory) return;
    if (s.warnedKeys.find(key) != s.warnedKeys.end()) return;
    s.warnedKeys.emplace(key);
    const char* wanted = std::is_same_v<T, int> ? "an int" : std::is_same_v<T, float> ? "a float" : "a string";
    const std::string what = held ? std::string("holds ") + TypeName(*held) + ", not " + wanted
                                  : std::string("could not be read as ") + wanted;
    Log::Warning("Store key " + Quoted(key) + " " + what + "; the default " + DefaultText(defaultValue) +
                 " is used");
}

template <typename T, typename D>
const T* Find(std::string_view key, const D& defaultValue) {
    State& s = S();
    auto it = s.values.find(key);
    if (it == s.values.end()) {
        if (!s.unreadable.empty() && s.unreadable.find(key) != s.unreadable.end())
            WarnDefault<T>(key, nullptr, defaultValue);
        return nullptr;
    }
    const T* v = std::get_if<T>(&it->second);
    if (!v) WarnDefault<T>(key, &it->second, defaultValue);
    return v;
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
// is applied and the changes stay pending for the next commit. `wait`
// lets SQLite wait out another process's lock (the busy timeout).
bool Commit(bool wait) {
    State& s = S();
    if (!s.open) return false;
    if (!s.clearAll && s.pending.empty()) return true;
    const Connection& conn = s.conn;
    const bool waits = wait || !s.busyFailing;
    if (!waits) sqlite3_busy_timeout(conn.db, 0);

    int rc = Run(conn.begin);
    if (rc == SQLITE_DONE && s.clearAll) rc = Run(conn.removeAll);
    for (auto it = s.pending.begin(); rc == SQLITE_DONE && it != s.pending.end(); ++it) {
        auto found = s.values.find(*it);
        rc = WriteKey(conn, *it, found == s.values.end() ? nullptr : &found->second);
    }
    if (rc == SQLITE_DONE) rc = Run(conn.commit);
    if (!waits) sqlite3_busy_timeout(conn.db, kBusyTimeoutMs);

    if (rc != SQLITE_DONE) {
        const int code = sqlite3_extended_errcode(conn.db) & 0xff;
        const std::string why = sqlite3_errmsg(conn.db);
        if (!sqlite3_get_autocommit(conn.db)) Run(conn.rollback);
        if (!s.commitFailing) {
            Log::Error("Store commit to " + Quoted(s.file.string()) + " failed (" + why +
                       "); the changes stay pending and are retried");
        }
        s.commitFailing = true;
        s.busyFailing = code == SQLITE_BUSY || code == SQLITE_LOCKED;
        s.retryIn = s.busyFailing ? 0 : kRetryFrames;
        return false;
    }
    if (s.commitFailing) Log::Info("Store commit to " + Quoted(s.file.string()) + " works again");
    s.commitFailing = false;
    s.busyFailing = false;
    s.retryIn = 0;
    s.pending.clear();
    s.clearAll = false;
    return true;
}

void ForgetValues() {
    State& s = S();
    s.values.clear();
    s.unreadable.clear();
    s.warnedKeys.clear();
}

// Reads every row of an open store into `values` (rows that cannot be read
// go to `unreadable`, with a warning each). SQLITE_DONE when all were read.
int ReadEveryRow(sqlite3* db, ValueMap& values, KeySet& unreadable, std::vector<std::string>& warnings) {
    sqlite3_stmt* stmt = nullptr;
    int rc = Prepare(db, kSelectAllSql, &stmt);
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::string warning = ReadRow(stmt, values, unreadable);
        if (!warning.empty()) warnings.push_back(std::move(warning));
        rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    return rc;
}

// Reads the rows of the file's own pages, without taking any lock and
// without its -wal (SQLite's immutable opening). False when even that fails.
bool ReadUnlocked(const fs::path& file, ValueMap& values, KeySet& unreadable, std::vector<std::string>& warnings) {
    char* uri = sqlite3_mprintf("file:%s?immutable=1", file.c_str());
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(uri, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    sqlite3_free(uri);
    if (rc == SQLITE_OK) rc = ReadEveryRow(db, values, unreadable, warnings);
    sqlite3_close_v2(db);
    return rc == SQLITE_DONE;
}

// Reads every row, the -wal's newest pages included, without the -shm: a
// connection in exclusive locking mode keeps its -wal index in memory, so
// it reads where the shared index cannot be made or grown (a full disk, a
// session killed while the disk was full). It writes nothing, not even a
// checkpoint at closing. False when it cannot (another process holds a
// lock, or the pages themselves cannot be read).
bool ReadWithPrivateIndex(const fs::path& file, ValueMap& values, KeySet& unreadable,
                          std::vector<std::string>& warnings) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        int keep = 1;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
        rc = sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
    }
    ValueMap read;
    KeySet skipped;
    std::vector<std::string> readWarnings;
    if (rc == SQLITE_OK) rc = ReadEveryRow(db, read, skipped, readWarnings);
    sqlite3_close_v2(db);
    if (rc != SQLITE_DONE) return false;
    values = std::move(read);
    unreadable = std::move(skipped);
    warnings = std::move(readWarnings);
    return true;
}

// Opens <dir>/store.sqlite3 writable, moving a broken or foreign file aside
// first. `values`/`unreadable` receive what the file holds. When it cannot
// be written, what can be read is loaded through a read-only connection and
// `readable` says whether that worked. `quiet` keeps the retries' failures
// out of the log.
bool OpenWritable(const fs::path& dir, Connection& conn, ValueMap& values, KeySet& unreadable,
                  bool& readable, std::string& why, bool quiet) {
    const fs::path file = dir / KeyValueStore::kFileName;
    readable = false;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        why = "cannot be made: the folder " + Quoted(dir.string()) + " cannot be created (" + ec.message() + ")";
        return false;
    }

    std::vector<std::string> warnings;
    OpenResult result = TryOpen(file, conn, values, unreadable, warnings);
    if (result.outcome == OpenOutcome::Broken) {
        // SQLite deletes a -wal it cannot use when the last connection
        // closes; keep it so it moves aside with the file.
        if (conn.db) {
            int keep = 1;
            sqlite3_file_control(conn.db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
        }
        conn.Close();
        values.clear();
        unreadable.clear();
        warnings.clear();
        fs::path movedTo;
        std::string moveError;
        if (!MoveAside(file, result.foreign ? "foreign" : "corrupt", movedTo, moveError)) {
            why = result.why + " and cannot be moved aside (" + moveError + ")";
            return false;
        }
        Log::Error("Store file " + Quoted(file.string()) + " " + result.why + "; moved it to " +
                   Quoted(movedTo.string()) + " and started a fresh store");
        result = TryOpen(file, conn, values, unreadable, warnings);
    }
    if (result.outcome == OpenOutcome::Ok) {
        if (!quiet)
            for (const std::string& w : warnings) Log::Warning(w);
        return true;
    }
    conn.Close();
    values.clear();
    unreadable.clear();
    why = result.why;

    // Load what can be read, writing nothing.
    if (result.outcome != OpenOutcome::Broken) {
        Connection reader;
        std::vector<std::string> readWarnings;
        const OpenResult read = TryOpen(file, reader, values, unreadable, readWarnings, true);
        reader.Close();
        if (read.outcome == OpenOutcome::Ok) {
            readable = true;
        } else if (fs::exists(fs::symlink_status(file, ec)) &&
                   ReadWithPrivateIndex(file, values, unreadable, readWarnings)) {
            // The -shm could not be made or grown (a full disk): read without it.
            readable = true;
        } else if (fs::exists(fs::symlink_status(file, ec))) {
            // Locked even for readers (another program holds it exclusively):
            // the file's own pages, read without locks, are all there is to
            // it when no -wal holds newer pages.
            values.clear();
            unreadable.clear();
            readWarnings.clear();
            fs::path wal = file;
            wal += "-wal";
            const bool walHolds = fs::exists(wal, ec) && fs::file_size(wal, ec) > 0;
            const bool read = ReadUnlocked(file, values, unreadable, readWarnings);
            readable = read && !walHolds;  // else its saved values win at reopening
            if (!read) {
                values.clear();
                unreadable.clear();
            }
        } else {
            readable = true;  // a file that is not there yet holds nothing to lose
        }
        if (!quiet)
            for (const std::string& w : readWarnings) Log::Warning(w);
    }
    return false;
}

// Another try at a store that could not be written: when the file opens
// writable now, the session's changes go over what it holds (or, when the
// file could not be read at the start, its saved values win over them).
void Reopen() {
    State& s = S();
    Connection conn;
    ValueMap values;
    KeySet unreadable;
    bool readable = false;
    std::string why;
    if (!OpenWritable(s.dir, conn, values, unreadable, readable, why, true)) return;

    size_t dropped = 0;
    if (!s.clearAll) {
        for (auto& [key, value] : values) {
            auto pending = s.pending.find(key);
            if (pending == s.pending.end()) {
                s.values.insert_or_assign(key, value);
            } else if (s.fileWins) {
                s.values.insert_or_assign(key, value);
                s.pending.erase(pending);
                ++dropped;
            }
        }
        // Keys the file no longer holds and this session did not touch go.
        for (auto it = s.values.begin(); it != s.values.end();) {
            if (!values.contains(it->first) && !s.pending.contains(it->first))
                it = s.values.erase(it);
            else
                ++it;
        }
        for (const std::string& key : unreadable)
            if (!s.pending.contains(key) && !s.values.contains(key)) s.unreadable.insert(key);
    }
    s.conn.TakeFrom(conn);
    s.open = true;
    s.mode = KeyValueStore::SaveState::Saving;
    ++s.generation;
    std::string line = "Store file " + Quoted(s.file.string()) + " can be written again; the session's " +
                       std::to_string(s.pending.size()) + " changes are saved";
    if (dropped > 0)
        line += " (" + std::to_string(dropped) + " saved values it could not be read for at the start are kept)";
    Log::Warning(line);
    s.fileWins = false;
    Commit(true);
}

}  // namespace

// ---------------------------------------------------------------------------

int KeyValueStore::GetInt(std::string_view key, int defaultValue) {
    const int* v = Find<int>(key, defaultValue);
    return v ? *v : defaultValue;
}

float KeyValueStore::GetFloat(std::string_view key, float defaultValue) {
    const float* v = Find<float>(key, defaultValue);
    return v ? *v : defaultValue;
}

std::string KeyValueStore::GetString(std::string_view key, std::string_view defaultValue) {
    const std::string* v = Find<std::string>(key, defaultValue);
    return v ? *v : std::string(defaultValue);
}

void KeyValueStore::SetInt(std::string_view key, int value) { Assign("SetInt", key, Value(value)); }

void KeyValueStore::SetFloat(std::string_view key, float value) { Assign("SetFloat", key, Value(value)); }

void KeyValueStore::SetString(std::string_view key, std::string_view value) {
    // Compare first so an unchanged string costs no copy.
    if (auto it = S().values.find(key); it != S().values.end())
        if (const std::string* current = std::get_if<std::string>(&it->second); current && *current == value) return;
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
    s.clearAll = KeepsChanges();
    if (s.observer)
        for (const auto& [key, value] : removed) s.observer(key, Observed(&value), std::monostate{});
}

KeyValueStore::WriteObserver KeyValueStore::SetWriteObserver(WriteObserver observer) {
    return std::exchange(S().observer, std::move(observer));
}

bool KeyValueStore::Save() {
    State& s = S();
    if (s.mode == SaveState::CannotSaveNow) Reopen();
    if (!s.open) {
        WarnIfMemoryOnly("Save");
        return false;
    }
    return Commit(true);
}

bool KeyValueStore::Open(const fs::path& dataDir) {
    Close();
    State& s = S();
    ++s.generation;
    s.dir = dataDir;
    s.file = dataDir / kFileName;

    bool readable = false;
    std::string why;
    if (OpenWritable(dataDir, s.conn, s.values, s.unreadable, readable, why, false)) {
        s.open = true;
        s.mode = SaveState::Saving;
        return true;
    }
    // Not a lost save: what could be read is played on, the session's
    // changes are kept, and the file is tried again every kRetryFrames.
    s.mode = SaveState::CannotSaveNow;
    s.fileWins = !readable;
    s.retryIn = kRetryFrames;
    const std::string subject =
        why.starts_with("cannot be made") ? std::string("Store ") : "Store file " + Quoted(s.file.string()) + " ";
    Log::Error(subject + why + "; progress cannot be saved right now: " +
               (readable ? "the saved values are played on" : "no saved values could be read") +
               ", changes are kept and saved once the store can be written");
    return false;
}

bool KeyValueStore::OpenReadOnly(const fs::path& dataDir) {
    Close();
    State& s = S();
    ++s.generation;
    s.dir = dataDir;
    s.file = dataDir / kFileName;
    s.mode = SaveState::NotSaving;
    s.warnedMemoryOnly = true;  // saving nothing is the player's choice
    rf::Connection reader;
    std::vector<std::string> warnings;
    const OpenResult read = TryOpen(s.file, reader, s.values, s.unreadable, warnings, true);
    reader.Close();
    if (read.outcome != OpenOutcome::Ok) {
        ForgetValues();
        Log::Warning("Store file " + Quoted(s.file.string()) + " " + read.why +
                     "; playing without saving from a fresh start");
        return false;
    }
    for (const std::string& w : warnings) Log::Warning(w);
    return true;
}

void KeyValueStore::Close() {
    State& s = S();
    ++s.generation;
    if (s.mode == SaveState::CannotSaveNow) Reopen();
    if (s.open) Commit(true);
    if (s.mode == SaveState::CannotSaveNow && (!s.pending.empty() || s.clearAll)) {
        Log::Error("Store file " + Quoted(s.file.string()) + " still cannot be written; " +
                   std::to_string(s.pending.size()) + " changes of this session are not saved");
    }
    s.conn.Close();
    s.open = false;
    s.mode = SaveState::InMemory;
    ForgetValues();
    s.pending.clear();
    s.clearAll = false;
    s.fileWins = false;
    s.warnedMemoryOnly = false;
    s.commitFailing = false;
    s.busyFailing = false;
    s.retryIn = 0;
    s.dir.clear();
    s.file.clear();
}

void KeyValueStore::OpenInMemory() {
    Close();
    S().warnedMemoryOnly = true;  // memory only on purpose: no warning
}

bool KeyValueStore::IsOpen() { return S().open; }

KeyValueStore::SaveState KeyValueStore::GetSaveState() {
    const State& s = S();
    // An open store whose commits fail cannot save right now either.
    return s.open && s.commitFailing ? SaveState::CannotSaveNow : s.mode;
}

fs::path KeyValueStore::Directory() { return S().open ? S().file.parent_path() : fs::path(); }

sqlite3* KeyValueStore::Connection() { return S().open ? S().conn.db : nullptr; }

uint64_t KeyValueStore::Generation() { return S().generation; }

void KeyValueStore::CommitIfDirty() {
    State& s = S();
    if (s.mode == SaveState::CannotSaveNow) {
        if (--s.retryIn <= 0) {
            s.retryIn = kRetryFrames;
            Reopen();
        }
        return;
    }
    if (!IsDirty()) return;
    if (s.retryIn > 0 && --s.retryIn > 0) return;  // a full disk: not every frame
    Commit(false);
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
