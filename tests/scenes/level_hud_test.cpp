// The level's HUD as a player meets it in a real level scene: the flip bar
// and its medal markers across flips and a restart, the compliments, the
// coin counter, the fire streak, and the results panel after a finish.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "game/game_controller.h"
#include "game/level_catalogue.h"
#include "game/player_controller.h"
#include "game/rider_parts.h"
#include "hud/congratulations_ui.h"
#include "hud/objective_ui.h"
#include "hud/progress_bar.h"
#include "hud/tween_coin.h"
#include "hud/victory_panel.h"
#include "platform/animator/animator.h"
#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/render/effects.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "tests/game/game_fixture.h"

namespace rf {
namespace {

class LevelHudTest : public ::testing::Test {
protected:
    void SetUp() override {
        VuvavevAzi::ResetForNewRun();
        LevelsInfo::ForgetLoaded();
        ASSERT_TRUE(InstallGameScenes(LevelSceneOptions::ForLevelTools()));
        ASSERT_TRUE(engine.scenes().LoadScene("level_01"));
        runner.RunFrames(30);
        gc = GameController::instance.Get();
        ASSERT_NE(gc, nullptr);
    }
    // The tests change the loaded catalogue's medals; the next test reads it afresh.
    void TearDown() override { LevelsInfo::ForgetLoaded(); }

    void RunSeconds(double s) { runner.RunFrames(static_cast<int>(s * 60 + 0.5)); }
    ProgressBar* Bar() { return dynamic_cast<ProgressBar*>(gc->progressBar.Get()); }
    VictoryPanel* Panel() { return dynamic_cast<VictoryPanel*>(gc->victoryPanel.Get()); }
    SceneObject* InPanel(const char* name) { return Panel()->object().FindDescendant(name); }
    Text* TextOf(SceneObject* o) { return o->GetComponentsInChildren<Text>(true).front(); }
    // Opacity and size as drawn: the element's canvas groups and scale.
    static float Alpha(SceneObject& o) { return GroupStateOf(o).alpha; }
    static bool Shown(SceneObject& o) { return o.activeInHierarchy() && GroupStateOf(o).alpha > 0.5f; }
    SceneObject& Compliment() { return gc->congratulationsUI.Get()->object(); }
    Text* Praise() { return dynamic_cast<CongratulationsUI*>(gc->congratulationsUI.Get())->congratulationsText.Get(); }
    Text* FlipNumber() { return TextOf(Bar()->object().FindDescendant("FlipCount")); }
    bool MarkShown(size_t i) { return Bar()->toggles.at(i).Get()->mark.Get()->activeSelf(); }

    test::StoreScope store;
    Engine engine;
    HeadlessRunner runner{engine};
    GameController* gc = nullptr;
};

// level_01's medals are 1, 3 and 5 flips, bronze needed to win.
TEST_F(LevelHudTest, TheFlipBarMarksTheMedalsFillsWithFlipsAndEmptiesOnARestart) {
    ProgressBar* bar = Bar();
    ASSERT_NE(bar, nullptr) << "the controller's progressBar is bound to the HUD's bar";
    ASSERT_EQ(bar->toggles.size(), 3u);
    const std::array<const char*, 3> sprites{"medal_bronze", "medal_silver", "medal_gold"};
    const std::array<float, 3> at{0.2f, 0.6f, 1.0f};
    for (size_t i = 0; i < 3; ++i) {
        TargetToggle* m = bar->toggles[i].Get();
        SCOPED_TRACE(sprites[i]);
        const UiRect* r = m->object().GetComponent<UiRect>();
        ASSERT_NE(r, nullptr);
        EXPECT_FLOAT_EQ(r->anchorMin->x, at[i]);
        EXPECT_FLOAT_EQ(r->anchorMax->x, at[i]);
        EXPECT_EQ(m->plank.Get()->sprite->name, sprites[i]);
        EXPECT_TRUE(m->object().activeInHierarchy());
        EXPECT_FALSE(MarkShown(i));
        // Bronze opens the next level: its marker is larger and tagged.
        EXPECT_EQ(m->needToWin.Get()->activeSelf(), i == 0);
        EXPECT_FLOAT_EQ(m->transform().localScale().x, i == 0 ? 1.2f : 1.0f);
    }
    // The template marker is gone; the bar is the only flip read-out.
    EXPECT_EQ(bar->object().GetComponentsInChildren<TargetToggle>(true).size(), 3u);
    EXPECT_FLOAT_EQ(bar->fill(), 0);
    EXPECT_EQ(FlipNumber()->text, "0");
    for (Text* t : engine.FindObjectsOfType<Text>()) EXPECT_EQ(t->text.find("FLIPS"), std::string::npos);
    EXPECT_FALSE(Shown(Compliment()));

    // Two flips in flight: a hold from 1.0 s to 1.8 s after the tap.
    gc->startJumpButton->Click();
    const uint64_t tap = runner.frame();
    runner.input().HoldFrames(tap + 60, tap + 108);
    ASSERT_TRUE(runner.RunUntil([&] { return gc->flipCount == 1; }, 200));
    // The compliment pops in with the count and a word of praise.
    Text* praise = Praise();
    EXPECT_EQ(praise->text.substr(0, 3), "1X\n");
    EXPECT_EQ(praise->text.back(), '!');
    EXPECT_NE(praise->outlineWidth, 0) << "outlined, readable over sky and cloud";
    RunSeconds(0.15);
    EXPECT_TRUE(Shown(Compliment()));
    EXPECT_TRUE(bar->isFilling());
    EXPECT_GT(bar->fill(), 0);
    EXPECT_LT(bar->fill(), 0.2f);
    EXPECT_EQ(FlipNumber()->text, "1");
    ASSERT_TRUE(runner.RunUntil([&] { return gc->flipCount == 2; }, 120));
    RunSeconds(0.6);
    EXPECT_FLOAT_EQ(bar->fill(), 0.4f);
    EXPECT_TRUE(MarkShown(0));
    EXPECT_FALSE(MarkShown(1));
    EXPECT_FALSE(MarkShown(2));
    EXPECT_EQ(FlipNumber()->text, "2");
    // Held a moment, then faded out.
    RunSeconds(1.2);
    EXPECT_FLOAT_EQ(Alpha(Compliment()), 0);

    // A restart empties the bar, hides the marks and the compliment; the
    // markers stay.
    gc->Restart();
    runner.RunFrame();
    EXPECT_FLOAT_EQ(bar->fill(), 0);
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(MarkShown(i));
    EXPECT_EQ(bar->toggles.size(), 3u);
    EXPECT_EQ(FlipNumber()->text, "0");
    EXPECT_FALSE(Shown(Compliment()));
    EXPECT_TRUE(praise->text.empty());
    // The next flip fills from empty.
    gc->PlayerFlip();
    RunSeconds(0.6);
    EXPECT_FLOAT_EQ(bar->fill(), 0.2f);
    EXPECT_TRUE(MarkShown(0));
    EXPECT_FALSE(MarkShown(1));
}

TEST_F(LevelHudTest, ARestartInTheMiddleOfACompliment) {
    gc->PlayerFlip();
    RunSeconds(0.3);
    ASSERT_TRUE(Shown(Compliment()));
    gc->Restart();
    runner.RunFrame();
    EXPECT_FLOAT_EQ(Alpha(Compliment()), 0);
    EXPECT_TRUE(Praise()->text.empty());
}

TEST_F(LevelHudTest, TheCoinCounterBumpsWhenCoinsArePaid) {
    SceneObject& counter = gc->collectedCoinsPanel.Get()->object();
    Animator* anim = counter.GetComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    const float rest = counter.transform().localScale().x;
    gc->AddCoins(5, false);
    RunSeconds(0.1);
    EXPECT_FLOAT_EQ(counter.transform().localScale().x, rest) << "no bump without the animation";
    gc->AddCoins(5, true);
    RunSeconds(0.1);
    EXPECT_EQ(anim->currentStateName(), "Hit");
    EXPECT_GT(counter.transform().localScale().x, rest * 1.1f);
    EXPECT_EQ(TextOf(&counter)->text, "10");
    RunSeconds(0.5);
    EXPECT_FLOAT_EQ(counter.transform().localScale().x, rest);
}

TEST_F(LevelHudTest, ThreeFlipsInOneHoldSetTheRiderOnFire) {
    PlayerController* rider = gc->playerController.Get();
    ParticleSystem* flames = rider->object().FindDescendant("FireStreak")->GetComponent<ParticleSystem>();
    ASSERT_NE(flames, nullptr);
    EXPECT_FALSE(flames->isPlaying());
    for (int i = 0; i < 3; ++i) rider->onFlip360.Invoke();
    runner.RunFrame();
    EXPECT_TRUE(flames->isPlaying());
    RunSeconds(3.2);  // the streak lasts three seconds after the last flip
    EXPECT_FALSE(flames->isPlaying());
}

// The results panel after a finish, for a level whose medals are set per case.
struct ResultCase {
    const char* label;
    std::array<std::array<int, 3>, 3> medals;  // per medal: flips, needed to win (0/1), bonus coins
    int flips;
    std::optional<int> storedBefore;  // "Stage0place" before the finish
    std::array<bool, 3> ticks;
    int coinsPaid;
    int storedAfter;
    const char* title;
    std::optional<double> nextAfter;  // seconds after the panel opened; none: never shown
    bool allMedals;                   // the banner instead of the hint
    const char* hint;                 // when the hint shows
    bool goldRowShown;
};

const ResultCase kResults[] = {
    {"GoldMissedAt25", {{{10, 0, 5}, {20, 0, 0}, {30, 1, 30}}}, 25, std::nullopt, {true, true, false}, 5, 2,
     "SO CLOSE!", std::nullopt, false, "GOLD opens the next level", true},
    {"GoldAt30", {{{10, 0, 5}, {20, 0, 0}, {30, 1, 30}}}, 30, std::nullopt, {true, true, true}, 35, 3, "YOU DID IT!",
     0.8, true, nullptr, true},
    {"GoldOfNoFlips", {{{10, 0, 5}, {20, 0, 0}, {0, 1, 0}}}, 20, std::nullopt, {true, true, false}, 5, 2,
     "YOU DID IT!", 0.6, true, nullptr, false},
    {"StoredThreeKeptOnAReplay", {{{10, 0, 5}, {20, 0, 0}, {30, 1, 30}}}, 12, 3, {true, false, false}, 5, 3,
     "SO CLOSE!", std::nullopt, false, "GOLD opens the next level", true},
    {"NoMedalNeeded", {{{10, 0, 5}, {20, 0, 0}, {30, 0, 30}}}, 0, std::nullopt, {false, false, false}, 0, 0,
     "YOU DID IT!", 0.2, false, "A FINISH opens the next level", true},
    {"SilverNeededAndEarned", {{{10, 0, 5}, {20, 1, 0}, {30, 0, 30}}}, 20, std::nullopt, {true, true, false}, 5, 2,
     "YOU DID IT!", 0.6, false, "SILVER opens the next level", true},
};

class ResultsPanelTest : public LevelHudTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ResultsPanelTest, TicksPaysStoresAndOffersTheRightWayOn) {
    const ResultCase& c = GetParam();
    auto* level = LevelsInfo::GetLevelsInfo()->GetLevelConditions("level_01");
    ASSERT_NE(level, nullptr);
    WorldScriptable::LevelCondition::WinCondition* medals[3] = {&level->flipCountBronze, &level->flipCountSerebro,
                                                                &level->flipCountGold};
    for (size_t k = 0; k < 3; ++k) {
        medals[k]->flipCount = c.medals[k][0];
        medals[k]->needForWin = c.medals[k][1] != 0;
        medals[k]->bonusGem = c.medals[k][2];
    }
    if (c.storedBefore) KeyValueStore::SetInt("Stage0place", *c.storedBefore);
    const int coinsBefore = gc->coins;

    gc->flipCount = c.flips;
    gc->LevelFinish();
    VictoryPanel* panel = Panel();
    RunSeconds(panel->appearDelay + 0.02);
    ASSERT_TRUE(panel->object().activeInHierarchy());
    SceneObject* next = InPanel("NextLevelButton");
    SceneObject* retry = InPanel("RetryButton");
    SceneObject* map = InPanel("MapButton");
    EXPECT_FALSE(Shown(*next));
    EXPECT_TRUE(Shown(*retry));
    EXPECT_TRUE(Shown(*map));
    EXPECT_EQ(TextOf(InPanel("Title"))->text, c.title);

    // Seconds since the panel opened.
    const uint64_t opened = runner.frame();
    auto runTo = [&](double seconds) {
        const auto until = opened + static_cast<uint64_t>(seconds * 60 + 0.5);
        while (runner.frame() < until) runner.RunFrame();
    };
    // The first bonus paid sends twelve coins from the panel to the counter,
    // and the counter bumps.
    if (c.coinsPaid > 0) {
        ASSERT_TRUE(runner.RunUntil([&] { return gc->coins > coinsBefore; }, 120));
        EXPECT_EQ(panel->object().GetComponentsInChildren<TweenCoin>(true).size(), 12u);
        runner.RunFrames(3);
        EXPECT_EQ(gc->collectedCoinsPanel.Get()->object().GetComponent<Animator>()->currentStateName(), "Hit");
    }
    if (c.nextAfter) {
        runTo(*c.nextAfter - 0.05);
        EXPECT_FALSE(next->GetComponent<Button>()->interactable) << "too early";
        runTo(*c.nextAfter + 0.05);
        EXPECT_TRUE(next->GetComponent<Button>()->interactable);
        runTo(*c.nextAfter + 0.6);  // and its pop-in
        EXPECT_TRUE(Shown(*next));
        EXPECT_FLOAT_EQ(Alpha(*next), 1);
    }
    runTo(3.0);

    for (size_t k = 0; k < 3; ++k) {
        ObjectiveUI* row = panel->objectiveUIs.at(k).Get();
        EXPECT_EQ(row->mark.Get()->activeSelf(), c.ticks[k]) << "medal " << k;
    }
    EXPECT_EQ(panel->objectiveUIs.at(2).Get()->conditionText.Get()->object().activeSelf(), c.goldRowShown);
    EXPECT_EQ(gc->coins, coinsBefore + c.coinsPaid);
    EXPECT_EQ(TextOf(&gc->collectedCoinsPanel.Get()->object())->text, std::to_string(coinsBefore + c.coinsPaid));
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", 0), coinsBefore + c.coinsPaid);
    EXPECT_EQ(KeyValueStore::GetInt("Stage0place", 0), c.storedAfter);
    EXPECT_EQ(Shown(*next), c.nextAfter.has_value());
    EXPECT_TRUE(Shown(*retry));
    EXPECT_EQ(Shown(*InPanel("TargetsDone")), c.allMedals);
    SceneObject* hint = InPanel("NextLevelHint");
    EXPECT_EQ(Shown(*hint), c.hint != nullptr);
    if (c.hint) {
        EXPECT_EQ(TextOf(hint)->text, c.hint);
    }
    EXPECT_EQ(panel->object().GetComponentsInChildren<TweenCoin>(true).size(), 0u) << "every coin has landed";
}

INSTANTIATE_TEST_SUITE_P(Cases, ResultsPanelTest, ::testing::ValuesIn(kResults),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(LevelHudTest, RetryClosesThePanelAndStartsAgainWithNothingLeftOver) {
    gc->flipCount = 5;  // gold on level_01
    gc->LevelFinish();
    RunSeconds(1.3);  // open, bronze paid, coins in flight
    VictoryPanel* panel = Panel();
    ASSERT_TRUE(panel->object().activeInHierarchy());
    ASSERT_FALSE(panel->object().GetComponentsInChildren<TweenCoin>(true).empty());
    InPanel("RetryButton")->GetComponent<Button>()->Click();
    runner.RunFrame();
    EXPECT_FALSE(panel->object().activeInHierarchy());
    EXPECT_EQ(gc->state(), AttemptState::Waiting);
    EXPECT_EQ(gc->flipCount, 0);
    EXPECT_FLOAT_EQ(Bar()->fill(), 0);
    EXPECT_TRUE(gc->startJumpButton->object().activeInHierarchy());
    EXPECT_TRUE(panel->object().GetComponentsInChildren<TweenCoin>(true).empty());
    // The next finish opens the panel afresh: no button before its time.
    gc->flipCount = 0;
    gc->LevelFinish();
    RunSeconds(1.05);
    EXPECT_TRUE(panel->object().activeInHierarchy());
    EXPECT_FALSE(Shown(*InPanel("NextLevelButton")));
    EXPECT_EQ(TextOf(InPanel("Title"))->text, "SO CLOSE!");
}

TEST_F(LevelHudTest, MapGoesToTheWorldMap) {
    gc->flipCount = 5;
    gc->LevelFinish();
    RunSeconds(1.1);
    InPanel("MapButton")->GetComponent<Button>()->Click();
    EXPECT_EQ(KeyValueStore::GetString("GoFrom", ""), "level_01");
    runner.RunFrames(2);
    EXPECT_EQ(engine.scenes().activeScene().name(), "Map");
}

}  // namespace
}  // namespace rf
