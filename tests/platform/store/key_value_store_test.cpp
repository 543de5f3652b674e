// KeyValueStore: values, types and defaults, what reaches the file and when,
// surviving a killed process, broken store files and odd keys.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/log.h"
#include "platform/store/key_value_store.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

namespace fs = std::filesystem;
using Value = std::variant<int, float, std::string>;

// A second, independent connection to the store file, to see what is really
// on disk.
class RawStore {
public:
    // A read-only open never creates the file, so a test that only looks fails if the store is
    // missing. The other mode is for tests that write rows or hold locks themselves.
    RawStore(const fs::path& file, bool readOnly) {
        const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        // SQLite normally hands back a connection even when opening fails. The error text is read
        // from it, and the destructor still has to close it.
        if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db_);
        }
    }
    ~RawStore() { sqlite3_close_v2(db_); }
    RawStore(const RawStore&) = delete;
    RawStore& operator=(const RawStore&) = delete;

    // Number of rows under `key` (or in the whole table with no key).
    int Rows(std::optional<std::string> key = std::nullopt) {
        sqlite3_stmt* stmt = nullptr;
        const char* sql = key ? "SELECT count(*) FROM entries WHERE key = ?1" : "SELECT count(*) FROM entries";
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        // Binding with an explicit length lets quotes, SQL text and NUL bytes in a key count as
        // plain data. SQLITE_TRANSIENT makes SQLite take its own copy.
        if (key) sqlite3_bind_text(stmt, 1, key->data(), static_cast<int>(key->size()), SQLITE_TRANSIENT);
        // No count can be -1, so a query that fails is not mistaken for an empty table.
        int count = -1;
        if (sqlite3_step(stmt) == SQLITE_ROW) count = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        return count;
    }

    void Exec(const char* sql) {
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        // SQLite allocated the message, so SQLite must free it. A null pointer, as after success,
        // is accepted.
        sqlite3_free(message);
    }

    std::string IntegrityCheck() {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &stmt, nullptr);
        // Differs from the "ok" SQLite gives for an intact file, so a check that yields no row
        // fails the test too.
        std::string result = "no answer";
        if (sqlite3_step(stmt) == SQLITE_ROW) result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return result;
    }

private:
    sqlite3* db_ = nullptr;
};

// The stream closes on return, so the bytes have left its buffer before the caller opens the file
// by other means.
void WriteBytes(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Matches on the file name alone. The order of the result is whatever the directory iterator
// gives, so callers must not rely on it.
std::vector<fs::path> FilesStartingWith(const fs::path& dir, std::string_view prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    }
    return found;
}

// A variant holds one alternative at a time, so just one of these branches calls a setter.
void Set(const std::string& key, const Value& value) {
    if (const int* i = std::get_if<int>(&value)) KeyValueStore::SetInt(key, *i);
    if (const float* f = std::get_if<float>(&value)) KeyValueStore::SetFloat(key, *f);
    if (const std::string* s = std::get_if<std::string>(&value)) KeyValueStore::SetString(key, *s);
}

// The key holds exactly `value`: its own getter returns it, the getters of
// the other two types return their defaults.
void ExpectHolds(const std::string& key, const Value& value) {
    SCOPED_TRACE("key \"" + key + "\"");
    EXPECT_TRUE(KeyValueStore::HasKey(key));
    if (const int* i = std::get_if<int>(&value)) {
        // -7 is used by no test value, so a returned default can be told from a stored value.
        EXPECT_EQ(KeyValueStore::GetInt(key, -7), *i);
    } else {
        EXPECT_EQ(KeyValueStore::GetInt(key, -7), -7);
    }
    if (const float* f = std::get_if<float>(&value)) {
        const float got = KeyValueStore::GetFloat(key, -7.f);
        // NaN is unequal to itself, so EXPECT_EQ would fail even on a correct result.
        if (std::isnan(*f)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_EQ(got, *f);
            // 0.f and -0.f compare equal, so a lost sign on negative zero shows up only here.
            EXPECT_EQ(std::signbit(got), std::signbit(*f));
        }
    } else {
        EXPECT_EQ(KeyValueStore::GetFloat(key, -7.f), -7.f);
    }
    if (const std::string* s = std::get_if<std::string>(&value)) {
        EXPECT_EQ(KeyValueStore::GetString(key, "default"), *s);
    } else {
        EXPECT_EQ(KeyValueStore::GetString(key, "default"), "default");
    }
}

class KeyValueStoreTest : public testing::Test {
protected:
    void SetUp() override {
        // The store is reached through static calls and is shared by the tests in this process.
        // Closing first drops anything an earlier test left open before this test's own directory
        // is used.
        KeyValueStore::Close();
        ASSERT_TRUE(KeyValueStore::Open(dir_.Path()));
    }
    // Runs before dir_ is destroyed, so the store lets go of its file while the directory still
    // exists.
    void TearDown() override { KeyValueStore::Close(); }

    // Close and open again, as a restart of the game would.
    void Restart() {
        // Close also commits pending changes, so a Restart on its own cannot show whether an
        // earlier Save worked.
        KeyValueStore::Close();
        ASSERT_TRUE(KeyValueStore::Open(dir_.Path()));
    }
    fs::path File() const { return dir_ / KeyValueStore::kFileName; }

    // Runs `body` in a child process that then dies by SIGKILL, as in a
    // crash. The store must be closed here so the child has its own
    // connection. Returns true when the child died by SIGKILL.
    bool RunInKilledChild(const std::function<void()>& body) {
        KeyValueStore::Close();
        // Buffered output is written out before the fork. Otherwise the child would inherit a copy
        // and could print it a second time.
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            // _exit skips the exit handlers and static destructors the child inherited from the
            // test process. Codes 2 and 3 are normal exits, not signals, so the parent returns
            // false for them.
            if (!KeyValueStore::Open(dir_.Path())) _exit(2);
            body();
            // SIGKILL cannot be caught, so no destructor or Close runs in the child and whatever
            // the body left uncommitted stays that way.
            raise(SIGKILL);
            _exit(3);
        }
        int status = 0;
        // A failed fork gives -1 and there is no child to wait for. Waiting also reaps the child,
        // so its connection is gone before the parent opens the store again.
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    test::TempDir dir_;
};

// Values at the edges of each type. The keys are all different, so the number of rows must equal
// the size of this list. "WithNul" passes its length of 3, since without it the string would stop
// after "a". The empty string is a valid key as well.
const std::vector<std::pair<std::string, Value>>& SampleValues() {
    static const std::vector<std::pair<std::string, Value>> values = {
        {"LevelIndex", 12},
        {"Zero", 0},
        {"Negative", -5},
        {"IntMax", INT_MAX},
        {"IntMin", INT_MIN},
        {"Volume", 0.75f},
        {"NegativeZero", -0.f},
        {"Tiny", 1e-30f},
        {"FloatMax", std::numeric_limits<float>::max()},
        {"Infinity", std::numeric_limits<float>::infinity()},
        {"NaN", std::numeric_limits<float>::quiet_NaN()},
        {"Name", std::string("Rider")},
        {"Empty", std::string()},
        {"Unicode", std::string("\xC3\x9Cnic\xC3\xB8" "de \xE2\x9C\x93")},
        {"WithNul", std::string("a\0b", 3)},
        {"Long", std::string(100000, 'x')},
        {"", std::string("the empty key")},
    };
    return values;
}

TEST_F(KeyValueStoreTest, ValuesOfEachTypeRoundTripAndSurviveARestart) {
    // Everything is set before anything is checked, so a value that overwrites another key's entry
    // is noticed.
    for (const auto& [key, value] : SampleValues()) Set(key, value);
    for (const auto& [key, value] : SampleValues()) ExpectHolds(key, value);

    KeyValueStore::Save();
    Restart();
    for (const auto& [key, value] : SampleValues()) ExpectHolds(key, value);
    // Counted through a separate connection: one row per key, including the empty one.
    EXPECT_EQ(RawStore(File(), true).Rows(), static_cast<int>(SampleValues().size()));
}

TEST_F(KeyValueStoreTest, CloseCommitsWhatIsPending) {
    KeyValueStore::SetInt("CollectedCoins", 250);
    KeyValueStore::SetString("GoFrom", "Map");
    // Nothing has called Save or CommitIfDirty, so the Close inside Restart is the only step that
    // can write these two values.
    Restart();
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), 250);
    EXPECT_EQ(KeyValueStore::GetString("GoFrom"), "Map");
}

TEST_F(KeyValueStoreTest, AStoreInMemoryStartsEmptyKeepsValuesAndLeavesTheFileAlone) {
    KeyValueStore::SetInt("CollectedCoins", 250);
    KeyValueStore::Save();
    // Taken before the switch to memory, to compare with the file once the in-memory store has
    // been filled and closed.
    const int rowsBefore = RawStore(File(), true).Rows();
    LogCapture log;
    KeyValueStore::OpenInMemory();
    // IsOpen speaks of a store file. It is false here even though setting and reading values
    // works.
    EXPECT_FALSE(KeyValueStore::IsOpen());
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", -1), -1) << "the player's values are not carried in";
    for (const auto& [key, value] : SampleValues()) Set(key, value);
    for (const auto& [key, value] : SampleValues()) ExpectHolds(key, value);
    EXPECT_FALSE(KeyValueStore::Save()) << "nothing is written";
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u) << "memory only on purpose is not worth a warning";
    KeyValueStore::Close();
    EXPECT_FALSE(KeyValueStore::HasKey("LevelIndex")) << "closing drops the values";
    EXPECT_EQ(RawStore(File(), true).Rows(), rowsBefore);
    // Opening the file again brings back the 250 saved at the start, untouched by the values set
    // in memory.
    Restart();
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), 250);
}

TEST_F(KeyValueStoreTest, MissingKeysGiveTheDefault) {
    EXPECT_FALSE(KeyValueStore::HasKey("Missing"));
    EXPECT_EQ(KeyValueStore::GetInt("Missing"), 0);
    EXPECT_EQ(KeyValueStore::GetInt("Missing", 7), 7);
    EXPECT_EQ(KeyValueStore::GetFloat("Missing"), 0.f);
    EXPECT_EQ(KeyValueStore::GetFloat("Missing", 2.5f), 2.5f);
    EXPECT_EQ(KeyValueStore::GetString("Missing"), "");
    EXPECT_EQ(KeyValueStore::GetString("Missing", "none"), "none");
    // Reading a missing key with a default must not store that default, or the next commit would
    // write it.
    EXPECT_FALSE(KeyValueStore::IsDirty());
}

TEST_F(KeyValueStoreTest, SettingAnotherTypeReplacesTheValue) {
    // Each step sets "Key" to a new type; only that type reads back.
    const std::vector<Value> steps = {Value(5), Value(std::string("five")), Value(5.f), Value(-1)};
    for (const Value& value : steps) {
        Set("Key", value);
        ExpectHolds("Key", value);
        KeyValueStore::Save();
        Restart();
        ExpectHolds("Key", value);
        // Still one row: a new type replaces the old row rather than adding a second one under the
        // same key.
        EXPECT_EQ(RawStore(File(), true).Rows("Key"), 1);
    }
}

TEST_F(KeyValueStoreTest, DeleteKeyRemovesItForGood) {
    KeyValueStore::SetInt("Stage3place", 2);
    KeyValueStore::SetInt("Stage4place", 1);
    KeyValueStore::Save();

    KeyValueStore::DeleteKey("Stage3place");
    EXPECT_FALSE(KeyValueStore::HasKey("Stage3place"));
    EXPECT_EQ(KeyValueStore::GetInt("Stage3place", -1), -1);
    EXPECT_TRUE(KeyValueStore::HasKey("Stage4place"));
    // The key is gone from memory at once, but its row remains until a commit, so a delete alone
    // has to mark the store dirty.
    EXPECT_TRUE(KeyValueStore::IsDirty());
    KeyValueStore::CommitIfDirty();

    Restart();
    EXPECT_FALSE(KeyValueStore::HasKey("Stage3place"));
    EXPECT_EQ(KeyValueStore::GetInt("Stage4place"), 1);

    KeyValueStore::DeleteKey("NeverSet");
    // Deleting a key that does not exist changes nothing, so there is nothing to commit.
    EXPECT_FALSE(KeyValueStore::IsDirty());
}

TEST_F(KeyValueStoreTest, DeleteAllEmptiesTheStore) {
    for (const auto& [key, value] : SampleValues()) Set(key, value);
    KeyValueStore::Save();
    KeyValueStore::DeleteAll();
    // Set after DeleteAll but before any commit. The commit has to clear the old rows first and
    // then write this one, or the new value would be lost.
    KeyValueStore::SetInt("KeptAfterDeleteAll", 1);
    EXPECT_FALSE(KeyValueStore::HasKey("LevelIndex"));
    // Neither the clearing nor the new key has been committed, so the file still has the full set
    // of sample rows. After the commit below only one is left.
    EXPECT_EQ(RawStore(File(), true).Rows(), static_cast<int>(SampleValues().size()));

    KeyValueStore::CommitIfDirty();
    EXPECT_EQ(RawStore(File(), true).Rows(), 1);
    Restart();
    EXPECT_FALSE(KeyValueStore::HasKey("LevelIndex"));
    EXPECT_EQ(KeyValueStore::GetInt("KeptAfterDeleteAll"), 1);
}

TEST_F(KeyValueStoreTest, NothingReachesTheFileUntilACommit) {
    // This connection stays open for the whole test. Rows finalizes its statement after each
    // query, so no read transaction is left open and the next count sees the latest commit.
    RawStore disk(File(), true);

    KeyValueStore::SetInt("LevelIndex", 4);
    KeyValueStore::SetString("lastDay", "2024-05-01");
    EXPECT_TRUE(KeyValueStore::IsDirty());
    EXPECT_EQ(disk.Rows(), 0);

    KeyValueStore::CommitIfDirty();  // end of frame
    EXPECT_FALSE(KeyValueStore::IsDirty());
    EXPECT_EQ(disk.Rows("LevelIndex"), 1);
    EXPECT_EQ(disk.Rows("lastDay"), 1);

    KeyValueStore::SetFloat("Volume", 0.5f);
    KeyValueStore::DeleteKey("LevelIndex");
    // The new key and the deleted one are both only pending, so the file still shows the state of
    // the last commit: no Volume, but LevelIndex present.
    EXPECT_EQ(disk.Rows("Volume"), 0);
    EXPECT_EQ(disk.Rows("LevelIndex"), 1);

    EXPECT_TRUE(KeyValueStore::Save());
    EXPECT_FALSE(KeyValueStore::IsDirty());
    EXPECT_EQ(disk.Rows("Volume"), 1);
    EXPECT_EQ(disk.Rows("LevelIndex"), 0);
}

TEST_F(KeyValueStoreTest, SettingTheSameValueAgainChangesNothing) {
    KeyValueStore::SetInt("isSoundsOn", 1);
    KeyValueStore::SetFloat("Volume", 0.5f);
    KeyValueStore::SetString("Name", "Rider");
    KeyValueStore::Save();

    KeyValueStore::SetInt("isSoundsOn", 1);
    KeyValueStore::SetFloat("Volume", 0.5f);
    KeyValueStore::SetString("Name", "Rider");
    // Each setter compares with the stored value first, so a game that sets the same values every
    // frame causes no writes.
    EXPECT_FALSE(KeyValueStore::IsDirty());

    KeyValueStore::SetFloat("Volume", 0.25f);
    EXPECT_TRUE(KeyValueStore::IsDirty());
}

TEST_F(KeyValueStoreTest, TheWriteObserverSeesEachChangeWithItsValueBeforeAndAfter) {
    using V = KeyValueStore::WrittenValue;
    // One observed call. In from and to, monostate stands for no value: a new key comes from it
    // and a deleted key goes to it.
    struct Write {
        std::string key;
        V from, to;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> writes;
    // The lambda refers to the local list of writes, so it must be taken out before this test
    // ends. The second SetWriteObserver call below does that.
    const auto none = KeyValueStore::SetWriteObserver(
        [&](std::string_view key, const V& from, const V& to) { writes.push_back({std::string(key), from, to}); });
    EXPECT_FALSE(none) << "no observer before";

    KeyValueStore::SetInt("CollectedCoins", 10);
    KeyValueStore::SetInt("CollectedCoins", 10);  // unchanged: not a write
    KeyValueStore::SetInt("CollectedCoins", 25);
    KeyValueStore::SetFloat("Volume", 0.5f);
    KeyValueStore::SetString("Volume", "loud");  // another type
    KeyValueStore::DeleteKey("NeverSet");        // nothing to delete
    KeyValueStore::DeleteKey("Volume");
    KeyValueStore::SetString("GoFrom", "Map");
    // Reported as one write per key still present, not as a single event. Volume is already
    // deleted, so only CollectedCoins and GoFrom follow.
    KeyValueStore::DeleteAll();
    const std::vector<Write> expected = {
        {"CollectedCoins", std::monostate{}, 10}, {"CollectedCoins", 10, 25},
        {"Volume", std::monostate{}, 0.5f},       {"Volume", 0.5f, std::string("loud")},
        {"Volume", std::string("loud"), std::monostate{}}, {"GoFrom", std::monostate{}, std::string("Map")},
        {"CollectedCoins", 25, std::monostate{}}, {"GoFrom", std::string("Map"), std::monostate{}},
    };
    // Compares order as well as content. The ten calls above give eight writes: the repeated 10
    // and the delete of NeverSet give none, and DeleteAll gives two.
    EXPECT_EQ(writes, expected);

    // Setting another gives this one back; clearing it stops the calls.
    const auto mine = KeyValueStore::SetWriteObserver({});
    EXPECT_TRUE(mine);
    KeyValueStore::SetInt("CollectedCoins", 1);
    EXPECT_EQ(writes.size(), expected.size());
}

TEST_F(KeyValueStoreTest, KeysAndValuesThatLookLikeSqlAreStoredVerbatim) {
    const std::vector<std::string> texts = {
        "'; DROP TABLE entries; --",
        "Robert'); DELETE FROM entries WHERE ('1'='1",
        "\"double\" and 'single' quotes",
        "?1 ?2 :name @x $y",
        "%_* LIKE patterns",
        "back\\slash",
        "Merch0IsItemOpenedCowboy Hat",
    };
    // Each text serves as both key and value, so both ways into the SQL statements are covered.
    for (const std::string& text : texts) KeyValueStore::SetString(text, text);
    KeyValueStore::Save();
    Restart();
    for (const std::string& text : texts) EXPECT_EQ(KeyValueStore::GetString(text), text);
    RawStore disk(File(), true);
    // An exact count also shows that none of the texts ran as SQL and dropped, deleted or added
    // rows.
    EXPECT_EQ(disk.Rows(), static_cast<int>(texts.size()));
    for (const std::string& text : texts) EXPECT_EQ(disk.Rows(text), 1) << text;
}

TEST_F(KeyValueStoreTest, ACommittedKeySurvivesTheProcessBeingKilled) {
    KeyValueStore::SetInt("Earlier", 1);
    KeyValueStore::Save();

    // The child opens its own connection, sets the keys and dies. The store in this process is
    // closed by then, so it has to be opened again below.
    ASSERT_TRUE(RunInKilledChild([] {
        KeyValueStore::SetInt("LevelIndex", 42);
        KeyValueStore::SetString("GoFrom", "Level");
        KeyValueStore::CommitIfDirty();  // the end of the frame
    }));

    // In place before Open, so a complaint about what the killed process left behind would be
    // counted.
    LogCapture log;
    ASSERT_TRUE(KeyValueStore::Open(dir_.Path()));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_EQ(KeyValueStore::GetInt("LevelIndex"), 42);
    EXPECT_EQ(KeyValueStore::GetString("GoFrom"), "Level");
    EXPECT_EQ(KeyValueStore::GetInt("Earlier"), 1);
}

TEST_F(KeyValueStoreTest, AnUncommittedKeyIsLostOnAKillButTheStoreStaysIntact) {
    KeyValueStore::SetInt("Earlier", 1);
    KeyValueStore::SetString("Name", "Rider");
    KeyValueStore::Save();

    ASSERT_TRUE(RunInKilledChild([] {
        // A change to an existing key, a new key and a delete are all left pending, so each kind
        // of change is checked for leaking into the file.
        KeyValueStore::SetInt("Earlier", 99);
        KeyValueStore::SetInt("Late", 2);
        KeyValueStore::DeleteKey("Name");
        // killed before the end of the frame
    }));

    // Opened with write access so that SQLite can recover from a journal the killed process may
    // have left behind.
    EXPECT_EQ(RawStore(File(), false).IntegrityCheck(), "ok");
    LogCapture log;
    ASSERT_TRUE(KeyValueStore::Open(dir_.Path()));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
    EXPECT_EQ(KeyValueStore::GetInt("Earlier"), 1);
    EXPECT_EQ(KeyValueStore::GetString("Name"), "Rider");
    EXPECT_FALSE(KeyValueStore::HasKey("Late"));
    // Finding the store of a killed process must not be treated as finding a broken file, which
    // would be moved aside under this name.
    EXPECT_TRUE(FilesStartingWith(dir_.Path(), "store.sqlite3.corrupt").empty());
}

TEST_F(KeyValueStoreTest, AFailedCommitAppliesNothingAndIsRetried) {
    KeyValueStore::SetInt("Earlier", 1);
    KeyValueStore::Save();

    // Another connection holds the write lock, so the commit cannot happen.
    RawStore other(File(), false);
    // IMMEDIATE takes the write lock right away, where a plain BEGIN would wait for the first
    // write. It is held until the COMMIT below.
    other.Exec("BEGIN IMMEDIATE");
    KeyValueStore::SetInt("CollectedCoins", 300);
    KeyValueStore::SetInt("LevelIndex", 5);
    KeyValueStore::DeleteKey("Earlier");
    LogCapture log;
    KeyValueStore::CommitIfDirty();
    KeyValueStore::CommitIfDirty();
    // Two commits failed but only one error is logged, so a file that stays locked does not fill
    // the log frame after frame.
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, File().string()));
    EXPECT_TRUE(KeyValueStore::IsDirty());
    // Reads are answered from memory, so the new value is visible although it is not in the file
    // yet.
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), 300);
    other.Exec("COMMIT");
    // Only the row for Earlier is there: neither new key was written and the delete was not
    // applied, so no half of the commit got through.
    EXPECT_EQ(other.Rows(), 1);
    EXPECT_EQ(other.Rows("Earlier"), 1);

    // With the lock gone, the same pending changes go through without being set again.
    KeyValueStore::CommitIfDirty();
    EXPECT_FALSE(KeyValueStore::IsDirty());
    Restart();
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), 300);
    EXPECT_EQ(KeyValueStore::GetInt("LevelIndex"), 5);
    EXPECT_FALSE(KeyValueStore::HasKey("Earlier"));
}

// Ways a store file can be unusable; each writes the broken file.
struct BrokenStoreCase {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    std::function<void(const fs::path& file)> make;
};

// GarbageBytes must stay first, because the test of the stale WAL takes front() and needs the
// "-wal" file that this case writes.
const std::vector<BrokenStoreCase>& BrokenStoreCases() {
    static const std::vector<BrokenStoreCase> cases = {
        {"GarbageBytes",
         [](const fs::path& file) {
             std::string garbage;
             // A fixed formula rather than random bytes, so each run gets the same file. It starts
             // with 13 and then 151, since 7932 % 251 is 151.
             for (int i = 0; i < 8192; ++i) garbage += static_cast<char>((i * 7919 + 13) % 251);
             WriteBytes(file, garbage);
             WriteBytes(fs::path(file.string() + "-wal"), "stale wal bytes");
         }},
        {"ValidHeaderThenGarbage",
         [](const fs::path& file) {
             // The length of 16 keeps the closing NUL of the header, which the string would
             // otherwise drop. With the 4080 filler bytes the file is 4096 bytes long.
             std::string bytes("SQLite format 3\0", 16);
             bytes += std::string(4080, '\x5a');
             WriteBytes(file, bytes);
         }},
        {"TextFile", [](const fs::path& file) { WriteBytes(file, "{\"LevelIndex\": 3}\n"); }},
        {"OtherTableLayout",
         [](const fs::path& file) {
             // A sound SQLite file whose entries table has other columns, so it fails on layout
             // and not on damage. The temporary connection closes at the end of this statement,
             // before the store is opened.
             RawStore(file, false).Exec("CREATE TABLE entries (name TEXT, amount REAL);"
                                        "INSERT INTO entries VALUES ('coins', 3.0);");
         }},
        {"DirectoryInTheWay", [](const fs::path& file) { fs::create_directory(file); }},
    };
    return cases;
}

class BrokenStoreTest : public KeyValueStoreTest, public testing::WithParamInterface<BrokenStoreCase> {};

TEST_P(BrokenStoreTest, IsMovedAsideWithOneErrorAndAFreshStoreWorks) {
    KeyValueStore::Close();
    // SetUp has already made a healthy store at this path. remove_all clears it so that the broken
    // file, or directory, can take its place.
    fs::remove_all(File());
    GetParam().make(File());
    // Empty for the directory case, which has no bytes to compare, so the content check further
    // down is skipped for it.
    const std::string original = fs::is_regular_file(File()) ? ReadBytes(File()) : "";

    {
        LogCapture log;
        ASSERT_TRUE(KeyValueStore::Open(dir_.Path()));
        // ASSERT rather than EXPECT, since the next line takes the first captured line and needs
        // one to exist.
        ASSERT_EQ(log.Count(LogLevel::Error), 1u);
        const std::string& line = log.Lines().front().text;
        EXPECT_NE(line.find(File().string()), std::string::npos) << line;
        EXPECT_NE(line.find(".corrupt-"), std::string::npos) << line;
    }
    EXPECT_TRUE(KeyValueStore::IsOpen());
    EXPECT_FALSE(KeyValueStore::HasKey("LevelIndex"));

    // The old file is kept, byte for byte, under its new name.
    std::vector<fs::path> moved;
    for (const fs::path& p : FilesStartingWith(dir_.Path(), "store.sqlite3.corrupt-")) {
        // Files moved along with the store share its prefix, so they are left out here and only
        // the main file is counted.
        if (!p.string().ends_with("-wal") && !p.string().ends_with("-shm")) moved.push_back(p);
    }
    // Stops the test here if nothing was moved, because moved[0] is read next.
    ASSERT_EQ(moved.size(), 1u);
    if (!original.empty()) {
        EXPECT_EQ(ReadBytes(moved[0]), original);
    }

    KeyValueStore::SetInt("LevelIndex", 3);
    KeyValueStore::Save();
    LogCapture log;
    // A second opening without an error shows that the replacement is a proper store file and not
    // one that gets moved aside again.
    Restart();
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_EQ(KeyValueStore::GetInt("LevelIndex"), 3);
}

// Names each test after its case, as in
// Store/BrokenStoreTest.IsMovedAsideWithOneErrorAndAFreshStoreWorks/GarbageBytes.
INSTANTIATE_TEST_SUITE_P(Store, BrokenStoreTest, testing::ValuesIn(BrokenStoreCases()),
                         [](const testing::TestParamInfo<BrokenStoreCase>& info) { return info.param.name; });

TEST_F(KeyValueStoreTest, TheStaleWalOfAGarbageFileMovesWithIt) {
    KeyValueStore::Close();
    // Overwrites the healthy store from SetUp with garbage and puts a "-wal" file beside it. If
    // that file stayed behind, it would sit next to the fresh store under the name SQLite uses for
    // its log.
    BrokenStoreCases().front().make(File());
    ASSERT_TRUE(KeyValueStore::Open(dir_.Path()));
    std::vector<fs::path> wal;
    for (const fs::path& p : FilesStartingWith(dir_.Path(), "store.sqlite3.corrupt-")) {
        if (p.string().ends_with("-wal")) wal.push_back(p);
    }
    ASSERT_EQ(wal.size(), 1u);
    EXPECT_EQ(ReadBytes(wal[0]), "stale wal bytes");
}

TEST_F(KeyValueStoreTest, RowsOfAnUnexpectedTypeAreSkippedWithAWarningAndKept) {
    KeyValueStore::SetInt("Good", 5);
    KeyValueStore::Close();
    // The columns are key, type and value. Here type 0 goes with int, 1 with float and 2 with
    // string, while 7 matches none of them. 1099511627776 is 2 to the power of 40, too large for a
    // 32-bit int.
    RawStore(File(), false)
        .Exec("INSERT INTO entries VALUES ('UnknownType', 7, 1);"
              "INSERT INTO entries VALUES ('IntHoldingText', 0, 'abc');"
              "INSERT INTO entries VALUES ('IntTooLarge', 0, 1099511627776);"
              "INSERT INTO entries VALUES ('StringHoldingBlob', 2, x'0001');"
              "INSERT INTO entries VALUES ('FloatHoldingText', 1, 'x');");
    const std::vector<std::string> bad = {"UnknownType", "IntHoldingText", "IntTooLarge", "StringHoldingBlob",
                                          "FloatHoldingText"};

    LogCapture log;
    ASSERT_TRUE(KeyValueStore::Open(dir_.Path()));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    // One warning for each of the five bad rows and no error: a bad row costs only its own key,
    // not the whole store.
    EXPECT_EQ(log.Count(LogLevel::Warning), bad.size());
    for (const std::string& key : bad) {
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"" + key + "\"")) << key;
        EXPECT_FALSE(KeyValueStore::HasKey(key)) << key;
        EXPECT_EQ(KeyValueStore::GetInt(key, -1), -1) << key;
    }
    EXPECT_EQ(KeyValueStore::GetInt("Good"), 5);

    // Unrelated commits leave the unreadable rows where they are...
    KeyValueStore::SetInt("Other", 1);
    KeyValueStore::Save();
    // One good row, five unreadable ones and the new Other make 7.
    EXPECT_EQ(RawStore(File(), true).Rows(), 7);
    // ...and setting or deleting such a key replaces or removes its row.
    KeyValueStore::SetInt("UnknownType", 3);
    // HasKey says this key is absent, yet its row exists. The delete has to reach the file all the
    // same, unlike that of a key that was never there.
    KeyValueStore::DeleteKey("IntHoldingText");
    KeyValueStore::Save();
    Restart();
    EXPECT_EQ(KeyValueStore::GetInt("UnknownType"), 3);
    EXPECT_EQ(RawStore(File(), true).Rows("IntHoldingText"), 0);
}

TEST_F(KeyValueStoreTest, WithoutAStoreValuesLiveInMemoryWithOneWarning) {
    KeyValueStore::Close();
    LogCapture log;
    KeyValueStore::SetInt("LevelIndex", 3);
    KeyValueStore::SetString("Name", "Rider");
    KeyValueStore::DeleteKey("Name");
    EXPECT_FALSE(KeyValueStore::Save());

    EXPECT_FALSE(KeyValueStore::IsOpen());
    // With no file to bring up to date, changes in memory do not count as pending.
    EXPECT_FALSE(KeyValueStore::IsDirty());
    EXPECT_EQ(KeyValueStore::GetInt("LevelIndex"), 3);
    EXPECT_EQ(KeyValueStore::GetInt("Missing", 9), 9);
    // Two sets and a delete give a single warning, and it names the first key that was set.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "LevelIndex"));
    // Passes if there is no file, or if the file has no such row. Existence is checked first
    // because a read-only open of a missing file would fail.
    EXPECT_FALSE(fs::exists(File()) && RawStore(File(), true).Rows("LevelIndex") != 0);

    // Opening the store brings back what the file holds.
    ASSERT_TRUE(KeyValueStore::Open(dir_.Path()));
    // Values set while no file was open are dropped on Open, not merged into the file.
    EXPECT_FALSE(KeyValueStore::HasKey("LevelIndex"));
}

TEST_F(KeyValueStoreTest, ADataDirThatCannotBeMadeLeavesTheStoreInMemory) {
    KeyValueStore::Close();
    // A plain file where a parent folder is needed makes it impossible to create the directory.
    WriteBytes(dir_ / "plain-file", "not a folder");
    LogCapture log;
    EXPECT_FALSE(KeyValueStore::Open(dir_ / "plain-file" / "saves"));
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, (dir_ / "plain-file" / "saves").string()));
    EXPECT_FALSE(KeyValueStore::IsOpen());
    // After a failed Open the store still takes and returns values, so the game can go on without
    // saving.
    KeyValueStore::SetInt("LevelIndex", 1);
    EXPECT_EQ(KeyValueStore::GetInt("LevelIndex"), 1);
}

// Counting allocations: AddressSanitizer calls these hooks on every malloc.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                           void (*onFree)(const volatile void*))
    __attribute__((weak));

// Keeps the counter to the measured loop, since the hooks stay installed and see the other
// allocations of the process too. Both variables are atomic because other threads may allocate.
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocations{0};

void OnMalloc(const volatile void*, size_t) {
    // Runs inside malloc, so it must not allocate itself, or it would call itself again.
    if (countingAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
// Does nothing: it only fills the second argument of the install function, as frees are not
// counted.
void OnFree(const volatile void*) {}

TEST_F(KeyValueStoreTest, AQuietFrameAllocatesNothing) {
    // The symbol is weak, so without AddressSanitizer its address is null and calling it would
    // crash.
    if (!__sanitizer_install_malloc_and_free_hooks) GTEST_SKIP() << "needs the AddressSanitizer build";
    // Static, so that repeating the test in one process does not install the hooks twice. The
    // install function returns 0 on failure.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    ASSERT_TRUE(installed);

    KeyValueStore::SetInt("LevelIndex", 3);
    KeyValueStore::SetFloat("Volume", 0.5f);
    // The key has 45 characters, more than common small-string buffers hold, so a lookup that
    // built a std::string from it would show up as an allocation.
    KeyValueStore::SetString("Merch0IsItemOpenedCowboy Hat With A Long Name", "1");
    // Leaves nothing pending, so CommitIfDirty in the loop has no work to do.
    KeyValueStore::Save();

    long sum = 0;
    allocations = 0;
    countingAllocations = true;
    for (int frame = 0; frame < 100; ++frame) {
        sum += KeyValueStore::GetInt("LevelIndex");
        sum += static_cast<long>(KeyValueStore::GetFloat("Volume") * 2);
        sum += KeyValueStore::HasKey("Merch0IsItemOpenedCowboy Hat With A Long Name");
        sum += KeyValueStore::GetInt("Missing", 0);
        KeyValueStore::SetInt("LevelIndex", 3);  // unchanged
        sum += KeyValueStore::IsDirty();
        KeyValueStore::CommitIfDirty();
    }
    // Switched off before the checks below, as GoogleTest may allocate.
    countingAllocations = false;

    EXPECT_EQ(allocations.load(), 0);
    // Each frame adds 3 for the level, 1 for 0.5 * 2 and 1 for HasKey. The missing key and IsDirty
    // add 0, so 100 frames give 500. A key marked dirty by the unchanged SetInt would raise the
    // sum.
    EXPECT_EQ(sum, 100 * (3 + 1 + 1));
}

}  // namespace
}  // namespace rf
