// The in-level feedback: formatted labels, flip compliments and the coin counter.
#include <gtest/gtest.h>

#include "hud/congratulations_ui.h"
#include "platform/core/log.h"
#include "tests/hud/hud_rigs.h"
#include "tests/hud/level_fixture.h"

namespace rf {
namespace {

struct FormatCase {
    const char* format;
    std::vector<std::string> values;
    bool ok;
    const char* result;  // the text, or a fragment of the error
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, FillsPlaceholders) {
    const FormatCase& c = GetParam();
    std::string out, error;
    ASSERT_EQ(FormattedText::Format(c.format, c.values, out, error), c.ok) << error;
    if (c.ok)
        EXPECT_EQ(out, c.result);
    else
        EXPECT_NE(error.find(c.result), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatTest,
                         ::testing::Values(FormatCase{"{0}", {"7"}, true, "7"},
                                           FormatCase{"Level {0} of {1}", {"3", "10"}, true, "Level 3 of 10"},
                                           FormatCase{"{1}{0}{1}", {"a", "b"}, true, "bab"},
                                           FormatCase{"{{{0}}}", {"x"}, true, "{x}"},
                                           FormatCase{"[{0,3}|{0,-3}]", {"a"}, true, "[  a|a  ]"},
                                           FormatCase{"{0:N2} coins", {"5"}, true, "5 coins"},
                                           FormatCase{"no placeholders", {}, true, "no placeholders"},
                                           FormatCase{"{1}", {"7"}, false, "placeholder {1}"},
                                           FormatCase{"{0}", {}, false, "placeholder {0}"},
                                           FormatCase{"oops }", {}, false, "malformed"},
                                           FormatCase{"{0", {"7"}, false, "malformed"},
                                           FormatCase{"{x}", {"7"}, false, "malformed"}));

class HudFeedbackTest : public ::testing::Test {
protected:
    test::LevelWorld world;
};

TEST_F(HudFeedbackTest, FormattedTextShowsNewValuesOnTheNextFrame) {
    world.Load("Level1");
    SceneObject* label = CreateObject("Label");
    Text* text = label->AddComponent<Text>();
    FormattedText* formatted = label->AddComponent<FormattedText>();
    formatted->format = "Level {0}";
    formatted->values = {"1"};
    world.runner.RunFrame();
    EXPECT_EQ(formatted->text.Get(), text);
    EXPECT_EQ(text->text, "Level 1");
    formatted->values[0] = "2";
    world.runner.RunFrame();
    EXPECT_EQ(text->text, "Level 2");
}

TEST_F(HudFeedbackTest, FormatErrorIsLoggedOnceAndKeepsTheText) {
    world.Load("Level1");
    SceneObject* label = CreateObject("Label");
    Text* text = label->AddComponent<Text>();
    FormattedText* formatted = label->AddComponent<FormattedText>();
    formatted->values = {"7"};
    ASSERT_TRUE(formatted->UpdateText());
    EXPECT_EQ(text->text, "7");
    formatted->format = "{0} of {1}";
    LogCapture log;
    EXPECT_FALSE(formatted->UpdateText());
    world.runner.RunFrames(5);
    EXPECT_EQ(text->text, "7");
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Label"));
    formatted->values.push_back("9");
    world.runner.RunFrame();
    EXPECT_EQ(text->text, "7 of 9");
}

TEST_F(HudFeedbackTest, ComplimentFollowsTheFlipCount) {
    struct Case {
        std::vector<std::string> compliments;
        const char* expected;
    };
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
    world.content.WriteCatalogue({{{"Level1", {10, false, 0}, {20, false, 0}, {30, false, 0}}}}, {"Reloaded"});
    SceneObject* o = CreateObject("Congratulations");
    Text* text = o->AddComponent<Text>();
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
    panel->UpdateText(12, false);
    EXPECT_EQ(text->text, "12");
    EXPECT_FALSE(anim->IsTriggerSet("Hit"));
    panel->UpdateText(-3, true);
    EXPECT_EQ(text->text, "-3");
    EXPECT_TRUE(anim->IsTriggerSet("Hit"));
}

TEST_F(HudFeedbackTest, ControllerCoinChangesReachTheCounter) {
    world.Load("Level1");
    KeyValueStore::SetInt("CollectedCoins", 40);
    test::LevelRig rig = test::LevelRig::Build();
    world.runner.RunFrame();
    EXPECT_EQ(rig.coinsText->text, "40");
    rig.controller->AddCoins(-15, true);
    EXPECT_EQ(rig.coinsText->text, "25");
}

}  // namespace
}  // namespace rf
