// The level controller: level names, coins, defeat reports, restarts, the
// skip-level offer and the next level.
#include <gtest/gtest.h>

#include "game/level_catalogue.h"
#include "game/scenery.h"
#include "tests/game/game_fixture.h"

namespace rf {
namespace {

// Four digits is a minimum width: 7 is padded to 0007 and 21 to 0021, while 12345 keeps all five
// digits.
TEST(LevelNameTest, NumberAndPadding) {
    EXPECT_EQ(GameController::LevelNameFor(GameController::LevelNumber(3, 10, 2)), "level_0021");
    EXPECT_EQ(GameController::LevelNameFor(7), "level_0007");
    EXPECT_EQ(GameController::LevelNameFor(12345), "level_12345");
}

class ControllerTest : public test::MiniLevel {
protected:
    // Adds the bool of each comparison as 0 or 1, so an event counts only when both its kind and
    // its complete flag match.
    int Count(const std::string& kind, bool complete) {
        int n = 0;
        for (const auto& e : VuvavevAzi::Sent()) n += e.kind == kind && e.complete == complete;
        return n;
    }
};

// The rider's two signals each reach onDefead listeners, hence 2, but the attempt sends a single
// failed OnGameFinished.
TEST_F(ControllerTest, DeathThenFallReportsOneDefeat) {
    runner.RunFrame();
    int defeats = 0;
    controller->onDefead.AddListener([&] { ++defeats; });
    rider->onDead.Invoke();
    rider->onFall.Invoke();
    runner.RunFrames(60 * 5);
    EXPECT_EQ(defeats, 2);
    EXPECT_EQ(Count("OnGameFinished", false), 1);
    EXPECT_TRUE(controller->defeat);
}

// Init reloads the balance from the store, so a change held only in memory would be lost at the
// next Init. Traced: 40 + 25 = 65, then 65 - 30 = 35.
TEST_F(ControllerTest, CoinsAreStoredAtOnceAndSurviveARestart) {
    runner.RunFrame();
    KeyValueStore::SetInt("CollectedCoins", 40);
    controller->Init();
    EXPECT_EQ(controller->coins, 40);
    controller->AddCoins(25, true);
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), 65);
    controller->Init();  // what every restart does
    EXPECT_EQ(controller->coins, 65);
    controller->AddCoins(-30, true);  // a purchase
    controller->Init();
    EXPECT_EQ(controller->coins, 35);
    controller->Init();  // a restart with no change
    EXPECT_EQ(controller->coins, 35);
}

// The counter is cumulative: the first restart makes no offer and each later one adds one, giving
// 0, 1, 2, 3.
TEST_F(ControllerTest, SkipLevelOfferFromTheSecondRestartUntilAFinish) {
    runner.RunFrame();
    int offers = 0;
    controller->onSkipLevelAvaliable.AddListener([&] { ++offers; });
    std::vector<int> after;
    for (int i = 0; i < 4; ++i) {
        controller->Restart();
        runner.RunFrame();
        after.push_back(offers);
    }
    EXPECT_EQ(after, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(controller->restartCount, 4);
}

TEST_F(ControllerTest, RestartDropsAPendingDefeat) {
    runner.RunFrame();
    int defeats = 0;
    controller->onDefead.AddListener([&] { ++defeats; });
    rider->onDead.Invoke();
    controller->Restart();
    // The same five seconds in which the death and fall test sees its defeats, so a surviving one
    // would show.
    runner.RunFrames(60 * 5);
    EXPECT_EQ(defeats, 0);
}

// The vertical angle is 2 * atan(tan(h / 2) / aspect): tan(13.5°) is about 0.240, times 16/9 about
// 0.427, which gives 46.2°.
TEST(ScalableCameraTest, HorizontalFieldOfViewOnAPortraitScreen) {
    EXPECT_NEAR(ScalablePerspectiveCamera::calcVertivalFOV(26.99147f, 9.0f / 16.0f), 46.2f, 0.05f);
}

}  // namespace
}  // namespace rf
