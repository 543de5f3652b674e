// Two copies of the game on one data directory, as real processes: the
// second says so and stops (or plays without saving, writing nothing),
// the first keeps its progress, and a first copy killed with SIGKILL
// leaves no lock behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "platform/store/data_dir_lock.h"
#include "platform/store/key_value_store.h"
#include "tests/support/command_run.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

namespace fs = std::filesystem;

// Runs the built game as separate processes against one temporary store and judges them by exit
// code, output and the lock file. The test seeds the store in its own process, forks a long
// session and starts no other copy until Held sees the lock. The later copies run to their end one
// at a time, and StoredCoins reads the seeded value back last, when no copy is left running.
const std::string kBinary = RF_BINARY_DIR "/rodeoflip";

// True while another process holds the lock of `dir`.
bool Held(const fs::path& dir) {
    // Opened without O_CREAT, so the probe makes no lock file itself; a missing one counts as not
    // held.
    const int fd = open((dir / DataDirLock::kFileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // LOCK_NB makes a taken lock fail at once instead of blocking. When the probe does get the
    // lock, the close below gives it up again.
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return !free;
}

int StoredCoins(const fs::path& dir) {
    KeyValueStore::Open(dir);
    // The fallback of -1 tells a lost key from a stored count of 0.
    const int coins = KeyValueStore::GetInt("CollectedCoins", -1);
    KeyValueStore::Close();
    return coins;
}

TEST(DataDirInUseTest, ASecondCopyNeverWritesOverTheFirstAndAKilledFirstLeavesNoLock) {
    test::TempDir data, work;
    KeyValueStore::Open(data.Path());
    KeyValueStore::SetInt("CollectedCoins", 25);
    KeyValueStore::SetInt("LevelIndex", 3);
    KeyValueStore::Close();
    // The long script has no quit, so the first copy is still running when it is killed; the short
    // one ends by itself.
    std::ofstream(work / "long.txt") << "wait-scene level_05\nwait 3000\n";
    std::ofstream(work / "short.txt") << "wait-scene level_05\nwait 1\nquit\n";

    // The first copy: a long session.
    std::fflush(nullptr);
    const pid_t first = fork();
    ASSERT_NE(first, -1);
    if (first == 0) {
        const int out = open((work / "first.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        execl(kBinary.c_str(), kBinary.c_str(), "--data-dir", data.Path().c_str(), "run", "--script",
              (work / "long.txt").c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the destructors and exit handlers copied from
        // the parent, which still needs its temporary folders.
        _exit(127);
    }
    bool held = false;
    // Up to 6000 tries of 10 ms, about a minute, for the first copy to start and take the lock.
    for (int i = 0; i < 6000 && !(held = Held(data.Path())); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(held) << "the first copy took the data directory";

    const std::string prefix = "'" + kBinary + "' --data-dir '" + data.Path().string() + "' ";
    const test::CommandRun second = test::RunCommand(prefix + "play --headless --seconds 2 2>&1");
    EXPECT_EQ(second.exitCode, 4) << second.output;
    // execl keeps the process id, so the number fork returned is the one the message must name.
    const std::string line = "is in use by another copy of the game (process " + std::to_string(first) + ")";
    EXPECT_NE(second.output.find(line), std::string::npos) << second.output;
    // The first and last match are at the same place only when the text occurs once.
    EXPECT_EQ(second.output.find(line), second.output.rfind(line)) << "said in one line";

    const test::CommandRun readOnly =
        test::RunCommand(prefix + "run --read-only --script '" + (work / "short.txt").string() + "' 2>&1");
    EXPECT_EQ(readOnly.exitCode, 0) << readOnly.output;
    EXPECT_NE(readOnly.output.find(line), std::string::npos) << readOnly.output;

    kill(first, SIGKILL);
    int status = 0;
    // Waiting until the process is gone matters: its lock is released when its descriptors close,
    // so Held must not probe earlier.
    ASSERT_EQ(waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the first copy was still playing";
    EXPECT_FALSE(Held(data.Path())) << "the lock died with the process";

    const test::CommandRun third = test::RunCommand(prefix + "play --headless --seconds 2 2>&1");
    EXPECT_EQ(third.exitCode, 0) << third.output;
    EXPECT_EQ(third.output.find("in use"), std::string::npos) << third.output;
    EXPECT_EQ(StoredCoins(data.Path()), 25);
}

}  // namespace
}  // namespace rf
