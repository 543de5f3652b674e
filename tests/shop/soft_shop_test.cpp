// The soft-currency skin shop as a player meets it in its own scene: the
// balance and its key, the first launch, the random unlock (enough and one
// coin short, the stored page, a page with nothing left to win, the sweep),
// earning by a rewarded ad with ads off and on, tapping skins, the equipped
// skin restored, and every design event by its exact name.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "platform/animator/animator.h"
#include "platform/render/effects.h"
#include "tests/sdk/ads_fixture.h"
#include "tests/shop/soft_shop_rig.h"

namespace rf {
namespace {

using test::kSoftPages;

// Each test opens the scene over a store that is empty or seeded, drives it by taps, clicks or
// direct calls, and reads the outcome from several sides: the store, the worn model, the button
// states and the journal of sent events. Seeding comes before Open(), because the launch reads the
// store and equips a skin, which itself sends an event. Tests that loop over cases share one
// fixture, so they wipe the store between cases and clear the journal where they compare events.
// Animated outcomes are read after enough frames have run.
class SoftShopTest : public test::SoftShopTestBase {};

// ---- the balance ----

TEST_F(SoftShopTest, TheBalanceIsStoredUnderItsKeyAtEveryChange) {
    struct Case {
        const char* what;
        std::optional<int> stored;  // "SoftCurrencie" before the launch
        std::function<void()> change;
        int expected;
    };
    const std::vector<Case> cases{
        {"a fresh launch stores 0", std::nullopt, [] {}, 0},
        {"a stored balance is taken", 250, [] {}, 250},
        {"adding", 250, [] { SoftManager::AddSoftValue(100); }, 350},
        {"losing", 250, [] { SoftManager::loseSoftValue(200); }, 50},
        {"setting", 250, [] { SoftManager::SetSoftValue(7); }, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyValueStore::DeleteAll();
        // The held balance is a static that wiping the store does not reset; without this line it
        // would carry the previous case's value into Init.
        SoftManager::currentSoft = 0;
        // An empty optional leaves the key out, as on a first launch; Init must then return 0 and
        // create the key itself.
        if (c.stored) KeyValueStore::SetInt(SoftManager::kKey, *c.stored);
        EXPECT_EQ(SoftManager::Init(), c.stored.value_or(0));
        EXPECT_TRUE(KeyValueStore::HasKey("SoftCurrencie"));
        c.change();
        EXPECT_EQ(SoftManager::GetSoftValue(), c.expected);
        // The default of -1 tells a missing key from a stored 0.
        EXPECT_EQ(KeyValueStore::GetInt("SoftCurrencie", -1), c.expected) << "stored at once";
    }
}

// ---- the first launch ----

TEST_F(SoftShopTest, AFirstLaunchOwnsAndWearsTheFirstSkinAndOpensOnItsPage) {
    Open();
    EXPECT_EQ(KeyValueStore::GetInt("SoftCurrencie", -1), 0);
    EXPECT_EQ(KeyValueStore::GetInt("morvel_01", 0), 1) << "the first skin of the first page is owned";
    for (const auto& page : kSoftPages)
        for (const std::string& name : page)
            if (name != "morvel_01") {
                // The test asks for the key and not for a value of 0: a locked skin must leave no
                // entry behind at launch.
                EXPECT_FALSE(KeyValueStore::HasKey(name)) << name;
            }
    EXPECT_EQ(worn(), std::make_pair(0, 0));
    EXPECT_EQ(state(0, 0), ButtonShop::buttonStates::Selected);
    EXPECT_FLOAT_EQ(look(0, 0).transform().localScale().x, 1.1f);
    EXPECT_EQ(state(0, 1), ButtonShop::buttonStates::locked);
    EXPECT_FALSE(look(0, 1).image.Get()->activeSelf()) << "a locked skin hides its picture";
    EXPECT_EQ(KeyValueStore::GetInt("activatedPageIndex", -1), 0);
    EXPECT_EQ(KeyValueStore::GetInt("activatedScinIndex", -1), 0);
    // Comparing the whole list also proves that the launch sends a single equip event and no other
    // design event.
    EXPECT_EQ(DesignEvents(), std::vector<std::string>{"Shop:Skin:Equip:morvel_01"});
    EXPECT_EQ(DesignScores(), std::vector<int>{LevelBuildIndex()}) << "the score is the level the player is on";

    // The screen as it opens: the pages titled, the balance, the labels.
    EXPECT_TRUE(shop()->animator.Get()->GetBool("IsOpen"));
    EXPECT_FALSE(pager()->modeVoid);
    EXPECT_EQ(pager()->index, 0);
    ASSERT_EQ(manager()->instantiatepages.size(), 3u);
    EXPECT_EQ(manager()->instantiatepages[1].Get()->GetComponent<PageClass>()->pageTitleText.Get()->text, "- Saloon -");
    EXPECT_EQ(Balance(), "0");
    EXPECT_EQ(shop()->randomUnlockValueText.Get()->text, "+500");
    EXPECT_FALSE(shop()->rewardButton.Get()->object().activeSelf()) << "ads are off: no reward button";
}

// ---- the random unlock ----

TEST_F(SoftShopTest, ARandomUnlockNeedsTheWholePrice) {
    struct Case {
        int balance;
        bool buys;
    };
    // 500 is exactly the price, so the purchase leaves 0; with 499 only the click may be reported.
    for (const Case c : {Case{500, true}, Case{499, false}}) {
        SCOPED_TRACE(c.balance);
        KeyValueStore::DeleteAll();
        VuvavevAzi::ClearSent();
        KeyValueStore::SetInt("SoftCurrencie", c.balance);
        Open();
        EXPECT_EQ(Balance(), std::to_string(c.balance));
        // The launch has just reported its equip event; clearing again leaves only what the click
        // sends, so the first entry can be checked.
        VuvavevAzi::ClearSent();
        shop()->randomButton.Get()->Click();

        const std::vector<std::string> sent = DesignEvents();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), "Shop:BuySkin:Click") << "sent before the price is tested";
        EXPECT_EQ(SoftManager::currentSoft, c.buys ? 0 : c.balance);
        EXPECT_EQ(KeyValueStore::GetInt("SoftCurrencie", -1), c.buys ? 0 : c.balance);
        EXPECT_EQ(Balance(), c.buys ? "0" : std::to_string(c.balance));
        if (!c.buys) {
            EXPECT_EQ(sent.size(), 1u) << "one coin short does nothing more";
            EXPECT_TRUE(shop()->randomButton.Get()->interactable);
            EXPECT_FALSE(pager()->modeVoid);
            continue;
        }
        // Paid at once: the won skin is owned before the sweep shows it.
        ASSERT_EQ(sent.size(), 3u);
        // The pick is random, so the won name is cut out of the event after its prefix and the
        // later checks follow that name.
        const std::string unlock = sent[1];
        EXPECT_EQ(sent[2], "Shop:BuySkin:End");
        ASSERT_EQ(unlock.rfind("Shop:Skin:Unlock:", 0), 0u) << unlock;
        const std::string won = unlock.substr(std::string("Shop:Skin:Unlock:").size());
        EXPECT_TRUE(won == "morvel_02" || won == "cowgirl_01") << "a locked skin of the page shown: " << won;
        EXPECT_EQ(KeyValueStore::GetInt(won, 0), 1);
        // While it sweeps nothing takes a tap and the pager holds still.
        EXPECT_TRUE(pager()->modeVoid);
        EXPECT_FALSE(shop()->randomButton.Get()->interactable);
        EXPECT_FALSE(shop()->CloseShopButton.Get()->interactable);
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(skin(0, i).button.Get()->interactable);
        // The skin equipped so far loses its selected look as soon as the sweep starts, though it
        // stays owned.
        EXPECT_EQ(state(0, 0), ButtonShop::buttonStates::notSelected);

        // 3 seconds are 180 frames at 60 a second, enough for the sweep to finish, equip the won
        // skin and give the controls back.
        RunSeconds(3);
        const int wonIndex = won == "morvel_02" ? 1 : 2;
        EXPECT_EQ(worn(), std::make_pair(0, wonIndex)) << "the won skin is worn";
        EXPECT_EQ(state(0, wonIndex), ButtonShop::buttonStates::Selected);
        EXPECT_EQ(state(0, 0), ButtonShop::buttonStates::notSelected);
        EXPECT_EQ(KeyValueStore::GetInt("activatedScinIndex", -1), wonIndex);
        EXPECT_EQ(KeyValueStore::GetInt("activatedPageIndex", -1), 0);
        EXPECT_EQ(DesignEvents().back(), "Shop:Skin:Equip:" + won);
        EXPECT_EQ(look(0, wonIndex).unlockParticles.Get()->playCount(), 1);
        EXPECT_FALSE(pager()->modeVoid);
        EXPECT_TRUE(shop()->randomButton.Get()->interactable);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(skin(0, i).button.Get()->interactable);
    }
}

// The sweep is observed from outside: each frame the test looks at which buttons show their
// randomSelection sprite and counts how often each one lights up.
TEST_F(SoftShopTest, TheSweepLightsEveryCandidateThreeTimesThenRunsUpToTheOneWon) {
    KeyValueStore::SetInt("SoftCurrencie", 500);
    Open();
    shop()->randomButton.Get()->Click();
    std::array<int, 3> flashes{};
    std::array<bool, 3> wasLit{};
    for (int f = 0; f < 240; ++f) {
        for (int i = 0; i < 3; ++i) {
            // The sprites are read before the frame runs, so a light already on right after the
            // click is counted too.
            const bool on = look(0, i).spritrenderer.Get()->sprite == look(0, i).randomSelection;
            // Only the change from unlit to lit counts, so a light that stays on for several
            // frames is one flash.
            if (on && !wasLit[static_cast<size_t>(i)]) ++flashes[static_cast<size_t>(i)];
            wasLit[static_cast<size_t>(i)] = on;
        }
        runner.RunFrame();
    }
    // worn() gives (-1, -1) unless exactly one model shows, so the next check also fails if the
    // sweep has not ended cleanly within the 240 frames.
    const int won = worn().second;
    ASSERT_TRUE(won == 1 || won == 2);
    EXPECT_EQ(flashes[0], 0) << "an owned skin is no candidate";
    // Candidates are skins 1 and 2; the last run goes from the first candidate to the one won.
    EXPECT_EQ(flashes[1], 4);
    // Three rounds light 1, 2, 1, 2, 1, 2. If 2 is won the last run adds 1, 2, making 4 and 4; if
    // 1 is won it adds only 1, making 4 and 3.
    EXPECT_EQ(flashes[2], won == 2 ? 4 : 3);
}

TEST_F(SoftShopTest, ARandomUnlockWithoutASwipeDrawsFromTheStoredPage) {
    KeyValueStore::SetInt("SoftCurrencie", 500);
    // The stored skin must be owned, or the launch would fall back to page 0. Owning cowgirl_02,
    // skin 0 of page 1, leaves skins 1 and 2 as the candidates.
    OwnAll({"cowgirl_02"});
    KeyValueStore::SetInt("activatedPageIndex", 1);
    KeyValueStore::SetInt("activatedScinIndex", 0);
    Open();
    // The pager's index is the page number negated, so page 1 reads as -1.
    EXPECT_EQ(pager()->index, -1) << "the shop opens on the stored page";
    shop()->randomButton.Get()->Click();
    RunSeconds(3);
    const std::pair<int, int> at = worn();
    EXPECT_EQ(at.first, 1);
    EXPECT_TRUE(at.second == 1 || at.second == 2) << at.second;
    EXPECT_EQ(KeyValueStore::GetInt("activatedPageIndex", -1), 1);
}

TEST_F(SoftShopTest, APageWithNothingLockedKeepsTheBalanceAndTheEquippedSkin) {
    // 600 covers the price of 500, so the refusal can only come from the page having nothing
    // locked.
    KeyValueStore::SetInt("SoftCurrencie", 600);
    OwnAll(kSoftPages[0]);
    Open();
    VuvavevAzi::ClearSent();
    shop()->randomButton.Get()->Click();
    EXPECT_EQ(DesignEvents(), std::vector<std::string>{"Shop:BuySkin:Click"});
    EXPECT_EQ(SoftManager::currentSoft, 600);
    EXPECT_FALSE(pager()->modeVoid);
    EXPECT_TRUE(shop()->randomButton.Get()->interactable);
    EXPECT_EQ(state(0, 0), ButtonShop::buttonStates::Selected) << "still shown as equipped";
    EXPECT_EQ(state(0, 1), ButtonShop::buttonStates::notSelected);
}

// ---- earning by a rewarded ad ----

TEST_F(SoftShopTest, ARewardedAdPaysOnlyWhenTheFacadeGrantsIt) {
    struct Case {
        bool adsOn;
        bool buttonShown;
        const char* journal;  // what the facade says happened
        int balance;
        // The events stand in the order sent: with ads off the grant happens within the request,
        // so End precedes Click.
        std::vector<std::string> events;
    };
    const std::vector<Case> cases{
        // Ads off: the screen shows no button; a request grants at once.
        {false, false, "reward_without_ad", 100, {"Rewarded:Shop:End", "Rewarded:Shop:Click"}},
        // Ads on: the button shows; today no video is ready, so nothing is paid.
        {true, true, "no_ad_ready", 0, {"Rewarded:Shop:Click"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adsOn ? "ads on" : "ads off");
        KeyValueStore::DeleteAll();
        SoftManager::currentSoft = 0;
        VuvavevAzi::ResetForNewRun();
        // Ads are switched on after the reset and before Open, so the shop already finds them on
        // when its reward button is checked.
        if (c.adsOn) test::AdsOnWithNoFill();  // ads on, and no video ever loads
        Open();
        Button* reward = shop()->rewardButton.Get();
        EXPECT_EQ(reward->object().activeSelf(), c.buttonShown);
        VuvavevAzi::ClearSent();
        // A hidden button cannot be tapped, so with ads off the test calls the button's action
        // directly.
        if (c.buttonShown) {
            EXPECT_EQ(shop()->rewardValueText.Get()->text, "+100");
            TapOn(reward->object());
        } else {
            shop()->rewardAds();
        }
        EXPECT_EQ(SoftManager::currentSoft, c.balance);
        EXPECT_EQ(KeyValueStore::GetInt("SoftCurrencie", -1), c.balance);
        EXPECT_EQ(Balance(), std::to_string(c.balance));
        EXPECT_EQ(DesignEvents(), c.events);
        const auto& sent = VuvavevAzi::Sent();
        auto asked = std::find_if(sent.begin(), sent.end(), [](const auto& e) { return e.kind == "ShowRewarded"; });
        ASSERT_NE(asked, sent.end());
        EXPECT_EQ(asked->name, c.journal);
        // Five frames land in the middle of the bump, while the scale is still above 1.
        runner.RunFrames(5);
        const float scale = engine.FindObject("Balance")->transform().localScale().x;
        // Comparing the two conditions checks both directions: a paid balance must bump and an
        // unpaid one must stay still.
        EXPECT_EQ(scale > 1.01f, c.balance > 0) << "the balance bumps when it changes";
        EXPECT_FALSE(shop()->animator.Get()->IsTriggerSet("AddSoft")) << "the bump took its trigger";
        runner.RunFrames(30);
    }
}

// ---- tapping skins ----

TEST_F(SoftShopTest, TappingASkinEquipsItOnlyWhenOwnedAndNotWorn) {
    struct Case {
        const char* what;
        int index;  // on page 0
        bool equips;
    };
    for (const Case c : {Case{"locked", 2, false}, Case{"owned, not worn", 1, true}, Case{"worn", 0, false}}) {
        SCOPED_TRACE(c.what);
        KeyValueStore::DeleteAll();
        // Together with morvel_01, which the launch grants, this gives page 0 one worn skin, one
        // owned but not worn, and one locked.
        OwnAll({"morvel_02"});
        VuvavevAzi::ClearSent();
        Open();
        // This drops the equip event of the launch, so an empty list means that the tap itself
        // equipped nothing.
        VuvavevAzi::ClearSent();
        TapOn(look(0, c.index).object());
        EXPECT_EQ(worn(), std::make_pair(0, c.equips ? c.index : 0));
        EXPECT_EQ(KeyValueStore::GetInt("activatedScinIndex", -1), c.equips ? c.index : 0);
        EXPECT_EQ(KeyValueStore::GetInt("activatedPageIndex", -1), 0);
        EXPECT_EQ(DesignEvents(), c.equips ? std::vector<std::string>{"Shop:Skin:Equip:morvel_02"}
                                           : std::vector<std::string>{});
        EXPECT_EQ(state(0, 0), c.equips ? ButtonShop::buttonStates::notSelected : ButtonShop::buttonStates::Selected);
        EXPECT_FALSE(KeyValueStore::HasKey("cowgirl_01")) << "a tap never unlocks";
    }
}

// ---- the equipped skin across visits ----

TEST_F(SoftShopTest, TheEquippedSkinAndItsPageAreRestored) {
    struct Case {
        const char* what;
        int page, scin;  // stored
        std::vector<std::string> owned;
        // A page out of range or a skin not owned falls back to page 0, skin 0; a skin index out
        // of range keeps its page, so (1, 9) becomes (1, 0).
        int wornPage, wornScin;  // worn and stored after the launch
    };
    const std::vector<Case> cases{
        {"a skin of the second page", 1, 2, {"govenor"}, 1, 2},
        {"a skin of the last page", 2, 1, {"skeleton_01"}, 2, 1},
        {"a page beyond the pages", 7, 0, {}, 0, 0},
        {"a skin beyond its page", 1, 9, {"cowgirl_02"}, 1, 0},
        {"a skin not owned (the index is shared with the level shop)", 2, 2, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyValueStore::DeleteAll();
        OwnAll(c.owned);
        KeyValueStore::SetInt("activatedPageIndex", c.page);
        KeyValueStore::SetInt("activatedScinIndex", c.scin);
        Open();
        EXPECT_EQ(worn(), std::make_pair(c.wornPage, c.wornScin));
        EXPECT_EQ(state(c.wornPage, c.wornScin), ButtonShop::buttonStates::Selected);
        // The fallback is written back too: a stored page of 7 reads 0 after the launch.
        EXPECT_EQ(KeyValueStore::GetInt("activatedPageIndex", -1), c.wornPage);
        EXPECT_EQ(KeyValueStore::GetInt("activatedScinIndex", -1), c.wornScin);
        EXPECT_EQ(pager()->index, -c.wornPage) << "the shop opens on the worn skin's page";
    }
}

TEST_F(SoftShopTest, AChoiceMadeInTheShopIsWornOnTheNextVisit) {
    OwnAll({"female_wench"});
    Open();
    // Page 1, skin 1 is female_wench, owned above, so the choice differs from the default skin (0,
    // 0) that the launch put on.
    manager()->ChooseSkin(1, 1, true);
    engine.scenes().LoadScene("Map");
    runner.RunFrames(2);
    // LoadShopScene and not Open: coming back within one launch does not run SoftManager::Init
    // again.
    LoadShopScene();
    EXPECT_EQ(worn(), std::make_pair(1, 1));
    EXPECT_EQ(pager()->index, -1);
    EXPECT_EQ(state(1, 1), ButtonShop::buttonStates::Selected);
}

// ---- the screen's controls ----

TEST_F(SoftShopTest, TheShopClosesAndOpensAgainOnTheWornSkinsPage) {
    // skeleton_03 is skin 2 of page 2, which makes the stored pair below valid and keeps the
    // launch from falling back.
    OwnAll({"skeleton_03"});
    KeyValueStore::SetInt("activatedPageIndex", 2);
    KeyValueStore::SetInt("activatedScinIndex", 2);
    Open();
    TapOn(shop()->CloseShopButton.Get()->object());
    EXPECT_FALSE(shop()->animator.Get()->GetBool("IsOpen"));
    EXPECT_TRUE(pager()->modeVoid);
    // IsOpen drops at once, but the screen goes on closing for some frames; its raycast state is
    // read after 30 of them.
    RunSeconds(0.5);
    EXPECT_FALSE(GroupStateOf(shop()->CloseShopButton.Get()->object()).blocksRaycasts) << "a closed screen takes no taps";
    // The pager is moved to page 0 while the shop is closed, so the -2 at the end proves that
    // opening brings it back to the worn skin's page.
    pager()->ForceSlide(0);
    TapOn(shop()->ShopButton.Get()->object());
    EXPECT_TRUE(shop()->animator.Get()->GetBool("IsOpen"));
    EXPECT_FALSE(pager()->modeVoid);
    EXPECT_EQ(pager()->index, -2);
}

TEST_F(SoftShopTest, TheBackControlReturnsToTheMap) {
    Open();
    SceneObject* back = engine.FindObject("BackButton");
    ASSERT_NE(back, nullptr);
    // TapOn runs three frames after placing the tap, and the change of scene has to be complete
    // within them.
    TapOn(*back);
    EXPECT_EQ(engine.scenes().activeScene().name(), "Map");
}

// ---- the design events ----

TEST_F(SoftShopTest, EveryStepReportsItsDesignEventWithTheLevelAsScore) {
    // 400 plus the 100 of the reward is exactly the price of 500, so the unlock succeeds only if
    // the reward was paid first.
    KeyValueStore::SetInt("SoftCurrencie", 400);
    VuvavevAzi::adsEnabled = false;
    Open();
    shop()->rewardAds();  // ads off: granted at once, 500 now
    shop()->randomButton.Get()->Click();
    RunSeconds(3);
    // The random pick is read from the worn skin once the sweep is over; it decides two of the
    // expected names.
    const std::string won = worn().second == 1 ? "morvel_02" : "cowgirl_01";
    TapOn(look(0, 0).object());
    const std::vector<std::string> expected{
        "Shop:Skin:Equip:morvel_01",           // the equip at start-up
        "Rewarded:Shop:End", "Rewarded:Shop:Click",
        "Shop:BuySkin:Click", "Shop:Skin:Unlock:" + won, "Shop:BuySkin:End",
        "Shop:Skin:Equip:" + won,              // the sweep's end equips the skin won
        "Shop:Skin:Equip:morvel_01",           // the tap back
    };
    EXPECT_EQ(DesignEvents(), expected);
    // The player's level does not change during the test, so one build index fits each of the
    // scores.
    for (int score : DesignScores()) EXPECT_EQ(score, LevelBuildIndex());
}

}  // namespace
}  // namespace rf
