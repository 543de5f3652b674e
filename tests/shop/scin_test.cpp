// Skin switches: which model shows, its own look or the silhouette, and the
// change event.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/core/log.h"
#include "platform/store/key_value_store.h"
#include "tests/shop/shop_rig.h"

namespace rf {
namespace {

using Names = std::vector<std::string>;

// Exercises skin switching at three levels: a Scin over ready-made models, a Scin whose models are
// built on first show, and a ScinManager that picks by index. The fixture writes the shop assets,
// loads a level and builds one rider with three models of three renderers. Its tests then call
// SetScin or SetRandomScin and read the result back from the scene objects and from the change
// counter. The last parts check how item assets are read and how the chosen index is kept in
// KeyValueStore, the latter with a world of its own for each case.
class ScinTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteShopItems(world.content);
        world.Load("Level1");
        // Indexing this map with a name that was not loaded gives an empty reference rather than
        // an error, so a mistyped name in a test acts like a null item.
        for (const ShopItemRef& a : ShopItemScriptable::LoadAll("shop")) assets[a->name] = a;
        part = test::PartRig::Build("Rider", "scin", {"Character_A", "Character_B", "Character_C"}, 3);
        // The listener is added after the rig is built, so the count starts with the first switch
        // a test makes itself.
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
    // False means the item is not opened, which selects the silhouette over the model's own
    // colours. All three renderers must be recorded, since a renderer left out would keep its
    // colours.
    part.scin->SetScin(assets["Character_C"].get(), false);
    EXPECT_EQ(part.Shown(), Names{"Character_C"});
    EXPECT_EQ(part.models["Character_C"]->renderersDict.size(), 3u);
    EXPECT_TRUE(part.Silhouette("Character_C"));
    // Going through Character_A hides Character_C first, so the last call has to show it again and
    // also undo the silhouette.
    part.scin->SetScin(assets["Character_A"].get(), true);
    part.scin->SetScin(assets["Character_C"].get(), true);
    EXPECT_TRUE(part.OwnLook("Character_C"));
}

TEST_F(ScinTest, MissingItemChangesNothingAndUnknownItemHidesEverything) {
    part.scin->SetScin(assets["Character_A"].get(), true);
    // The switch just above has already raised the event once, so the counter is cleared to see
    // the null call on its own.
    changes = 0;
    part.scin->SetScin(nullptr, true);
    EXPECT_EQ(part.Shown(), Names{"Character_A"});
    EXPECT_EQ(changes, 0);
    // Hat_1 is a real asset but no model of this rider carries it. Unlike null, it counts as a
    // switch: Character_A is hidden, nothing replaces it and the event is raised.
    part.scin->SetScin(assets["Hat_1"].get(), true);
    EXPECT_TRUE(part.Shown().empty());
    EXPECT_EQ(changes, 1);
}

TEST_F(ScinTest, RandomSkinShowsExactlyOne) {
    for (int i = 0; i < 5; ++i) {
        part.scin->SetRandomScin();
        EXPECT_EQ(part.Shown().size(), 1u);
    }
    // One event is expected per call, even when the draw repeats: five draws over three models
    // must pick some model more than once.
    EXPECT_EQ(changes, 5);
}

// Models whose pieces are made the first time they are shown: a switch
// makes the chosen one only, once, records its renderers for the silhouette,
// and gives them the layer asked for.
TEST_F(ScinTest, AModelNotMadeYetIsMadeOnceWhenFirstShown) {
    Engine& engine = Engine::Current();
    engine.BeginBuild();
    SceneObject* root = CreateObject("LazyRider");
    Scin* scin = root->AddComponent<Scin>();
    scin->scinType = "scin";
    std::map<std::string, int> made;
    std::map<std::string, ScinElement*> models;
    for (const char* item : {"Character_A", "Character_B", "Character_C"}) {
        SceneObject* model = CreateObject(item, &root->transform());
        ScinElement* element = model->AddComponent<ScinElement>();
        element->item = assets[item];
        // The name is copied into the closure, while the counter map is held by reference and so
        // must outlive every call of dress. An entry appears in the map only when a model is
        // really made.
        element->dress = [&made, name = std::string(item)](SceneObject& m) {
            ++made[name];
            for (int r = 0; r < 2; ++r)
                CreateObject("Mesh" + std::to_string(r), &m.transform())->AddComponent<MeshRenderer>()->color =
                    test::PartRig::kOwnColor;
        };
        element->dressLayer = 24;
        // The models start hidden, so that the first one to appear does so through the switch and
        // not through being built.
        model->SetActive(false);
        scin->scins.emplace_back(element);
        models[item] = element;
    }
    engine.EndBuild();
    world.runner.RunFrame();
    const auto renderers = [&](const char* item) {
        return models.at(item)->object().GetComponentsInChildren<MeshRenderer>(true);
    };
    // After a whole frame the models still have no renderers, so neither building the scene nor
    // running it makes the pieces.
    for (const auto& [item, element] : models) {
        EXPECT_TRUE(element->object().GetComponentsInChildren<MeshRenderer>(true).empty()) << item;
        EXPECT_TRUE(element->renderersDict.empty()) << item;
    }

    scin->SetScin(assets["Character_B"].get(), false);
    // Comparing the whole map also proves that Character_A and Character_C were not made, as
    // either would have added an entry.
    EXPECT_EQ(made, (std::map<std::string, int>{{"Character_B", 1}}));
    ASSERT_EQ(renderers("Character_B").size(), 2u);
    EXPECT_EQ(models["Character_B"]->renderersDict.size(), 2u);
    EXPECT_TRUE(models["Character_B"]->object().activeSelf());
    for (const MeshRenderer* r : renderers("Character_B")) {
        EXPECT_TRUE(r->silhouette);
        // 24 is the dressLayer set above. The renderers did not exist when it was set, so the
        // layer has to be applied after dress has run.
        EXPECT_EQ(r->object().layer(), 24);
        EXPECT_TRUE(r->enabled());
    }
    // Opened, it shows its own colours; shown again, nothing is made again.
    scin->SetScin(assets["Character_A"].get(), true);
    scin->SetScin(assets["Character_B"].get(), true);
    EXPECT_EQ(made, (std::map<std::string, int>{{"Character_A", 1}, {"Character_B", 1}}));
    EXPECT_EQ(renderers("Character_B").size(), 2u);
    for (const MeshRenderer* r : renderers("Character_B")) {
        EXPECT_FALSE(r->silhouette);
        EXPECT_EQ(r->color, test::PartRig::kOwnColor);
    }
    // A random choice makes the one it shows.
    for (int i = 0; i < 12; ++i) {
        // Which models come up is left to chance, so only the active one is checked. A count of 0
        // would mean it was shown unmade, and 2 that it was made again.
        scin->SetRandomScin();
        for (const auto& [item, element] : models) {
            if (element->object().activeSelf()) {
                EXPECT_EQ(made[item], 1) << item;
            }
        }
    }
}

TEST_F(ScinTest, ItemAssetsAreReadWithTheirNamesAndBadOnesAreLeftOut) {
    // Good.json has no name field, so the name expected below comes from the file name. The other
    // two fail for different reasons: a rarity of 7 is a refused value, and colour is a refused
    // key.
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
    // Clearing the capture leaves only what the second load logs, which must be no errors although
    // the same two files are still there.
    log.Clear();
    ShopItemScriptable::LoadAll("broken");
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << "a bad file is reported once";
    EXPECT_TRUE(ShopItemScriptable::LoadAll("../outside").empty());
    // One asset by name, the same one the list holds.
    EXPECT_EQ(ShopItemScriptable::Find("broken", "Good"), items[0]);
    EXPECT_EQ(ShopItemScriptable::Find("broken", "Bad"), nullptr);
    // The references in the map were loaded in SetUp, so this also shows that later loads hand out
    // the same asset and not a new copy.
    EXPECT_EQ(ShopItemScriptable::Find("shop", "Hat_2"), assets["Hat_2"]);
}

}  // namespace
}  // namespace rf

namespace rf {
namespace {

// The chooser by index over three meshes, with what the store holds at start.
TEST(ScinManagerTest, WearsTheStoredIndexAndResetsOneBeyondItsSkins) {
    // With three skins the valid indices are 0 to 2. Stored 2 is kept, while 3, the first one past
    // the end, and 5 both fall back to 0. With nothing stored, 0 is worn and also written.
    struct Case {
        int stored;  // -1: nothing stored
        int shown;
        int storedAfter;
    };
    for (const Case c : {Case{-1, 0, 0}, Case{2, 2, 2}, Case{5, 0, 0}, Case{3, 0, 0}}) {
        SCOPED_TRACE(c.stored);
        test::LevelWorld world;
        world.Load("Level1");
        // The index goes into the store before the manager is built and run, because the checks
        // below expect it to have been picked up by then.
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
        // With false the skin is worn but not stored: in the case that stored 2, skin 1 is now
        // visible while the store still holds 2. The same call with true writes 1.
        manager->ChooseSkin(1, false);
        EXPECT_TRUE(manager->scins[1].renderer->activeSelf());
        EXPECT_EQ(KeyValueStore::GetInt("activatedScinIndex", -1), c.storedAfter);
        manager->ChooseSkin(1, true);
        EXPECT_EQ(KeyValueStore::GetInt("activatedScinIndex", -1), 1);
    }
}

}  // namespace
}  // namespace rf
