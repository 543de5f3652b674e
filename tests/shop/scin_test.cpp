// Skin switches: which model shows, its own look or the silhouette, and the
// change event.
#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/store/key_value_store.h"
#include "tests/shop/shop_rig.h"

namespace rf {
namespace {

using Names = std::vector<std::string>;

class ScinTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteShopItems(world.content);
        world.Load("Level1");
        for (const ShopItemRef& a : ShopItemScriptable::LoadAll("shop")) assets[a->name] = a;
        part = test::PartRig::Build("Rider", "scin", {"Character_A", "Character_B", "Character_C"}, 3);
        part.scin->onSkinChange.AddListener([this] { ++changes; });
    }
    test::LevelWorld world;
    std::map<std::string, ShopItemRef> assets;
    test::PartRig part;
    int changes = 0;
};

TEST_F(ScinTest, ShowsOnlyTheChosenModelInItsOwnLook) {
    part.scin->SetScin(assets["Character_B"].get(), true);
    EXPECT_EQ(part.Shown(), Names{"Character_B"});
    EXPECT_TRUE(part.OwnLook("Character_B"));
    EXPECT_EQ(changes, 1);
}

TEST_F(ScinTest, PreviewOfAClosedItemIsASilhouetteOnEverySlotAndOpeningRestoresIt) {
    part.scin->SetScin(assets["Character_C"].get(), false);
    EXPECT_EQ(part.Shown(), Names{"Character_C"});
    EXPECT_EQ(part.models["Character_C"]->renderersDict.size(), 3u);
    EXPECT_TRUE(part.Silhouette("Character_C"));
    part.scin->SetScin(assets["Character_A"].get(), true);
    part.scin->SetScin(assets["Character_C"].get(), true);
    EXPECT_TRUE(part.OwnLook("Character_C"));
}

TEST_F(ScinTest, MissingItemChangesNothingAndUnknownItemHidesEverything) {
    part.scin->SetScin(assets["Character_A"].get(), true);
    changes = 0;
    part.scin->SetScin(nullptr, true);
    EXPECT_EQ(part.Shown(), Names{"Character_A"});
    EXPECT_EQ(changes, 0);
    part.scin->SetScin(assets["Hat_1"].get(), true);
    EXPECT_TRUE(part.Shown().empty());
    EXPECT_EQ(changes, 1);
}

TEST_F(ScinTest, RandomSkinShowsExactlyOne) {
    for (int i = 0; i < 5; ++i) {
        part.scin->SetRandomScin();
        EXPECT_EQ(part.Shown().size(), 1u);
    }
    EXPECT_EQ(changes, 5);
}

TEST_F(ScinTest, ItemAssetsAreReadWithTheirNamesAndBadOnesAreLeftOut) {
    world.content.Write("broken/Good.json", R"({"scinType": "hat", "cost": 3})");
    world.content.Write("broken/Bad.json", R"({"scinType": "hat", "rarity": 7})");
    world.content.Write("broken/Unknown.json", R"({"scinType": "hat", "colour": 1})");
    LogCapture log;
    const std::vector<ShopItemRef> items = ShopItemScriptable::LoadAll("broken");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->name, "Good");
    EXPECT_EQ(items[0]->cost, 3);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Bad.json: /rarity"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Unknown.json: /colour"));
    log.Clear();
    ShopItemScriptable::LoadAll("broken");
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << "a bad file is reported once";
    EXPECT_TRUE(ShopItemScriptable::LoadAll("../outside").empty());
}

}  // namespace
}  // namespace rf

namespace rf {
namespace {

// The chooser by index over three meshes, with what the store holds at start.
TEST(ScinManagerTest, WearsTheStoredIndexAndResetsOneBeyondItsSkins) {
    struct Case {
        int stored;  // -1: nothing stored
        int shown;
        int storedAfter;
    };
    for (const Case c : {Case{-1, 0, 0}, Case{2, 2, 2}, Case{5, 0, 0}, Case{3, 0, 0}}) {
        SCOPED_TRACE(c.stored);
        test::LevelWorld world;
        world.Load("Level1");
        if (c.stored >= 0) KeyValueStore::SetInt("activatedScinIndex", c.stored);
        Engine& engine = Engine::Current();
        engine.BeginBuild();
        SceneObject* root = CreateObject("Character");
        auto* manager = root->AddComponent<ScinManager>();
        for (int i = 0; i < 3; ++i) {
            ScinManager::Skin skin;
            skin.name = "Skin" + std::to_string(i);
            skin.renderer = CreateObject(skin.name, &root->transform());
            manager->scins.push_back(skin);
        }
        engine.EndBuild();
        world.runner.RunFrame();
        EXPECT_EQ(manager->activatedScinIndex, c.shown);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(manager->scins[static_cast<size_t>(i)].renderer->activeSelf(), i == c.shown);
        EXPECT_EQ(KeyValueStore::GetInt("activatedScinIndex", -1), c.storedAfter);
        manager->ChooseSkin(1, false);
        EXPECT_TRUE(manager->scins[1].renderer->activeSelf());
        EXPECT_EQ(KeyValueStore::GetInt("activatedScinIndex", -1), c.storedAfter);
        manager->ChooseSkin(1, true);
        EXPECT_EQ(KeyValueStore::GetInt("activatedScinIndex", -1), 1);
    }
}

}  // namespace
}  // namespace rf
