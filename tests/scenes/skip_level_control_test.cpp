// The level's own controls as the level scene builds them, driven through the
// pointer on the headless clock.
#include <gtest/gtest.h>

#include <string>

#include "game/game_controller.h"
#include "game/level_catalogue.h"
#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "sdk/vuvavev_azi.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

class SkipLevelControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        KeyValueStore::Open(dir_.Path());
        VuvavevAzi::ResetForNewRun();
        ASSERT_TRUE(InstallGameScenes(LevelSceneOptions::ForLevelTools()));
    }
    void TearDown() override { KeyValueStore::Close(); }

    void Load(const std::string& level) {
        ASSERT_TRUE(engine.scenes().LoadScene(level));
        runner.RunFrames(31);
        ASSERT_NE(GameController::instance.Get(), nullptr);
    }
    GameController& Controller() { return *GameController::instance.Get(); }
    // Shown: the object and every parent active.
    static bool Shown(const SceneObject* o) { return o && o->activeInHierarchy(); }
    // A press and release on the middle of the control, as a finger would.
    void TapOn(SceneObject& control) {
        runner.input().TapAtFrame(runner.frame() + 1, RectOf(control).screenRect().center());
        runner.RunFrames(3);
    }

    test::TempDir dir_;
    Engine engine;
    HeadlessRunner runner{engine};
};

TEST_F(SkipLevelControlTest, TheSkipControlShowsOnTheOfferAndItsClickLoadsTheNextLevel) {
    const auto info = LevelsInfo::GetLevelsInfo();
    ASSERT_NE(info, nullptr);
    ASSERT_GE(info->AllScenes().size(), 2u);
    const std::string first = info->AllScenes()[0].sceneName;
    const std::string second = info->AllScenes()[1].sceneName;
    ASSERT_EQ(info->WorldOfCatalogueIndex(0), info->WorldOfCatalogueIndex(1)) << "both in the first world";
    ASSERT_NO_FATAL_FAILURE(Load(first));

    SceneObject* skip = engine.FindObject("SkipLevelButton");
    ASSERT_EQ(skip, nullptr) << "hidden (inactive objects are not found) until the offer";
    Button* button = Controller().buttonSkipLevel.Get();
    ASSERT_NE(button, nullptr) << "the controller knows its skip control";
    skip = &button->object();
    EXPECT_FALSE(Shown(skip));

    int offers = 0;
    Controller().onSkipLevelAvaliable.AddListener([&] { ++offers; });
    // With the default threshold of 3 the offer comes with the second restart.
    for (int restart = 1; offers == 0 && restart <= Controller().skipLevelRestartCount; ++restart) {
        EXPECT_FALSE(Shown(skip)) << "before restart " << restart;
        Controller().Restart();
        runner.RunFrames(31);
    }
    ASSERT_EQ(offers, 1);
    EXPECT_EQ(Controller().restartCount, Controller().skipLevelRestartCount - 1);
    ASSERT_TRUE(Shown(skip)) << "the offer shows the control";
    const Text* label = skip->GetComponentInChildren<Text>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "SKIP LEVEL");

    // A click asks for a rewarded video; with ads off the reward comes at
    // once, and the reward goes to the next level.
    VuvavevAzi::ClearSent();
    TapOn(*skip);
    bool asked = false, clicked = false;
    for (const auto& e : VuvavevAzi::Sent()) {
        asked = asked || e.kind == "ShowRewarded";
        clicked = clicked || (e.kind == "DesignEvent" && e.name == "Rewarded:SkipLevel:Clik");
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(KeyValueStore::GetInt("LevelIndex", -1), 1);
    runner.RunFrames(2);
    EXPECT_EQ(engine.scenes().activeScene().name(), second);
}

TEST_F(SkipLevelControlTest, TheSkipControlHidesWhenTheNextAttemptStarts) {
    const auto info = LevelsInfo::GetLevelsInfo();
    ASSERT_NO_FATAL_FAILURE(Load(info->AllScenes()[0].sceneName));
    Controller().skipLevelRestartCount = 2;  // the offer on the first restart
    Controller().Restart();
    runner.RunFrames(31);
    ASSERT_NE(Controller().buttonSkipLevel.Get(), nullptr);
    SceneObject* skip = &Controller().buttonSkipLevel->object();
    ASSERT_TRUE(Shown(skip));
    const std::string level = engine.scenes().activeScene().name();
    Controller().startJumpButton->Click();
    runner.RunFrames(30);
    EXPECT_TRUE(Controller().isGameStarted);
    EXPECT_FALSE(Shown(skip)) << "no skip control in flight";
    EXPECT_EQ(engine.scenes().activeScene().name(), level);
}

}  // namespace
}  // namespace rf
