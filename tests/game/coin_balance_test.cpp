// The coin balance is stored the moment it changes: no restart takes coins
// back or gives spent ones back, and a killed process keeps what the last
// finished frame held.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "game/coin_sum.h"
#include "game/game_controller.h"
#include "game/player_controller.h"
#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "tests/game/game_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/level/attempt.h"

namespace rf {
namespace {

// Child exit codes, for a readable failure in the parent.
constexpr int kChildBadStart = 3;
constexpr int kChildNotKilled = 4;

TEST(CoinKillTest, TheBalanceSurvivesAKillOneFrameAfterItChanged) {
    test::TempDir dir;
    ASSERT_TRUE(KeyValueStore::Open(dir.Path()));
    KeyValueStore::SetInt("CollectedCoins", 40);
    KeyValueStore::Close();

    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        KeyValueStore::Open(dir.Path());
        Engine engine;
        HeadlessRunner runner(engine);
        GameController* controller = CreateObject("GameController")->AddComponent<GameController>();
        runner.RunFrame();  // the controller's first frame loads the balance
        if (controller->coins != 40) _exit(kChildBadStart);
        controller->AddCoins(25, true);
        runner.RunFrame();
        raise(SIGKILL);
        _exit(kChildNotKilled);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    ASSERT_TRUE(KeyValueStore::Open(dir.Path()));
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", -1), 65);
    KeyValueStore::Close();
}

class CoinRestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        VuvavevAzi::ResetForNewRun();
        KeyValueStore::SetInt("CollectedCoins", 100);
        ASSERT_TRUE(InstallGameScenes(LevelSceneOptions::ForLevelTools()));
        ASSERT_TRUE(engine.scenes().LoadScene("level_01"));
        runner.RunFrames(31);
        ASSERT_NE(GameController::instance.Get(), nullptr);
        ASSERT_EQ(Controller().coins, 100);
    }
    GameController& Controller() { return *GameController::instance.Get(); }
    void Tap(HoldWindow hold) {
        const uint64_t tap = runner.frame() + 1;
        runner.input().HoldFrames(tap + static_cast<uint64_t>(std::llround(hold.start * 60)),
                                  tap + static_cast<uint64_t>(std::llround(hold.end * 60)));
        Controller().startJumpButton->Click();
    }
    bool PlayFor(double seconds, const std::function<bool()>& done) {
        return runner.RunUntil(done, static_cast<int>(seconds * 60));
    }
    // A lost attempt and the restart control, as the player does it.
    void LoseAndRestart() {
        Tap({2.0, 2.8});  // holding through the second pad's landing: a fall
        ASSERT_TRUE(PlayFor(25, [] { return GameController::instance.Get()->defeat; }));
        SceneObject* restart = engine.FindObject("RestartButton");
        ASSERT_NE(restart, nullptr);
        restart->GetComponent<Button>()->Click();
        runner.RunFrames(31);
    }

    test::StoreScope store;
    Engine engine;
    HeadlessRunner runner{engine};
};

struct CoinCase {
    const char* name;
    int change;  // added while the level is played: negative for a purchase
};

void PrintTo(const CoinCase& c, std::ostream* os) { *os << c.name; }

class CoinChangeTest : public CoinRestartTest, public ::testing::WithParamInterface<CoinCase> {};

TEST_P(CoinChangeTest, ARestartKeepsTheBalanceAsItWasLeft) {
    const CoinCase c = GetParam();
    if (c.change != 0) Controller().AddCoins(c.change, true);
    EXPECT_EQ(Controller().coins, 100 + c.change);
    ASSERT_NO_FATAL_FAILURE(LoseAndRestart());
    EXPECT_EQ(Controller().coins, 100 + c.change);
    ASSERT_NO_FATAL_FAILURE(LoseAndRestart());
    EXPECT_EQ(Controller().coins, 100 + c.change);

    // And it is on disk, not only in memory.
    KeyValueStore::Close();
    ASSERT_TRUE(KeyValueStore::Open(store.path()));
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", -1), 100 + c.change);
}

INSTANTIATE_TEST_SUITE_P(Changes, CoinChangeTest,
                         ::testing::Values(CoinCase{"Purchase", -30}, CoinCase{"Reward", 25}, CoinCase{"NoChange", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoinRestartTest, CoinsPaidAfterAFinishSurviveTheHorsesRestart) {
    Tap({1.0, 1.8});  // two flips: the bronze medal
    ASSERT_TRUE(PlayFor(25, [] {
        PlayerController* r = GameController::instance.Get()->playerController.Get();
        return r && r->onHorse;
    }));
    Controller().AddCoins(15, true);  // what the results screen pays for a medal
    int heldBeforeRestart = 0;
    ASSERT_TRUE(PlayFor(8, [&] {
        if (GameController::instance.Get()->restartCount == 1) return true;
        heldBeforeRestart = GameController::instance.Get()->coins;
        return false;
    }));
    EXPECT_GE(heldBeforeRestart, 115);
    EXPECT_EQ(Controller().coins, heldBeforeRestart);
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), heldBeforeRestart);
}


// Sums that would pass the largest int stay there (and a spend past the
// smallest stays at the smallest), and the stored balance is the saturated one.
TEST(CoinSumTest, BalancesSaturateInsteadOfOverflowing) {
    const struct {
        int balance, change, sum;
    } cases[] = {
        {INT_MAX - 5, 10, INT_MAX}, {INT_MAX, INT_MAX, INT_MAX}, {INT_MIN + 1, -10, INT_MIN},
        {INT_MIN, INT_MIN, INT_MIN}, {100, 25, 125},              {100, -30, 70},
    };
    test::StoreScope store;
    Engine engine;
    HeadlessRunner runner(engine);
    GameController* controller = CreateObject("GameController")->AddComponent<GameController>();
    runner.RunFrame();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.balance) + " + " + std::to_string(c.change));
        EXPECT_EQ(AddCoinsSaturating(c.balance, c.change), c.sum);
        controller->SetCoins(c.balance, false);
        controller->AddCoins(c.change, false);
        EXPECT_EQ(controller->coins, c.sum);
        EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), c.sum);
    }
    EXPECT_EQ(SubtractCoinsSaturating(INT_MIN + 3, INT_MIN), 3);
    EXPECT_EQ(SubtractCoinsSaturating(0, INT_MIN), INT_MAX);
    EXPECT_EQ(SubtractCoinsSaturating(INT_MIN, 1), INT_MIN);
}

}  // namespace
}  // namespace rf
