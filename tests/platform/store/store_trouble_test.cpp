// A store that cannot be written is not a lost save: locked at start (and
// a lock held only briefly, which is waited for), a full disk, a read-only
// folder; the player's own read-only opening; strict reading of stored
// values; files of other programs at the store's path, left as found; and
// the data directory's lock, which dies with its process.
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "platform/store/data_dir_lock.h"
#include "platform/store/key_value_store.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

namespace fs = std::filesystem;
using SaveState = KeyValueStore::SaveState;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, not as an error.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Another process's connection (a database tool), to lock or read the file.
class Other {
public:
    // The create flag lets the same class make a database where none exists yet, as the
    // foreign-database test does. A constructor cannot use the ASSERT macros, which return from
    // the function, so a failed open is only recorded.
    explicit Other(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << file;
    }
    // Closing rolls back a transaction still open and drops the connection's locks. As the last
    // connection to a WAL database it also checkpoints and removes the -wal, so the moment an
    // Other dies matters in several tests.
    ~Other() { sqlite3_close_v2(db_); }
    Other(const Other&) = delete;
    Other& operator=(const Other&) = delete;
    // Takes one or several statements separated by semicolons. SQLite allocates the message only
    // on an error, and freeing a null one does nothing.
    void Exec(const std::string& sql) {
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << sql << ": "
                                                                                          << (message ? message : "");
        sqlite3_free(message);
    }
    // The value column of `key` as text ("" when missing).
    std::string Value(const std::string& key) {
        // If the prepare fails the statement stays null; the calls below then only return an error
        // and the result is "". Integers come back converted, so a stored 41 reads as "41".
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, "SELECT value FROM entries WHERE key = ?1", -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        std::string out;
        // A row whose value is SQL NULL gives a null pointer here and also ends up as "". The text
        // belongs to the statement, so it is copied before the finalize.
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// The store is static state shared by the whole test program, so the fixture closes it on both
// sides of each test. Every test starts with a closed store and three seeded values in a folder of
// its own.
class StoreTroubleTest : public testing::Test {
protected:
    void SetUp() override {
        KeyValueStore::Close();
        ASSERT_TRUE(KeyValueStore::Open(dir_.Path()));
        KeyValueStore::SetInt("CollectedCoins", 25);
        KeyValueStore::SetInt("LevelIndex", 3);
        KeyValueStore::SetString("GoFrom", "Map");
        // Close writes the pending changes, so the seeds are in the file and a test can lock,
        // damage or reopen it with no store connection in the way.
        KeyValueStore::Close();
    }
    void TearDown() override { KeyValueStore::Close(); }
    fs::path File() const { return dir_ / KeyValueStore::kFileName; }
    // End-of-frame commits, as the frame loop runs them.
    static void Frames(int n) {
        // No sleeping here: the tests expect a retry after a number of calls, not after a time.
        // They take 61 calls to be enough to reach the next one.
        for (int i = 0; i < n; ++i) KeyValueStore::CommitIfDirty();
    }
    static void ExpectSeeded() {
        // The default -1 is neither a seed nor 0, so a missing key cannot pass for a stored value.
        EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", -1), 25);
        EXPECT_EQ(KeyValueStore::GetInt("LevelIndex", -1), 3);
        EXPECT_EQ(KeyValueStore::GetString("GoFrom"), "Map");
    }
    // Drops the values in memory, so what the next reads return has come from the file.
    void Reload() {
        KeyValueStore::Close();
        ASSERT_TRUE(KeyValueStore::Open(dir_.Path()));
    }

    test::TempDir dir_;
};

TEST_F(StoreTroubleTest, ALockedStoreKeepsTheProgressAndSavesTheSessionOnceFree) {
    // Another program writing: the store opens and reads, its commits wait.
    // Another program holding the file even against readers: the store
    // opens read-only with what the file's pages hold.
    const struct {
        const char* name;
        const char* lock;
        // What Open is expected to return. In both cases the seeded values must be readable, even
        // where it returns false.
        bool opens;
    } cases[] = {
        {"a write held", "BEGIN IMMEDIATE", true},
        {"held against readers", "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", false},
    };
    // Goes up by one per case, so a value left by the first case cannot satisfy the second. Case
    // one stores 41 coins and a Stage0place of 40 - 39 = 1; case two stores 42 and 2.
    int coins = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // From the second case on, this closes the store the last Reload opened, which writes the
        // 25 put back at the end of the loop and frees the file for the other connection's lock.
        KeyValueStore::Close();
        auto other = std::make_unique<Other>(File());
        other->Exec(c.lock);
        // Started before the opening, so the single error line expected below covers the opening
        // and all the retries together.
        LogCapture log;
        EXPECT_EQ(KeyValueStore::Open(dir_.Path()), c.opens);
        ExpectSeeded();  // not a fresh start with 0 coins
        // The session plays on; its changes wait, and the retries find the lock.
        KeyValueStore::SetInt("LevelIndex", 3);
        KeyValueStore::SetInt("Stage0place", coins - 39);
        ++coins;
        KeyValueStore::SetInt("CollectedCoins", coins);
        // Enough calls for at least two retries (2 x 61 = 122), so a line logged on each retry
        // would show in the count.
        Frames(130);
        EXPECT_EQ(KeyValueStore::GetSaveState(), SaveState::CannotSaveNow);
        EXPECT_EQ(log.Count(LogLevel::Error), 1u) << "one line, however often it is retried";
        EXPECT_TRUE(log.Contains(LogLevel::Error, File().string()));

        other->Exec("COMMIT");
        // The commit alone does not free the file in the second case: in exclusive locking mode a
        // connection keeps its lock until it is closed.
        other.reset();
        Frames(61);  // the next retry
        EXPECT_EQ(KeyValueStore::GetSaveState(), SaveState::Saving);
        EXPECT_FALSE(KeyValueStore::IsDirty());
        // Read through a separate connection, so this checks the file and not the store's memory.
        EXPECT_EQ(Other(File()).Value("CollectedCoins"), std::to_string(coins));
        Reload();
        EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), coins);
        // The counter has moved on by one since the value was set from coins - 39, hence 40 here:
        // 41 - 40 = 1 in the first case.
        EXPECT_EQ(KeyValueStore::GetInt("Stage0place"), coins - 40);
        // Put back as seeded for the next case.
        KeyValueStore::SetInt("CollectedCoins", 25);
    }
}

// No frames run between the two saves, so the second one can succeed only by trying at once, not
// by reaching a scheduled retry.
TEST_F(StoreTroubleTest, SavingOnQuitTriesALockedStoreOnceMore) {
    auto other = std::make_unique<Other>(File());
    other->Exec("BEGIN IMMEDIATE");
    EXPECT_TRUE(KeyValueStore::Open(dir_.Path())) << "read while another writes";
    KeyValueStore::SetInt("CollectedCoins", 41);
    EXPECT_FALSE(KeyValueStore::Save());
    other->Exec("COMMIT");
    other.reset();
    EXPECT_TRUE(KeyValueStore::Save()) << "a save on focus loss or quit does not wait for the next retry";
    Reload();
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), 41);
}

TEST_F(StoreTroubleTest, ALockHeldBrieflyByAnotherProcessIsWaitedFor) {
    // At opening, and at a commit.
    for (const bool atOpen : {true, false}) {
        SCOPED_TRACE(atOpen ? "at opening" : "at a commit");
        KeyValueStore::Close();
        if (!atOpen) {
            ASSERT_TRUE(KeyValueStore::Open(dir_.Path()));
        }
        // Tells the main thread that the lock is really held. Without it the store could get in
        // first and the test would pass without any waiting.
        std::atomic<bool> locked{false};
        std::thread holder([&] {
            // The connection is made and used inside the thread, and closes when the thread ends.
            Other other(File());
            other.Exec("BEGIN IMMEDIATE");
            locked = true;
            // Must stay shorter than the time the store is willing to wait, or the opening and the
            // save below fail.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            other.Exec("COMMIT");
        });
        while (!locked) std::this_thread::yield();
        LogCapture log;
        if (atOpen) {
            EXPECT_TRUE(KeyValueStore::Open(dir_.Path()));
        } else {
            KeyValueStore::SetInt("CollectedCoins", 26);
            EXPECT_TRUE(KeyValueStore::Save());
        }
        // The thread refers to locals of this round, and destroying an unjoined thread ends the
        // program. The one ASSERT in the loop that could return early stands before the thread is
        // started.
        holder.join();
        EXPECT_EQ(log.Count(LogLevel::Error), 0u);
        EXPECT_EQ(KeyValueStore::GetSaveState(), SaveState::Saving);
    }
    Reload();
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), 26);
}

TEST_F(StoreTroubleTest, AFullDiskKeepsTheChangesUntilThereIsRoomAgain) {
    // In a child whose files may not grow (a full disk): the commits fail,
    // the values stay, and once the limit is lifted the next retry saves.
    std::fflush(nullptr);
    // The limit set below applies to a whole process, so a child takes it and the test program can
    // still write. The store is closed at this point, because an SQLite connection must not be
    // carried across a fork.
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        // Passing the size limit raises this signal, which would kill the child. Ignored, it
        // leaves the write to fail with an error, as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        // A failed expectation in the child would not reach the parent's results, so each check
        // has its own exit code: 10 not opened, 11 and 12 changes lost while full, 13 not saved
        // afterwards.
        if (!KeyValueStore::Open(dir_.Path())) _exit(10);
        KeyValueStore::Save();
        // Only the soft limit goes to 0. Lowering the hard limit too would keep an ordinary user
        // from raising it again below.
        rlimit none{0, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &none);
        // About 49 pages of 4096 bytes, far too much to fit in space the files already have.
        KeyValueStore::SetString("Big", std::string(200000, 'x'));
        KeyValueStore::SetInt("CollectedCoins", 90);
        for (int i = 0; i < 200; ++i) KeyValueStore::CommitIfDirty();
        if (!KeyValueStore::IsDirty()) _exit(11);  // the commit cannot have worked
        if (KeyValueStore::GetInt("CollectedCoins") != 90) _exit(12);
        rlimit all{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &all);
        for (int i = 0; i < 61; ++i) KeyValueStore::CommitIfDirty();
        if (KeyValueStore::IsDirty()) _exit(13);
        // Leaves without running destructors, so the child does not delete the temporary folder
        // the parent is about to read.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    Reload();
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), 90);
    EXPECT_EQ(KeyValueStore::GetString("Big").size(), 200000u);
}

TEST_F(StoreTroubleTest, AFullDiskAtAnyMomentOfASessionLosesNoSavedValue) {
    // A session killed with its changes in the -wal (never checkpointed),
    // then one on a disk that fills up at some moment (its files may grow by
    // `room` bytes at most), killed while full, after room came back, or
    // closing while still full. The file never holds less than was saved,
    // and the session always plays on from the saved values.
    enum class Full { AtOpening, AtTheFirstCommit, AfterACommitWorked };
    enum class End { KilledWhileFull, KilledAfterRoomCameBack, ClosedWhileFull };
    struct Case {
        const char* name;
        Full full;
        // Bytes the larger of the store's two files may still grow by: 0, one page or three pages.
        long room;
    };
    const Case cases[] = {
        {"full at opening", Full::AtOpening, 0},
        {"a page left at opening", Full::AtOpening, 4096},
        {"full at the first commit", Full::AtTheFirstCommit, 0},
        {"a page left at the first commit", Full::AtTheFirstCommit, 4096},
        {"three pages left at the first commit", Full::AtTheFirstCommit, 3 * 4096},
        {"full after a commit worked", Full::AfterACommitWorked, 0},
        {"a page left after a commit worked", Full::AfterACommitWorked, 4096},
    };
    // Runs the body in a child and returns its exit code, or 100 plus the signal number if it was
    // killed: signal 9 gives 109, which cannot be mistaken for the codes 20 to 23 used below.
    const auto inChild = [](const std::function<int()>& body) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            signal(SIGXFSZ, SIG_IGN);
            _exit(body());  // no close, no checkpoint: as a kill leaves the files
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    };
    // The system's limit is one absolute size applied to each file, so it is worked out from the
    // larger of the database and its -wal. With 20480 and 8192 bytes and a room of 4096 it becomes
    // 24576. A missing -wal counts as 0.
    const auto limit = [this](long room) {
        std::error_code ec;
        fs::path wal = File();
        wal += "-wal";
        const auto size = [&](const fs::path& f) { return fs::exists(f, ec) ? static_cast<long>(fs::file_size(f, ec)) : 0L; };
        rlimit lim{static_cast<rlim_t>(std::max(size(File()), size(wal)) + room), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &lim);
    };
    // 3 endings times 7 cases make 21 rounds in the same folder, so each round first sets the
    // values it relies on.
    for (const End end : {End::KilledWhileFull, End::KilledAfterRoomCameBack, End::ClosedWhileFull})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", ending " + std::to_string(static_cast<int>(end)));
            // The parent's store has to be closed before the forks below.
            KeyValueStore::Close();
            // The last session won a level and was killed: its values are in the -wal only.
            ASSERT_EQ(inChild([this] {
                          if (!KeyValueStore::Open(dir_.Path())) return 1;
                          KeyValueStore::SetInt("CollectedCoins", 35);
                          KeyValueStore::SetInt("LevelIndex", 4);
                          return KeyValueStore::Save() ? 0 : 2;
                      }),
                      0);
            const int code = inChild([&] {
                if (c.full == Full::AtOpening) limit(c.room);
                // The result is ignored on purpose: with no room the opening may report failure,
                // and what counts is that the saved values can be read.
                KeyValueStore::Open(dir_.Path());
                int coins = KeyValueStore::GetInt("CollectedCoins", -1);
                // The saved values, -wal included: not older ones (or none) to play on and save over.
                if (coins != 35 || KeyValueStore::GetInt("LevelIndex", -1) != 4) return 20;
                if (c.full == Full::AfterACommitWorked) {
                    // Saved while there is still room, so 36 is on disk before the limit. The
                    // change after it makes 37.
                    KeyValueStore::SetInt("CollectedCoins", ++coins);
                    if (!KeyValueStore::Save()) return 21;
                }
                if (c.full != Full::AtOpening) limit(c.room);
                KeyValueStore::SetInt("CollectedCoins", ++coins);
                // About 25 pages, more than the largest room of three, so this change does not fit
                // until the limit is lifted.
                KeyValueStore::SetString("Big", std::string(100000, 'x'));
                Frames(130);
                if (KeyValueStore::GetInt("CollectedCoins", -1) != coins) return 22;
                if (end == End::KilledAfterRoomCameBack) {
                    rlimit all{RLIM_INFINITY, RLIM_INFINITY};
                    setrlimit(RLIMIT_FSIZE, &all);
                    Frames(61);
                    if (KeyValueStore::GetSaveState() != SaveState::Saving || KeyValueStore::IsDirty()) return 23;
                }
                // The unsaved change may be lost here, but the attempt to write it must not harm
                // what was saved before.
                if (end == End::ClosedWhileFull) KeyValueStore::Close();
                return 0;
            });
            EXPECT_EQ(code, 0);
            Other file(File());
            // A missing key reads as "", which becomes 0 and fails the check below.
            const int coins = std::atoi(file.Value("CollectedCoins").c_str());
            // At least 35, not an exact number: when the session ended while full, the last change
            // may not have reached the file.
            EXPECT_GE(coins, 35);
            EXPECT_EQ(file.Value("LevelIndex"), "4");
            EXPECT_EQ(file.Value("GoFrom"), "Map");
            if (end == End::KilledAfterRoomCameBack) {
                // With room again every change must be there: 35 + 1 + 1 = 37 if a commit came
                // before the limit, otherwise 35 + 1 = 36.
                EXPECT_EQ(coins, c.full == Full::AfterACommitWorked ? 37 : 36);
            }
            // The folder is shared by the rounds, and the next one should not begin with the big
            // value already stored.
            file.Exec("DELETE FROM entries WHERE key = 'Big'");
        }
}

TEST_F(StoreTroubleTest, AReadOnlyFolderIsPlayedFromAndSavedToOnceWritable) {
    if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
    // The folder matters as well as the file, because SQLite creates its -wal and -shm files
    // beside the database.
    chmod(dir_.Path().c_str(), 0555);
    chmod(File().c_str(), 0444);
    EXPECT_FALSE(KeyValueStore::Open(dir_.Path()));
    EXPECT_EQ(KeyValueStore::GetSaveState(), SaveState::CannotSaveNow);
    ExpectSeeded();
    EXPECT_TRUE(fs::exists(File())) << "not moved aside";
    KeyValueStore::SetInt("CollectedCoins", 30);
    Frames(130);
    // Writable again while the session is still open: the retry has to recover without a new Open.
    // The folder also needs this to be deleted after the test.
    chmod(dir_.Path().c_str(), 0755);
    chmod(File().c_str(), 0644);
    Frames(61);
    EXPECT_EQ(KeyValueStore::GetSaveState(), SaveState::Saving);
    Reload();
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), 30);
}

TEST_F(StoreTroubleTest, PlayingWithoutSavingReadsTheProgressAndNeverWrites) {
    // Moves everything from the -wal into the main file, so comparing that one file's bytes covers
    // all the saved values.
    Other(File()).Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const std::string before = ReadBytes(File());
    // Checked besides the bytes, since a write that puts back identical content would change only
    // the time.
    const auto modified = fs::last_write_time(File());
    ASSERT_TRUE(KeyValueStore::OpenReadOnly(dir_.Path()));
    EXPECT_EQ(KeyValueStore::GetSaveState(), SaveState::NotSaving);
    ExpectSeeded();
    KeyValueStore::SetInt("CollectedCoins", 5);
    // Clears the session's values only; the reopening at the end finds the seeds untouched.
    KeyValueStore::DeleteAll();
    KeyValueStore::SetInt("LevelIndex", 0);
    EXPECT_FALSE(KeyValueStore::Save());
    for (int i = 0; i < 200; ++i) KeyValueStore::CommitIfDirty();
    EXPECT_EQ(KeyValueStore::GetInt("LevelIndex"), 0) << "the session plays on in memory";
    KeyValueStore::Close();
    EXPECT_EQ(ReadBytes(File()), before);
    EXPECT_EQ(fs::last_write_time(File()), modified);
    ASSERT_TRUE(KeyValueStore::Open(dir_.Path()));
    ExpectSeeded();
}

TEST_F(StoreTroubleTest, AValueOfTheWrongTypeIsAWarningNamingTheKeyAndItsDefault) {
    KeyValueStore::Close();
    // Writes rows past the store's own setters. As the messages below show, type 0 is an int, 1 a
    // float and 2 a string. 'Broken' has the right type but text that is no number, which is
    // reported differently from a wrong type.
    Other(File()).Exec(
        "UPDATE entries SET type = 2, value = 'lots' WHERE key = 'CollectedCoins';"
        "INSERT INTO entries VALUES ('Volume', 0, 3);"
        "INSERT INTO entries VALUES ('Name', 1, 2.5);"
        "INSERT INTO entries VALUES ('Broken', 0, 'not a number');");
    ASSERT_TRUE(KeyValueStore::Open(dir_.Path()));
    const struct {
        std::function<void()> read;
        const char* says;
    } cases[] = {
        {[] { EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", 0), 0); },
         "Store key \"CollectedCoins\" holds a string, not an int; the default 0 is used"},
        {[] { EXPECT_EQ(KeyValueStore::GetFloat("Volume", 0.75f), 0.75f); },
         "Store key \"Volume\" holds an int, not a float; the default 0.75 is used"},
        {[] { EXPECT_EQ(KeyValueStore::GetString("Name", "Rider"), "Rider"); },
         "Store key \"Name\" holds a float, not a string; the default \"Rider\" is used"},
        {[] { EXPECT_EQ(KeyValueStore::GetInt("Broken", 7), 7); },
         "Store key \"Broken\" could not be read as an int; the default 7 is used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        // A new capture for each case, so one warning is counted per key.
        LogCapture log;
        c.read();
        c.read();  // once per key
        EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, c.says));
    }
    LogCapture log;
    EXPECT_EQ(KeyValueStore::GetInt("LevelIndex", 0), 3);
    EXPECT_EQ(KeyValueStore::GetInt("Missing", 1), 1);
    EXPECT_EQ(log.Lines().size(), 0u) << "right types and missing keys say nothing";
}

// Databases of other programs at the store's path: each is moved aside
// byte for byte, its -wal with it, and a fresh store is made beside it.
TEST_F(StoreTroubleTest, AnotherProgramsDatabaseIsMovedAsideExactlyAsFound) {
    // The first case has a table named like the store's, so the application id alone must give it
    // away: 1234 is 0x4d2 (4 x 256 + 13 x 16 + 2). In the third the extra table does. Setting
    // user_version makes a real database file without tables.
    const struct {
        const char* name;
        const char* sql;
        const char* says;
    } cases[] = {
        {"its own application id", "PRAGMA application_id = 1234; CREATE TABLE entries (key TEXT, type, value);",
         "application id 0x000004d2"},
        {"tables of its own", "CREATE TABLE scores (player TEXT, points INTEGER); INSERT INTO scores VALUES ('a', 1);",
         "a table \"scores\""},
        {"our table beside its own", "CREATE TABLE entries (key TEXT PRIMARY KEY, type, value); CREATE TABLE t (x);",
         "a table \"t\""},
        {"empty", "PRAGMA user_version = 7;", "an empty one"},
        {"in WAL mode with a -wal", "PRAGMA journal_mode = WAL; CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('x');",
         "a table \"notes\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyValueStore::Close();
        // A folder of its own, because the fixture's already holds a seeded store.
        test::TempDir dir;
        const fs::path file = dir / KeyValueStore::kFileName;
        std::string wal;
        {
            Other foreign(file);
            foreign.Exec(c.sql);
            // A -wal stays while the program is "running": copy the files as a kill would leave them.
            fs::copy(file, dir / "image");
            if (fs::exists(file.string() + "-wal")) fs::copy(file.string() + "-wal", dir / "image-wal");
        }
        // Closing the connection has changed or removed the originals. What is left goes, the -shm
        // too, and the copies take their place.
        fs::remove(file);
        fs::remove(file.string() + "-wal");
        fs::remove(file.string() + "-shm");
        fs::rename(dir / "image", file);
        if (fs::exists(dir / "image-wal")) {
            fs::rename(dir / "image-wal", file.string() + "-wal");
            wal = ReadBytes(file.string() + "-wal");
        }
        // Taken before the opening, which moves the file away.
        const std::string bytes = ReadBytes(file);

        LogCapture log;
        ASSERT_TRUE(KeyValueStore::Open(dir.Path()));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "another program's database")) << log.Lines().front().text;
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.says));
        std::vector<fs::path> moved;
        // The moved -wal and -shm share the prefix, so they are left out to count databases and
        // not their companions.
        for (const auto& e : fs::directory_iterator(dir.Path()))
            if (e.path().filename().string().starts_with("store.sqlite3.foreign-") &&
                !e.path().string().ends_with("-wal") && !e.path().string().ends_with("-shm"))
                moved.push_back(e.path());
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(ReadBytes(moved[0]), bytes);
        if (!wal.empty()) {
            EXPECT_EQ(ReadBytes(moved[0].string() + "-wal"), wal);
        }

        KeyValueStore::SetInt("CollectedCoins", 1);
        KeyValueStore::Close();
        // The errors of the first opening are dropped, so the count below speaks for the second
        // one alone.
        log.Clear();
        ASSERT_TRUE(KeyValueStore::Open(dir.Path()));
        EXPECT_EQ(log.Count(LogLevel::Error), 0u) << "the fresh store is the game's own";
        EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), 1);
        // The set-aside file must also survive writing to the fresh store and opening it again.
        EXPECT_EQ(ReadBytes(moved[0]), bytes);
    }
}

TEST_F(StoreTroubleTest, AStoreOfAnEarlierVersionWithoutTheMarkIsStillOurs) {
    KeyValueStore::Close();
    // 0 is SQLite's default for a database that never had an id set. Unlike the 1234 above, it
    // must not count as another program's.
    Other(File()).Exec("PRAGMA application_id = 0");
    LogCapture log;
    ASSERT_TRUE(KeyValueStore::Open(dir_.Path()));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    ExpectSeeded();
}

TEST(DataDirLockTest, OneProcessHoldsADataDirectoryAndAKilledHolderLeavesNoLock) {
    test::TempDir dir;
    // Another copy holds the directory: in a child that is then killed.
    int ready[2];
    // The child reports through this pipe once it has tried for the lock, so the parent does not
    // race it.
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        close(ready[0]);
        const bool held = DataDirLock::Acquire(dir.Path()) == DataDirLock::Status::Held;
        [[maybe_unused]] const ssize_t n = write(ready[1], held ? "y" : "n", 1);
        // Keeps the child, and with it the lock, alive until the kill.
        pause();
        _exit(0);
    }
    // With the parent's write end closed, a child that dies without answering makes the read
    // return 0 instead of blocking forever.
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y');

    std::string holder;
    EXPECT_EQ(DataDirLock::Acquire(dir.Path(), &holder), DataDirLock::Status::InUse);
    EXPECT_EQ(holder, std::to_string(pid));
    EXPECT_EQ(DataDirLock::Holder(), std::to_string(pid));

    kill(pid, SIGKILL);
    int status = 0;
    // kill returns before the process is gone. Waiting for its end makes sure the system has
    // dropped its lock before the next attempt.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(DataDirLock::Acquire(dir.Path()), DataDirLock::Status::Held) << "no stale lock after a kill";
    EXPECT_EQ(ReadBytes(dir / DataDirLock::kFileName), std::to_string(getpid()) + "\n");

    // Within one process too, a second opening of the lock file is refused.
    const int fd = open((dir / DataDirLock::kFileName).c_str(), O_RDONLY);
    // flock locks belong to an opening of the file, not to the process, so this second descriptor
    // conflicts with the lock held above.
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    DataDirLock::Release();
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "released";
    close(fd);
    EXPECT_EQ(DataDirLock::Current(), DataDirLock::Status::None);
}

}  // namespace
}  // namespace rf
