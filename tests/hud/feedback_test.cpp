// The in-level feedback: flip compliments and the coin counter.
#include <gtest/gtest.h>

#include "hud/congratulations_ui.h"
#include "platform/core/log.h"
#include "tests/hud/hud_rigs.h"
#include "tests/hud/level_fixture.h"

namespace rf {
namespace {

// Checks that flip compliments and the coin counter show the right text and set their animator
// triggers only when they should. Each test loads a level into the shared world, builds the
// widgets by hand and calls them directly or through the level controller. Compliments come from
// the catalogue handed to the controller, so it must be written before GetLevelsInfo is called and
// assigned before Show.
class HudFeedbackTest : public ::testing::Test {
protected:
    test::LevelWorld world;
};

TEST_F(HudFeedbackTest, ComplimentFollowsTheFlipCount) {
    struct Case {
        std::vector<std::string> compliments;
        const char* expected;
    };
    // An empty list still gives the count and the exclamation mark. A list of one leaves no choice
    // of word, so the expected text is exact.
    for (const Case& c : {Case{{}, "3X\n!"}, Case{{"Wow"}, "3X\nWow!"}}) {
        world.content.WriteCatalogue({{{"Level1", {10, false, 0}, {20, false, 0}, {30, false, 0}}}},
                                     c.compliments);
        world.Load("Level1");
        test::LevelRig rig = test::LevelRig::Build();
        rig.controller->levelsInfo = LevelsInfo::GetLevelsInfo();
        SceneObject* o = CreateObject("Congratulations");
        Text* text = o->AddComponent<Text>();
        o->AddComponent<Animator>();
        CongratulationsUI* ui = o->AddComponent<CongratulationsUI>();
        ui->congratulationsText = text;
        ui->Show(3);
        EXPECT_EQ(text->text, c.expected);
        EXPECT_TRUE(ui->anim.Get()->IsTriggerSet("Appear"));
    }
}

// The controller keeps the catalogue it was given even when the shared copy
// is dropped and read again (content reloaded): its compliments still come
// from the copy it holds, never from freed memory.
TEST_F(HudFeedbackTest, TheControllersCatalogueOutlivesAReloadOfTheSharedOne) {
    world.content.WriteCatalogue({{{"Level1", {10, false, 0}, {20, false, 0}, {30, false, 0}}}}, {"Held"});
    world.Load("Level1");
    test::LevelRig rig = test::LevelRig::Build();
    rig.controller->levelsInfo = LevelsInfo::GetLevelsInfo();
    LevelsInfo::ForgetLoaded();
    // The different word shows which copy was used, because a fresh lookup of the shared catalogue
    // would give "Reloaded".
    world.content.WriteCatalogue({{{"Level1", {10, false, 0}, {20, false, 0}, {30, false, 0}}}}, {"Reloaded"});
    SceneObject* o = CreateObject("Congratulations");
    Text* text = o->AddComponent<Text>();
    // There is no Animator on this object, so Show also has to work without one.
    CongratulationsUI* ui = o->AddComponent<CongratulationsUI>();
    ui->congratulationsText = text;
    ui->Show(2);
    EXPECT_EQ(text->text, "2X\nHeld!");
}

TEST_F(HudFeedbackTest, CoinCounterShowsTheCountAndHitsOnlyWhenAsked) {
    world.Load("Level1");
    SceneObject* o = CreateObject("Coins");
    Text* text = o->AddComponent<Text>();
    Animator* anim = o->AddComponent<Animator>();
    CollectedCoinsPanel* panel = o->AddComponent<CollectedCoinsPanel>();
    panel->coinsNumberText = text;
    // The call without a hit comes first, since a trigger set earlier could still be set when
    // checked.
    panel->UpdateText(12, false);
    EXPECT_EQ(text->text, "12");
    EXPECT_FALSE(anim->IsTriggerSet("Hit"));
    panel->UpdateText(-3, true);
    EXPECT_EQ(text->text, "-3");
    EXPECT_TRUE(anim->IsTriggerSet("Hit"));
}

TEST_F(HudFeedbackTest, ControllerCoinChangesReachTheCounter) {
    world.Load("Level1");
    // The saved count must be stored before the controller is built and run, as that is where its
    // 40 comes from.
    KeyValueStore::SetInt("CollectedCoins", 40);
    test::LevelRig rig = test::LevelRig::Build();
    world.runner.RunFrame();
    EXPECT_EQ(rig.coinsText->text, "40");
    rig.controller->AddCoins(-15, true);
    // No frame runs after AddCoins, so the counter must change within the call: 40 - 15 = 25.
    EXPECT_EQ(rig.coinsText->text, "25");
}

}  // namespace
}  // namespace rf
