// Whole levels built from their level files, played frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_controller.h"
#include "game/level_catalogue.h"
#include "game/level_data.h"
#include "game/player_controller.h"
#include "platform/animator/animator.h"
#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/physics/physics.h"
#include "platform/puppet/ragdoll_puppet.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "tests/game/game_fixture.h"

namespace rf {
namespace {

class LevelSceneTest : public test::LevelSceneFixture {};

TEST_F(LevelSceneTest, TapJumpsThenReleasesTheRiderAndTheStartPadKicksIt) {
    Load("level_01");
    PlayerController* rider = Rider();
    ASSERT_NE(rider, nullptr);
    const float startY = rider->baseRigidbody->transform().position().y;
    Tap();
    EXPECT_TRUE(runner.RunUntil([&] { return rider->jumped; }, 40));
    EXPECT_FALSE(rider->readyToFlip);
    // Three frames and the end of a fourth after take-off, the level begins.
    EXPECT_TRUE(runner.RunUntil([&] { return rider->readyToFlip; }, 5));
    EXPECT_TRUE(GameController::instance.Get()->isGameStarted);
    EXPECT_EQ(rider->puppet->mode(), RagdollPuppet::Mode::Active);
    ASSERT_FALSE(VuvavevAzi::Sent().empty());
    EXPECT_EQ(VuvavevAzi::Sent().front().kind, "OnGameStarted");
    EXPECT_EQ(VuvavevAzi::Sent().front().name, "level_0002");
    runner.RunFrames(30);
    EXPECT_GT(rider->baseRigidbody->transform().position().y, startY + 1);
    EXPECT_GT(rider->baseRigidbody->velocity().x, 1);
}

}  // namespace
}  // namespace rf

namespace rf {
namespace {

TEST_F(LevelSceneTest, WinningPaysTheMedalsAndStoresTheBestCount) {
    Load("level_01");
    Tap();
    const uint64_t tap = runner.frame();
    runner.input().HoldFrames(tap + 60, tap + 108);  // 1.0 s to 1.8 s: two flips
    ASSERT_TRUE(runner.RunUntil([] { return GameController::instance.Get()->state() == AttemptState::Finished; }, 900));
    EXPECT_EQ(GameController::instance.Get()->flipCount, 2);
    runner.RunFrames(180);  // the panel opens after its delay and ticks the medals
    auto info = LevelsInfo::GetLevelsInfo();
    const auto* cond = info->GetLevelConditions("level_01");
    ASSERT_NE(cond, nullptr);
    int expectedCoins = 0, medals = 0;
    for (const auto& c : cond->WinConditions())
        if (c.flipCount > 0 && 2 >= c.flipCount) {
            expectedCoins += c.bonusGem;
            ++medals;
        }
    EXPECT_GT(medals, 0);
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins"), expectedCoins);
    EXPECT_EQ(GameController::instance.Get()->coins, expectedCoins);
    EXPECT_EQ(KeyValueStore::GetInt("Stage0place"), medals);
}

}  // namespace
}  // namespace rf

namespace rf {

void PrintTo(AttemptState state, std::ostream* os) { *os << AttemptStateName(state); }

namespace {

// The controller's one state, as it moves frame by frame through an attempt
// and back to the start on a restart.
TEST_F(LevelSceneTest, TheAttemptStateMovesThroughItsStepsAndARestartStartsOver) {
    struct Case {
        const char* level;
        double holdFrom, holdTo;  // seconds after the tap; equal: no hold
        std::vector<AttemptState> expected;
    };
    using S = AttemptState;
    const Case cases[] = {
        {"level_01", 1.0, 1.8, {S::Waiting, S::Flying, S::Finished}},
        {"level_01", 1.0, 12.0, {S::Waiting, S::Flying, S::Falling}},  // still spinning at the next pad
        // without a hold it comes down into a pad, then on the ground
        {"level_23", 0, 0, {S::Waiting, S::Flying, S::Falling, S::Dead}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " hold " + std::to_string(c.holdFrom) + ".." + std::to_string(c.holdTo));
        Load(c.level);
        GameController* gc = GameController::instance.Get();
        std::vector<AttemptState> seen{gc->state()};
        Tap();
        const uint64_t tap = runner.frame();
        if (c.holdTo > c.holdFrom)
            runner.input().HoldFrames(tap + static_cast<uint64_t>(c.holdFrom * 60),
                                      tap + static_cast<uint64_t>(c.holdTo * 60));
        runner.RunUntil([&] {
            if (gc->state() != seen.back()) seen.push_back(gc->state());
            return seen.back() == c.expected.back();
        }, 60 * 30);
        EXPECT_EQ(seen, c.expected);
        gc->Restart();
        EXPECT_EQ(gc->state(), S::Waiting);
        EXPECT_STREQ(AttemptStateName(gc->state()), "waiting");
    }
}

}  // namespace
}  // namespace rf

namespace rf {
namespace {

// The level file's rider tuning reaches the live rider, and every restart's
// clone keeps it (the component's own defaults are far from a level's).
TEST_F(LevelSceneTest, TheLevelsRiderTuningIsOnTheRiderAndOnEveryRestartedClone) {
    const std::optional<LevelData> level = LoadLevelData("level_01");
    ASSERT_TRUE(level);
    const LevelData::Rider& want = level->rider;
    ASSERT_NE(want.torquePower, PlayerController{}.torquePower);
    ASSERT_NE(want.overlapSphereSize, PlayerController{}.overlapSphereSize);
    Load("level_01");
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE("restarts: " + std::to_string(restart));
        const PlayerController* rider = Rider();
        ASSERT_NE(rider, nullptr);
        EXPECT_EQ(rider->torquePower, want.torquePower);
        EXPECT_EQ(rider->acceliration, want.acceliration);
        EXPECT_EQ(rider->torqueInertion, want.torqueInertion);
        EXPECT_EQ(rider->torqueInertionAfterKick, want.torqueInertionAfterKick);
        EXPECT_EQ(rider->angleToFlip, want.angleToFlip);
        EXPECT_EQ(rider->immortalTimerAfterBounce, want.immortalTimerAfterBounce);
        EXPECT_EQ(rider->height, want.height);
        EXPECT_EQ(rider->overlapSphereSize, want.overlapSphereSize);
        GameController::instance.Get()->Restart();
        runner.RunFrames(2);
    }
}

}  // namespace
}  // namespace rf
