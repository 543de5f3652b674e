// The victory panel after a won level: which medals tick and when, the coins
// each tick pays, the stage's stored medal count and the next-level button.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "hud/tween_coin.h"
#include "platform/core/log.h"
#include "tests/hud/hud_rigs.h"
#include "tests/hud/level_fixture.h"

namespace rf {
namespace {

using test::LevelDef;
using test::Medal;

// Ends a level with a set number of flips and checks what the victory panel shows, pays and
// stores. The table test takes the whole path: LevelFinish opens the panel after its delay, the
// earned medals tick 0.2 s apart, coins go to the controller, and the next-level button comes
// last. Most edge tests call the panel directly instead. The tests share state with the game
// through KeyValueStore, where "CollectedCoins" has to be set before the controller's first frame
// to be its starting count.
struct VictoryCase {
    const char* label;
    LevelDef level;
    int flips;
    // Empty means the key is not written at all, which differs from a stored 0.
    std::optional<int> storedBefore;  // "Stage0place" before the level
    std::array<bool, 3> marks;        // ticks shown at the end
    // The sum of the bonuses of the ticked medals: AllThree pays 5 + 0 + 30 = 35. BetterCountKept
    // shows that a medal pays even when a better count was stored before.
    int coinsPaid;
    // The larger of the stored and the earned count: 12 flips earn one medal and leave a stored 3,
    // while 20 flips earn two and raise a stored 1.
    int storedAfter;
    bool isWin;
    // One 0.2 s step per ticked medal and one more for the button: 0.2 with no medal, 0.8 with all
    // three.
    std::optional<double> buttonAfter;  // seconds after the panel opened; none: stays disabled
    bool targetsDone;
    bool hintShown;
    const char* hintText;  // when shown
    // Not the same as isWin: GoldMissed expects true here with isWin false, and NoFlips the
    // reverse.
    bool generatorWin;
};

const LevelDef kGoldNeeded{"Level1", {10, false, 5}, {20, false, 0}, {30, true, 30}};
const LevelDef kNoneNeeded{"Level1", {10, false, 5}, {20, false, 10}, {30, false, 20}};
// Gold is marked as needed but has a target of 0, so it is not in use: 20 flips win the level and
// complete its targets.
const LevelDef kNoGold{"Level1", {10, false, 5}, {20, false, 0}, {0, true, 0}};

// In GoldMissed, 25 flips pass 10 and 20 but not 30: two medals tick, 5 + 0 coins are paid and 2
// is stored. The needed gold is missing, so the level is not won and the button stays disabled.
const VictoryCase kCases[] = {
    {"GoldMissed", kGoldNeeded, 25, std::nullopt, {true, true, false}, 5, 2, false, std::nullopt, false, true,
     "Get GOLD to open the next level", true},
    {"AllThree", kGoldNeeded, 30, std::nullopt, {true, true, true}, 35, 3, true, 0.8, true, false, "", true},
    {"NoFlips", kNoneNeeded, 0, std::nullopt, {false, false, false}, 0, 0, true, 0.2, false, true,
     "Get MEDAL to open the next level", false},
    {"BetterCountKept", kNoneNeeded, 12, 3, {true, false, false}, 5, 3, true, 0.4, false, true,
     "Get MEDAL to open the next level", false},
    {"LowerCountRaised", kNoneNeeded, 20, 1, {true, true, false}, 15, 2, true, 0.6, false, true,
     "Get MEDAL to open the next level", false},
    {"UnusedGold", kNoGold, 20, std::nullopt, {true, true, false}, 5, 2, true, 0.6, true, false, "", true},
};

class VictoryPanelTest : public ::testing::TestWithParam<VictoryCase> {
protected:
    // Built anew for each case, so a stored medal count does not carry over to the next one.
    test::LevelWorld world;
};

TEST_P(VictoryPanelTest, TicksPaysStoresAndUnlocks) {
    const VictoryCase& c = GetParam();
    world.content.WriteCatalogue({{c.level}});
    world.Load("Level1");
    if (c.storedBefore) KeyValueStore::SetInt("Stage0place", *c.storedBefore);
    KeyValueStore::SetInt("CollectedCoins", 100);
    test::LevelRig level = test::LevelRig::Build();
    test::VictoryRig victory = test::VictoryRig::Build();
    level.controller->victoryPanel = victory.panel;
    // Closed before the first frame, so that only LevelFinish can open it.
    victory.panel->object().SetActive(false);
    world.runner.RunFrame();
    ASSERT_EQ(level.controller->coins, 100);

    level.controller->flipCount = c.flips;
    level.controller->LevelFinish();
    // The panel opens after its appear delay.
    world.RunSeconds(victory.panel->appearDelay - 0.05);
    EXPECT_FALSE(victory.panel->object().activeSelf());
    // Ends about 0.05 s after the panel opened; the button times below are counted from here.
    world.RunSeconds(0.1);
    EXPECT_TRUE(victory.panel->object().activeSelf());
    EXPECT_FALSE(victory.nextLevel->interactable);

    if (c.buttonAfter) {
        // With that 0.05 s the two checks fall about 0.05 s before and after the expected moment:
        // at 0.75 s and 0.85 s for a button due at 0.8 s.
        world.RunSeconds(*c.buttonAfter - 0.1);
        EXPECT_FALSE(victory.nextLevel->interactable) << "too early";
        world.RunSeconds(0.1);
        EXPECT_TRUE(victory.nextLevel->interactable);
        EXPECT_TRUE(victory.nextLevelAnim->IsTriggerSet("Appear"));
    }
    // Long enough for three ticks at 0.2 s steps, also in the case that skipped the block above.
    world.RunSeconds(2);

    for (int k = 0; k < 3; ++k) EXPECT_EQ(victory.MarkShown(k), c.marks[static_cast<size_t>(k)]) << "medal " << k;
    EXPECT_EQ(level.controller->coins, 100 + c.coinsPaid);
    EXPECT_EQ(level.coinsText->text, std::to_string(100 + c.coinsPaid));
    // The default of -1 tells a missing key from a stored 0: NoFlips earns nothing and had nothing
    // stored, so the key must still be absent.
    EXPECT_EQ(KeyValueStore::GetInt("Stage0place", -1), c.storedBefore || c.storedAfter ? c.storedAfter : -1);
    EXPECT_EQ(victory.panel->isWin, c.isWin);
    if (!c.buttonAfter) {
        EXPECT_FALSE(victory.nextLevel->interactable);
    }
    EXPECT_EQ(victory.targetsDone->activeSelf(), c.targetsDone);
    EXPECT_EQ(victory.hint->object().activeSelf(), c.hintShown);
    if (c.hintShown) {
        EXPECT_EQ(victory.hintText->text, c.hintText);
    }
    EXPECT_EQ(level.generator->win, c.generatorWin);
}

INSTANTIATE_TEST_SUITE_P(Cases, VictoryPanelTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

class VictoryPanelEdgeTest : public ::testing::Test {
protected:
    // A test may write another catalogue over this one before it loads its level, since
    // WriteCatalogue also forgets the loaded copy.
    void SetUp() override {
        world.content.WriteCatalogue({{kGoldNeeded}});
        KeyValueStore::SetInt("CollectedCoins", 0);
    }
    test::LevelWorld world;
};

TEST_F(VictoryPanelEdgeTest, TicksComeOneAfterTheOtherAndPayAtTheirTick) {
    world.Load("Level1");
    test::LevelRig level = test::LevelRig::Build();
    test::VictoryRig victory = test::VictoryRig::Build();
    world.runner.RunFrame();
    level.controller->flipCount = 30;
    // Called directly, so there is no appear delay and the times below count from this call. The
    // checks fall 0.05 s to either side of the ticks at 0.2, 0.4 and 0.6 s.
    victory.panel->Victory(level.generator, level.controller);

    world.RunSeconds(0.15);
    EXPECT_FALSE(victory.MarkShown(0));
    EXPECT_EQ(level.controller->coins, 0);
    world.RunSeconds(0.1);  // 0.25 s: bronze
    EXPECT_TRUE(victory.MarkShown(0));
    EXPECT_FALSE(victory.MarkShown(1));
    EXPECT_EQ(level.controller->coins, 5);
    EXPECT_EQ(victory.rows[0]->gemParticles.Get()->playCount(), 1);
    world.RunSeconds(0.2);  // 0.45 s: silver, no bonus
    EXPECT_TRUE(victory.MarkShown(1));
    EXPECT_EQ(level.controller->coins, 5);
    // Silver's bonus is 0, so its tick plays no gem particles.
    EXPECT_EQ(victory.rows[1]->gemParticles.Get()->playCount(), 0);
    world.RunSeconds(0.2);  // 0.65 s: gold
    EXPECT_TRUE(victory.MarkShown(2));
    EXPECT_EQ(level.controller->coins, 35);
    // The rows show their targets and bonuses.
    EXPECT_EQ(victory.rows[0]->conditionText.Get()->text, "10 flips");
    EXPECT_EQ(victory.rows[2]->gemText.Get()->text, "+30");
    EXPECT_TRUE(victory.rows[0]->gem.Get()->activeSelf());
    EXPECT_FALSE(victory.rows[1]->gem.Get()->activeSelf());
}

TEST_F(VictoryPanelEdgeTest, UnusedConditionIsClearedInTheCatalogue) {
    world.content.WriteCatalogue({{kNoGold}});
    world.Load("Level1");
    test::LevelRig level = test::LevelRig::Build();
    test::VictoryRig victory = test::VictoryRig::Build();
    world.runner.RunFrame();
    victory.panel->Victory(level.generator, level.controller);
    for (Transform* child : victory.rows[2]->transform().children()) EXPECT_FALSE(child->object().activeSelf());
    EXPECT_TRUE(victory.rows[1]->conditionText.Get()->object().activeSelf());
    // The file says true for gold, so false here means that Victory changed the loaded catalogue
    // itself. ContentScope forgets that copy when the test ends.
    EXPECT_FALSE(LevelsInfo::GetLevelsInfo()->GetLevelConditions("Level1")->flipCountGold.needForWin);
    EXPECT_EQ(victory.panel->conditionsCount, 2);
}

TEST_F(VictoryPanelEdgeTest, LevelOutsideTheCatalogueGivesNoResult) {
    world.Load("Level2");  // in the build list, not in the catalogue
    KeyValueStore::SetInt("CollectedCoins", 7);
    test::LevelRig level = test::LevelRig::Build();
    test::VictoryRig victory = test::VictoryRig::Build();
    level.controller->victoryPanel = victory.panel;
    world.runner.RunFrame();
    // Enough for every target of Level1, so the missing ticks come from the missing conditions and
    // not from too few flips.
    level.controller->flipCount = 30;
    // Switched on first, so the check at the end proves that the panel disables it.
    victory.nextLevel->interactable = true;
    victory.panel->SetInfoAboutCondition(level.generator);
    victory.panel->Victory(level.generator, level.controller);
    world.RunSeconds(2);
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(victory.MarkShown(k));
    EXPECT_EQ(level.controller->coins, 7);
    // The key that a stage index of -1, for a level not found, would produce.
    EXPECT_FALSE(KeyValueStore::HasKey("Stage-1place"));
    EXPECT_FALSE(KeyValueStore::HasKey("Stage0place"));
    EXPECT_FALSE(victory.nextLevel->interactable);
    EXPECT_EQ(victory.hint->values[0], "MEDAL");
}

TEST_F(VictoryPanelEdgeTest, TooFewRowsIsAnError) {
    world.Load("Level1");
    test::LevelRig level = test::LevelRig::Build();
    // With three rows these 30 flips would pay 35 coins and store 3. With two, nothing is paid or
    // stored, not even for the rows that exist.
    test::VictoryRig victory = test::VictoryRig::Build(2);
    world.runner.RunFrame();
    level.controller->flipCount = 30;
    LogCapture log;
    victory.panel->Victory(level.generator, level.controller);
    world.RunSeconds(2);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "three are needed"));
    EXPECT_EQ(level.controller->coins, 0);
    EXPECT_FALSE(KeyValueStore::HasKey("Stage0place"));
}

TEST_F(VictoryPanelEdgeTest, HintIsComputedOnce) {
    world.Load("Level1");
    test::VictoryRig victory = test::VictoryRig::Build();
    victory.panel->SetInfoAboutCondition(nullptr);
    EXPECT_EQ(victory.hint->values[0], "GOLD");
    // Overwritten as a marker: a second computation would put "GOLD" back.
    victory.hint->values[0] = "changed";
    victory.panel->SetInfoAboutCondition(nullptr);
    EXPECT_EQ(victory.hint->values[0], "changed");
}

TEST_F(VictoryPanelEdgeTest, HideAndShowMoveThePanelAwayAndBack) {
    world.Load("Level1");
    test::VictoryRig victory = test::VictoryRig::Build();
    // Away from the origin, so the test can tell a restored position from one reset to zero. Hide
    // replaces the position and does not add to it.
    victory.panel->transform().SetLocalPosition({3, 4, 0});
    victory.panel->Hide();
    EXPECT_EQ(victory.panel->transform().localPosition(), glm::vec3(5000, 0, 0));
    victory.panel->Show();
    EXPECT_EQ(victory.panel->transform().localPosition(), glm::vec3(3, 4, 0));
}

TEST_F(VictoryPanelEdgeTest, CoinBurstFliesTwelveCoinsToTheCounter) {
    world.Load("Level1");
    test::VictoryRig victory = test::VictoryRig::Build();
    auto coinPrefab = Prefab::Make("Coin", [](SceneObject&) {});
    SceneObject* coin = coinPrefab->Instantiate();
    coin->SetActive(false);
    SceneObject* from = CreateObject("From");
    from->transform().SetPosition({0, 0, 0});
    SceneObject* to = CreateObject("To");
    to->transform().SetPosition({100, 200, 0});
    victory.panel->Coins = coin;
    victory.panel->startPos = {from};
    victory.panel->endPos = to;
    LogCapture log;
    // The launch line is logged at Info, so the minimum level is lowered for this one call and
    // then put back to Warning.
    Log::SetMinimumLevel(LogLevel::Info);
    victory.panel->AnimationCoins(0);
    Log::SetMinimumLevel(LogLevel::Warning);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "launch Animation"));
    // Counts again at each call, so it falls as coins are removed.
    auto flying = [&] { return victory.panel->object().GetComponentsInChildren<TweenCoin>(true).size(); };
    EXPECT_EQ(flying(), 12u);
    // Each coin waits up to 79 frames, scatters for about a tenth of a
    // second and flies for one second of game time.
    world.RunSeconds(1.0);
    EXPECT_EQ(flying(), 12u);
    // The slowest coin needs about 79/60 + 0.1 + 1 = 2.42 s, inside the 2.6 s run in total. The
    // quickest needs about 1.1 s, which is why all twelve are still there at 1.0 s.
    world.RunSeconds(1.6);
    EXPECT_EQ(flying(), 0u);
}

}  // namespace
}  // namespace rf
