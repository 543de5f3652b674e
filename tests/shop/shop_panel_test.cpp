// The shop's saved state and how it dresses the rider and the hat: first
// start, stored choices, restarts, previews, purchases and rewarded unlocks.
#include <gtest/gtest.h>

#include "game/game_controller.h"
#include "platform/core/log.h"
#include "tests/hud/hud_rigs.h"
#include "tests/sdk/ads_fixture.h"
#include "tests/shop/shop_rig.h"

namespace rf {
namespace {

using Names = std::vector<std::string>;
// Drives a whole shop against a rider and a hat and checks that page state, visible models and
// KeyValueStore agree. A test first seeds the store, then calls Start, which builds the scene and
// runs a frame, and then acts through the panel, its entries or its buttons. Page 0 holds
// characters and page 1 hats. The key "Merch" plus the page number stores the equipped name, and
// the same key plus "IsItemOpened" and the item name stores whether it is open. Values seeded
// after Start would come too late for the first load.
const Names kCharacters{"Character_A", "Character_B", "Character_C", "Character_E"};

class ShopPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteShopItems(world.content);
        world.content.WriteCatalogue({{{"Level1", {10, false, 0}, {20, false, 0}, {30, false, 0}}}});
        world.Load("Level1");
    }
    // The level with its rider, hat and shop; runs the first frame.
    void Start() {
        // The rider and hat are in place before the shop is built and the frame runs, so the shop
        // finds something to dress. Building alone is not enough for the checks, which rely on
        // that frame.
        level = test::LevelRig::Build();
        rider = test::PartRig::Build("Rider", "scin", kCharacters);
        hat = test::PartRig::Build("Hat", "hat", {"Hat_1", "Hat_2"});
        shop = test::ShopRig::Build();
        world.runner.RunFrame();
    }
    // What the level controller does to the shop on every restart.
    void RestartShop() {
        // Saving comes first so that the Load below reads back the current choice. In the other
        // order, a choice not yet saved would be replaced by the stored one.
        shop.shop->Save();
        shop.shop->UpdateEvents();
        shop.shop->Load();
        shop.shop->ResetMerch();
    }

    test::LevelWorld world;
    test::LevelRig level;
    test::PartRig rider, hat;
    test::ShopRig shop;
};

TEST_F(ShopPanelTest, FreshInstallWearsTheDefaultItems) {
    Start();
    EXPECT_EQ(ShopPanel::instance.Get(), shop.shop);
    EXPECT_EQ(shop.Page(0).current, "Character_A");
    EXPECT_EQ(shop.Page(1).current, "Hat_1");
    EXPECT_EQ(rider.Shown(), Names{"Character_A"});
    EXPECT_TRUE(rider.OwnLook("Character_A"));
    EXPECT_EQ(hat.Shown(), Names{"Hat_1"});
    EXPECT_TRUE(shop.Entry(0, "Character_A")->isOpened);
    EXPECT_FALSE(shop.Entry(0, "Character_B")->isOpened);
    EXPECT_FALSE(shop.buyButton->object().activeSelf());

    shop.shop->Save();
    // Page number and item name are joined without a separator, so changing the page order or an
    // asset's name would detach existing saves.
    EXPECT_EQ(KeyValueStore::GetString("Merch0"), "Character_A");
    EXPECT_EQ(KeyValueStore::GetString("Merch1"), "Hat_1");
    // The default of -1 tells a missing key from a stored 0. Closed items must be written as 0,
    // not merely left out.
    EXPECT_EQ(KeyValueStore::GetInt("Merch0IsItemOpenedCharacter_A", -1), 1);
    for (const char* closed : {"Character_B", "Character_C", "Character_E"})
        EXPECT_EQ(KeyValueStore::GetInt(std::string("Merch0IsItemOpened") + closed, -1), 0) << closed;
    EXPECT_EQ(KeyValueStore::GetInt("Merch1IsItemOpenedHat_2", -1), 0);
    EXPECT_FALSE(KeyValueStore::HasKey("Merch0IsItemOpenedHat_1")) << "items stay on their own page";
}

TEST_F(ShopPanelTest, EntriesComeDefaultFirstThenByRarityThenByCost) {
    Start();
    // Character_C and Character_B share rarity 1, so cost decides: 50 comes before 100.
    // Character_E costs only 10 but has rarity 2, so it still comes last.
    EXPECT_EQ(shop.EntryNames(0), (Names{"Character_A", "Character_C", "Character_B", "Character_E"}));
    EXPECT_EQ(shop.EntryNames(1), (Names{"Hat_1", "Hat_2"}));
}

TEST_F(ShopPanelTest, StoredChoiceIsWornAndSavedBackUnchanged) {
    KeyValueStore::SetString("Merch0", "Character_B");
    // The equipped name and the opened flag are separate keys, and both are seeded so that the
    // item is owned as well as worn.
    KeyValueStore::SetInt("Merch0IsItemOpenedCharacter_B", 1);
    KeyValueStore::SetString("Merch1", "Hat_2");
    KeyValueStore::SetInt("Merch1IsItemOpenedHat_2", 1);
    Start();
    EXPECT_EQ(rider.Shown(), Names{"Character_B"});
    EXPECT_TRUE(rider.OwnLook("Character_B"));
    EXPECT_EQ(hat.Shown(), Names{"Hat_2"});
    shop.shop->Save();
    EXPECT_EQ(KeyValueStore::GetString("Merch0"), "Character_B");
    EXPECT_EQ(KeyValueStore::GetInt("Merch0IsItemOpenedCharacter_B", -1), 1);
    EXPECT_EQ(KeyValueStore::GetInt("Merch1IsItemOpenedHat_2", -1), 1);
    // Nothing was seeded for Character_A. It is saved as open because it is a default item, even
    // though another one is worn.
    EXPECT_EQ(KeyValueStore::GetInt("Merch0IsItemOpenedCharacter_A", -1), 1);
}

TEST_F(ShopPanelTest, StoredFlagsOpenOnlyOnOneAndDefaultsAlwaysOpen) {
    struct Case {
        const char* item;
        int stored;
        bool opened;
    };
    // Only a stored 1 opens an item: 2 and -1 leave it closed. Character_A is open despite its
    // stored 0, because defaults ignore the flag.
    const Case cases[] = {{"Character_A", 0, true}, {"Character_B", 1, true}, {"Character_C", 2, false},
                          {"Character_E", -1, false}};
    for (const Case& c : cases) KeyValueStore::SetInt(std::string("Merch0IsItemOpened") + c.item, c.stored);
    Start();
    for (const Case& c : cases) EXPECT_EQ(shop.Entry(0, c.item)->isOpened, c.opened) << c.item;
}

TEST_F(ShopPanelTest, RestartDressesTheNewRiderAndNotTheOldOne) {
    KeyValueStore::SetString("Merch0", "Character_B");
    KeyValueStore::SetInt("Merch0IsItemOpenedCharacter_B", 1);
    Start();
    // The old rider goes and a new one of the same name is built before the shop restarts, with no
    // frame in between.
    Destroy(&rider.scin->object());
    test::PartRig fresh = test::PartRig::Build("Rider", "scin", kCharacters);
    int oldChanges = 0;
    // The listener sits on the old rider's switch, so a count of 0 shows that the restart did not
    // dress it.
    rider.scin->onSkinChange.AddListener([&] { ++oldChanges; });
    RestartShop();
    EXPECT_EQ(oldChanges, 0);
    EXPECT_EQ(fresh.Shown(), Names{"Character_B"});
    EXPECT_TRUE(fresh.OwnLook("Character_B"));
    world.runner.RunFrame();
    // A count of 1 means that the restart did not add a second listener beside the first, which
    // would dress the rider twice for one choice.
    EXPECT_EQ(shop.Page(0).onActivate.ListenerCount(), 1u);
    EXPECT_EQ(KeyValueStore::GetString("Merch0"), "Character_B");
}

TEST_F(ShopPanelTest, ClosedItemIsPreviewedAsASilhouetteUntilTheShopCloses) {
    // One coin short of Character_C's cost of 50, so the button shows the price but cannot be
    // pressed.
    KeyValueStore::SetInt("CollectedCoins", 49);
    Start();
    shop.shop->Activate();
    // Activating a closed entry changes what the rider wears but not the page's current item. That
    // is how closing the shop can put Character_A back.
    shop.Entry(0, "Character_C")->Activate();
    EXPECT_EQ(rider.Shown(), Names{"Character_C"});
    EXPECT_TRUE(rider.Silhouette("Character_C"));
    EXPECT_EQ(shop.Page(0).current, "Character_A") << "a closed item is not equipped";
    EXPECT_TRUE(shop.buyButton->object().activeSelf());
    EXPECT_EQ(shop.costText->text, "50");
    EXPECT_FALSE(shop.buyButton->interactable) << "49 coins do not buy a 50-coin item";
    shop.shop->Disactivate();
    EXPECT_EQ(rider.Shown(), Names{"Character_A"});
    EXPECT_TRUE(rider.OwnLook("Character_A"));
}

TEST_F(ShopPanelTest, BuyingWithExactlyTheCostUnlocksEquipsAndSaves) {
    // Exactly the cost: 50 - 50 leaves 0, so the comparison with the price must include equality.
    KeyValueStore::SetInt("CollectedCoins", 50);
    Start();
    shop.Entry(0, "Character_C")->Activate();
    ASSERT_TRUE(shop.buyButton->interactable);
    shop.buyButton->Click();
    EXPECT_EQ(level.controller->coins, 0);
    EXPECT_EQ(level.coinsText->text, "0");
    EXPECT_TRUE(shop.Entry(0, "Character_C")->isOpened);
    EXPECT_EQ(shop.Page(0).current, "Character_C");
    EXPECT_EQ(rider.Shown(), Names{"Character_C"});
    EXPECT_TRUE(rider.OwnLook("Character_C"));
    EXPECT_FALSE(shop.buyButton->object().activeSelf());
    // The test never calls Save itself, so the purchase has to store the choice and the opened
    // flag on its own.
    EXPECT_EQ(KeyValueStore::GetString("Merch0"), "Character_C");
    EXPECT_EQ(KeyValueStore::GetInt("Merch0IsItemOpenedCharacter_C", -1), 1);
    EXPECT_EQ(KeyValueStore::GetString("Merch1"), "Hat_1");
}

TEST_F(ShopPanelTest, RewardedUnlockNeedsTheRewardToHappen) {
    struct Case {
        bool adsOn;
        bool unlocked;
        const char* outcome;
    };
    // With ads off the reward is granted at once. With ads on but none ready it is refused, and
    // the item stays closed and unequipped.
    for (const Case& c : {Case{false, true, "reward_without_ad"}, Case{true, false, "no_ad_ready"}}) {
        SCOPED_TRACE(c.outcome);
        world.Load("Level1");
        // Both cases use the same item, so the flag saved by the first would make it start open in
        // the second. The wipe must come before Start, which reads the store.
        KeyValueStore::DeleteAll();
        VuvavevAzi::ResetForNewRun();
        if (c.adsOn) test::AdsOnWithNoFill();  // ads on, and no video ever loads
        Start();
        ShopItem* entry = shop.Entry(0, "Character_C");
        shop.shop->BuyItemForAds(*entry);
        EXPECT_EQ(entry->isOpened, c.unlocked);
        EXPECT_EQ(shop.Page(0).current, c.unlocked ? "Character_C" : "Character_A");
        EXPECT_EQ(level.controller->coins, 0) << "a rewarded unlock costs no coins";
        EXPECT_EQ(KeyValueStore::GetInt("Merch0IsItemOpenedCharacter_C", 0), c.unlocked ? 1 : 0);
        ASSERT_FALSE(VuvavevAzi::Sent().empty());
        // Earlier events may have been sent as well, so only the last one is compared. Its
        // complete flag must match whether the item was unlocked.
        EXPECT_EQ(VuvavevAzi::Sent().back().kind, "ShowRewarded");
        EXPECT_EQ(VuvavevAzi::Sent().back().name, c.outcome);
        EXPECT_EQ(VuvavevAzi::Sent().back().complete, c.unlocked);
    }
}

TEST_F(ShopPanelTest, EveryLoadRebuildsOneSetOfEntriesAndThreeFillers) {
    Start();
    // Start has already filled the page once. If these two loads added to it instead of
    // rebuilding, there would be 12 entries and 9 fillers in place of 4 and 3.
    shop.shop->Load();
    shop.shop->Load();
    world.runner.RunFrame();
    ItemsPanel* page = shop.panels[0];
    EXPECT_EQ(page->object().GetComponentsInChildren<ShopItem>(true).size(), 4u);
    int fillers = 0;
    for (Transform* child : page->transform().children()) fillers += child->object().name() == "Empty";
    EXPECT_EQ(fillers, 3);
    const auto& children = page->transform().children();
    // The fillers must be the last three children, after the entries. The subtraction is unsigned
    // and relies on the page having at least three children.
    for (size_t i = children.size() - 3; i < children.size(); ++i) EXPECT_EQ(children[i]->object().name(), "Empty");
}

TEST_F(ShopPanelTest, TabsSelectTheirPage) {
    Start();
    EXPECT_TRUE(shop.panels[0]->object().activeSelf());
    EXPECT_FALSE(shop.panels[1]->object().activeSelf());
    EXPECT_FLOAT_EQ(shop.tabs[0]->alpha, 1.0f);
    // An unselected tab is dimmed to half alpha, and a click swaps the two values together with
    // the active page.
    EXPECT_FLOAT_EQ(shop.tabs[1]->alpha, 0.5f);
    shop.tabs[1]->button.Get()->Click();
    EXPECT_EQ(shop.shop->ScinsPageIndex, 1);
    EXPECT_FALSE(shop.panels[0]->object().activeSelf());
    EXPECT_TRUE(shop.panels[1]->object().activeSelf());
    EXPECT_FLOAT_EQ(shop.tabs[0]->alpha, 0.5f);
    EXPECT_FLOAT_EQ(shop.tabs[1]->alpha, 1.0f);
    EXPECT_EQ(shop.tabs[1]->transform().GetSiblingIndex(), 1) << "the selected tab is drawn on top";
}

TEST_F(ShopPanelTest, ShopSavesOnNextSceneAndFocusLoss) {
    Start();
    // The store is emptied before each trigger, so a value found afterwards must have been written
    // by that trigger and not by an earlier save.
    KeyValueStore::DeleteAll();
    level.controller->onNextScene.Invoke();
    EXPECT_EQ(KeyValueStore::GetString("Merch0"), "Character_A");
    KeyValueStore::DeleteAll();
    world.engine.FocusChanged(false);
    EXPECT_EQ(KeyValueStore::GetString("Merch1"), "Hat_1");
}

TEST_F(ShopPanelTest, UnknownEquippedItemIsReportedAndNothingIsWorn) {
    KeyValueStore::SetString("Merch0", "Character_Gone");
    // The capture has to exist before Start, because the warning is logged while the shop loads.
    LogCapture log;
    Start();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Character_Gone"));
    EXPECT_EQ(KeyValueStore::GetString("Merch0"), "Character_Gone") << "what is stored is not lost";
    // An unknown name on page 0 must not stop page 1 from being dressed.
    EXPECT_EQ(hat.Shown(), Names{"Hat_1"});
}

}  // namespace
}  // namespace rf
