// What the player sees when progress is not being saved: a second copy of
// the game on a data directory in use asks before anything else (quit, or
// play without saving), and a store that cannot be written shows a line at
// the top of every screen until a retry has saved the session.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "game/game_controller.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/headless/headless.h"
#include "platform/store/data_dir_lock.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"
#include "progression/save_notice.h"
#include "scenes/game_start.h"
#include "sdk/vuvavev_azi.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

namespace fs = std::filesystem;

// Starts the whole game on a temporary data directory seeded with 25 coins and a level index, then
// reads what stands on the screen. The trouble is real: a lock on the directory's lock file plays
// the second copy, and an exclusive SQLite transaction makes the database unwritable. Either has
// to be in place before Start(), which opens the store. Tests then step frames until the stored
// level is active and look for the banner; those that care about saved values close the store and
// reopen it, so that the answer comes from disk.
class SaveTroubleScreens : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is shared by the whole process, so one left open by an earlier test must be
        // closed before this directory is opened.
        KeyValueStore::Close();
        KeyValueStore::Open(data_.Path());
        KeyValueStore::SetInt("CollectedCoins", 25);
        KeyValueStore::SetInt("LevelIndex", 3);
        // Closed again so that the game opens the store itself, after the test has taken any lock
        // it needs.
        KeyValueStore::Close();
        VuvavevAzi::ResetForNewRun();
    }
    void TearDown() override {
        // Scenes go first, while the store is still open for whatever their objects do on the way
        // out; the directory lock is given up last.
        engine.scenes().UnloadAll();
        KeyValueStore::Close();
        DataDirLock::Release();
    }
    void Start(bool readOnly = false) {
        GameStartOptions options;
        options.readOnly = readOnly;
        std::string error;
        ASSERT_TRUE(StartPlayerGame(engine, data_.Path(), options, &error)) << error;
    }
    std::string Active() { return engine.scenes().activeScene().name(); }
    SceneObject* Shown(const char* name) {
        // The active scene is searched before the persistent one, so it wins when both show an
        // object of that name. A match that is inactive, itself or through a parent, is passed
        // over.
        for (Scene* scene : {&engine.scenes().activeScene(), &engine.scenes().persistentScene()})
            for (SceneObject* root : scene->roots())
                if (SceneObject* o = root->name() == name ? root : root->FindDescendant(name))
                    if (o->activeInHierarchy()) return o;
        return nullptr;
    }
    std::string TextOf(const char* name) {
        SceneObject* o = Shown(name);
        Text* t = o ? o->GetComponent<Text>() : nullptr;
        return t ? t->text : "";
    }
    // The name of the text object is a general one, so the notice and its banner must both be
    // shown before it is read. An empty result means no banner.
    std::string Banner() { return Shown("SaveNotice") && Shown("Banner") ? TextOf("Text") : ""; }
    bool RunUntil(const std::function<bool()>& done, int frames) {
        // The condition is tested before each frame and once more after the last, so a limit of 30
        // runs at most 30 frames but still sees the effect of the thirtieth.
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            runner.RunFrame();
        }
        return done();
    }
    // Another copy of the game holding the directory (a second opening of
    // the lock file is refused even within one process).
    int HoldTheDirectory() {
        const int fd = open((data_ / DataDirLock::kFileName).c_str(), O_RDWR | O_CREAT, 0644);
        // LOCK_NB makes a lock that is already taken fail here at once instead of hanging the
        // test.
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        // The five bytes are the holder's process number and a newline; the log check for process
        // 4242 relies on them.
        EXPECT_EQ(pwrite(fd, "4242\n", 5, 0), 5);
        // The caller owns the descriptor, and the lock lasts until it is closed.
        return fd;
    }

    // Declared first and so destroyed last, after the engine and the runner that refers to it.
    test::TempDir data_;
    Engine engine;
    HeadlessRunner runner{engine};
};

TEST_F(SaveTroubleScreens, ASecondCopyAsksAndPlaysWithoutSavingWhenThePlayerChoosesTo) {
    const int other = HoldTheDirectory();
    LogCapture log;
    Start();
    EXPECT_TRUE(AskingAboutDataDirInUse());
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "is in use by another copy of the game (process 4242)"));
    runner.RunFrames(5);
    EXPECT_EQ(Active(), "Start") << "nothing goes on until the player chooses";
    EXPECT_EQ(TextOf("TitleText"), "THIS SAVE IS IN USE");
    EXPECT_NE(TextOf("MessageText").find("ANOTHER COPY OF RODEO FLIP"), std::string::npos);
    ASSERT_NE(Shown("QuitButton"), nullptr);
    ASSERT_NE(Shown("PlayWithoutSaving"), nullptr);
    EXPECT_EQ(Shown("Splash"), nullptr);
    // Before the choice the store is only in memory; after it the state becomes NotSaving and the
    // stored coins can be read.
    EXPECT_EQ(KeyValueStore::GetSaveState(), KeyValueStore::SaveState::InMemory) << "the store stays shut";

    Shown("PlayWithoutSaving")->GetComponent<Button>()->Click();
    ASSERT_TRUE(RunUntil([&] { return Active() == "level_05"; }, 30)) << "in " << Active();
    EXPECT_EQ(KeyValueStore::GetSaveState(), KeyValueStore::SaveState::NotSaving);
    ASSERT_NE(GameController::instance.Get(), nullptr);
    EXPECT_EQ(GameController::instance.Get()->coins, 25) << "the other copy's progress, read";
    runner.RunFrames(2);
    EXPECT_EQ(Banner(), SaveNotice::kNotSavingText);

    // The session now stands at 35 coins, so finding 25 on disk later proves that this change was
    // not written.
    GameController::instance.Get()->AddCoins(10, false);
    runner.RunFrames(120);
    // The game goes through its whole exit before the check, so a save made on quitting or
    // unloading would show up as well.
    engine.Quit();
    engine.scenes().UnloadAll();
    KeyValueStore::Close();
    // The other copy lets go before the reopening, so the store opens normally and reads the file
    // itself.
    close(other);
    ASSERT_TRUE(KeyValueStore::Open(data_.Path()));
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), 25) << "nothing was written over the first copy";
}

TEST_F(SaveTroubleScreens, QuitOnTheInUseScreenQuitsTheGame) {
    const int other = HoldTheDirectory();
    Start();
    runner.RunFrames(2);
    ASSERT_NE(Shown("QuitButton"), nullptr);
    Shown("QuitButton")->GetComponent<Button>()->Click();
    EXPECT_TRUE(engine.quitRequested());
    close(other);
}

TEST_F(SaveTroubleScreens, ReadOnlyUpFrontSkipsTheQuestion) {
    const int other = HoldTheDirectory();
    Start(true);
    EXPECT_FALSE(AskingAboutDataDirInUse());
    ASSERT_TRUE(RunUntil([&] { return Active() == "level_05"; }, 30)) << "in " << Active();
    runner.RunFrames(2);
    EXPECT_EQ(Banner(), SaveNotice::kNotSavingText);
    close(other);
}

TEST_F(SaveTroubleScreens, AStoreThatCannotBeWrittenIsShownUntilTheSessionIsSaved) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((data_ / KeyValueStore::kFileName).c_str(), &other), SQLITE_OK);
    // The open transaction on this second connection keeps the game from writing until it is
    // committed and the connection closed.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    Start();
    ASSERT_TRUE(RunUntil([&] { return Active() == "level_05"; }, 30)) << "the stored level, read; in " << Active();
    ASSERT_NE(GameController::instance.Get(), nullptr);
    EXPECT_EQ(GameController::instance.Get()->coins, 25) << "the coins, read";
    runner.RunFrames(2);
    EXPECT_EQ(Banner(), SaveNotice::kCannotSaveText);
    GameController::instance.Get()->AddCoins(10, false);
    // A little over two seconds at 60 frames a second, during which the lock is still held and the
    // banner must not give way.
    runner.RunFrames(130);
    EXPECT_EQ(Banner(), SaveNotice::kCannotSaveText) << "still locked";

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    // Closing matters as well as committing: in exclusive locking mode a connection keeps its file
    // lock after the transaction ends.
    sqlite3_close(other);
    ASSERT_TRUE(RunUntil([&] { return Banner().empty(); }, 70)) << "a retry saved the session";
    EXPECT_EQ(KeyValueStore::GetSaveState(), KeyValueStore::SaveState::Saving);
    engine.scenes().UnloadAll();
    KeyValueStore::Close();
    ASSERT_TRUE(KeyValueStore::Open(data_.Path()));
    // 25 seeded plus 10 earned while the database was locked: the retry wrote the session's
    // change, not just the old value.
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), 35);
}

TEST_F(SaveTroubleScreens, WhileSavingWorksThereIsNoBanner) {
    Start();
    ASSERT_TRUE(RunUntil([&] { return Active() == "level_05"; }, 30));
    runner.RunFrames(2);
    EXPECT_EQ(Banner(), "");
    // With no other holder, the game has taken the directory lock for itself.
    EXPECT_EQ(DataDirLock::Current(), DataDirLock::Status::Held);
}

}  // namespace
}  // namespace rf
