// The shop of a real level, built by the game's builders from the shipped
// item files and played on the headless engine: what a first start wears,
// buying at the price and one coin short, rewarded unlocks with ads off and
// on, the pages' order and fillers, the preview's copies, what a restart and
// a relaunch keep, and every item's model drawn; the entries and the copies
// made only when the shop first opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/game_controller.h"
#include "game/horse.h"
#include "game/player_controller.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/puppet/ragdoll_puppet.h"
#include "platform/render/camera.h"
#include "platform/render/effects.h"
#include "platform/render/render_texture.h"
#include "platform/sdl/offscreen.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "scenes/prefabs.h"
#include "scenes/shop_hud.h"
#include "sdk/vuvavev_azi.h"
#include "shop/scin.h"
#include "shop/shop_panel.h"
#include "platform/ads/house_ads.h"
#include "tests/sdk/ads_fixture.h"
#include "tests/game/game_fixture.h"

namespace rf {
namespace {

using Names = std::vector<std::string>;

// The models a skin switch shows, by item name.
Names Shown(const SceneObject* part) {
    Names out;
    const Scin* scin = part ? part->GetComponent<Scin>() : nullptr;
    if (!scin) return out;
    for (const Weak<ScinElement>& w : scin->scins)
        if (const ScinElement* e = w.Get(); e && e->object().activeSelf() && e->item) out.push_back(e->item->name);
    return out;
}

class LevelShopTest : public test::LevelSceneFixture {
protected:
    void TearDown() override { VuvavevAzi::adsEnabled = false; }
    // The level's shop makes its pages' entries and its preview's copies as
    // it first opens: the cases look at them as the opened shop has them
    // (TheShopIsMadeWhenItFirstOpens looks at the shop before that).
    ShopPanel& Shop() {
        ShopPanel& shop = *ShopPanel::instance.Get();
        shop.Build();
        return shop;
    }
    ShopItem* Entry(int page, const std::string& name) {
        for (const Weak<ShopItem>& w : Shop().merch.at(static_cast<size_t>(page)).items)
            if (ShopItem* e = w.Get(); e && e->item && e->item->name == name) return e;
        return nullptr;
    }
    // What the level's rider, its hat and the horse wear now.
    Names Worn() {
        Names out;
        PlayerController* rider = PlayerController::instance.Get();
        for (const std::string& n : Shown(rider ? &rider->object() : nullptr)) out.push_back(n);
        for (const std::string& n : Shown(rider ? rider->hat.Get() : nullptr)) out.push_back(n);
        HorseScript* horse = HorseScript::instance.Get();
        for (const std::string& n : Shown(horse ? &horse->object() : nullptr)) out.push_back(n);
        return out;
    }
    Button& Buy() { return *Shop().buyButton.Get(); }
};

const Names kDefaults{"Character_Morvel_01", "Hat_Cowboy", "Horse_Bay"};

TEST_F(LevelShopTest, AFirstStartWearsEachPagesDefaultAndOpensOnlyTheDefaults) {
    Load("level_01");
    ASSERT_EQ(Shop().merch.size(), 3u);
    const char* types[] = {"scin", "hat", "horse"};
    for (int p = 0; p < 3; ++p) {
        const ShopPanel::ItemType& page = Shop().merch[static_cast<size_t>(p)];
        SCOPED_TRACE(page.scinType);
        EXPECT_EQ(page.scinType, types[p]);
        EXPECT_EQ(page.current, kDefaults[static_cast<size_t>(p)]);
        EXPECT_GE(page.items.size(), 8u);
        for (const Weak<ShopItem>& w : page.items) {
            EXPECT_EQ(w->isOpened, w->item->isDefault) << w->item->name;
            // A closed entry shows its lock and price; an open one neither.
            EXPECT_EQ(w->object().FindDescendant("Lock")->activeSelf(), !w->isOpened) << w->item->name;
            EXPECT_EQ(w->object().FindDescendant("Price")->activeSelf(), !w->isOpened) << w->item->name;
            EXPECT_EQ(w->rarityPlank->color, w->rarityParams.at(static_cast<size_t>(w->item->rarity)).color);
        }
        // Only the first page's tab is lit.
        const CanvasGroup* tab = page.shopPageButton->object().GetComponent<CanvasGroup>();
        ASSERT_NE(tab, nullptr);
        EXPECT_FLOAT_EQ(tab->alpha, p == 0 ? 1.0f : 0.5f);
        EXPECT_EQ(page.itemsPanel->object().activeSelf(), p == 0);
    }
    EXPECT_EQ(Worn(), kDefaults);
    EXPECT_FALSE(Buy().object().activeSelf());
    EXPECT_FALSE(Shop().active);
    Shop().Save();
    EXPECT_EQ(KeyValueStore::GetString("Merch0"), "Character_Morvel_01");
    EXPECT_EQ(KeyValueStore::GetString("Merch1"), "Hat_Cowboy");
    EXPECT_EQ(KeyValueStore::GetString("Merch2"), "Horse_Bay");
    EXPECT_EQ(KeyValueStore::GetInt("Merch0IsItemOpenedCharacter_Morvel_01", -1), 1);
    EXPECT_EQ(KeyValueStore::GetInt("Merch0IsItemOpenedCharacter_Skeleton_01", -1), 0);
    EXPECT_EQ(KeyValueStore::GetInt("Merch2IsItemOpenedHorse_Nightmare", -1), 0);
}

// Until the shop first opens the level holds none of its entries or copies,
// yet the rider and the horse wear the equipped items, and the shop saves
// what the entries would; opening it makes them, once.
TEST_F(LevelShopTest, TheShopIsMadeWhenItFirstOpens) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> stored;  // keys and values in the store before the level
        Names worn;
    };
    const Case cases[] = {
        {"first start", {}, kDefaults},
        {"items bought before",
         {{"Merch1", "Hat_Viking"}, {"Merch1IsItemOpenedHat_Viking", "1"}, {"Merch2", "Horse_Pinto"},
          {"Merch2IsItemOpenedHorse_Pinto", "1"}},
         {"Character_Morvel_01", "Hat_Viking", "Horse_Pinto"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyValueStore::DeleteAll();
        for (const auto& [key, value] : c.stored) {
            if (key.find("IsItemOpened") != std::string::npos)
                KeyValueStore::SetInt(key, std::stoi(value));
            else
                KeyValueStore::SetString(key, value);
        }
        Load("level_01");
        ShopPanel& shop = *ShopPanel::instance.Get();
        EXPECT_FALSE(shop.built());
        EXPECT_EQ(shop.shopGuy.Get(), nullptr);
        EXPECT_EQ(shop.shopHorse.Get(), nullptr);
        for (const ShopPanel::ItemType& page : shop.merch) EXPECT_TRUE(page.items.empty()) << page.scinType;
        EXPECT_EQ(Worn(), c.worn);
        for (int p = 0; p < 3; ++p) EXPECT_EQ(shop.merch[static_cast<size_t>(p)].current, c.worn[static_cast<size_t>(p)]);
        // A restart dresses the new rider the same way.
        Controller().Restart();
        runner.RunFrames(3);
        EXPECT_FALSE(shop.built());
        EXPECT_EQ(Worn(), c.worn);
        // What it saves is what the entries save once made.
        shop.Save();
        std::vector<std::pair<std::string, std::string>> unbuilt;
        const auto keys = [&] {
            std::vector<std::pair<std::string, std::string>> out;
            for (const ShopItemRef& item : ShopItemScriptable::LoadAll(kShopItemsFolder))
                for (int p = 0; p < 3; ++p) {
                    const std::string opened = ShopItem::OpenedKey(ShopPanel::PageKey(p), item->name);
                    out.emplace_back(opened, std::to_string(KeyValueStore::GetInt(opened, -1)));
                }
            for (int p = 0; p < 3; ++p) out.emplace_back(ShopPanel::PageKey(p), KeyValueStore::GetString(ShopPanel::PageKey(p)));
            return out;
        };
        unbuilt = keys();
        std::string why;
        ASSERT_TRUE(OpenLevelShop(1, "", &why)) << why;
        EXPECT_TRUE(shop.built());
        ASSERT_NE(shop.shopGuy.Get(), nullptr);
        ASSERT_NE(shop.shopHorse.Get(), nullptr);
        for (const ShopPanel::ItemType& page : shop.merch) EXPECT_GE(page.items.size(), 8u) << page.scinType;
        const size_t objects = Engine::Current().scenes().activeScene().objectCount();
        shop.Disactivate();
        ASSERT_TRUE(OpenLevelShop(0, "", &why)) << why;
        runner.RunFrame();
        EXPECT_EQ(Engine::Current().scenes().activeScene().objectCount(), objects) << "opened again, nothing is made again";
        shop.Disactivate();
        EXPECT_EQ(Worn(), c.worn);
        shop.Save();
        EXPECT_EQ(keys(), unbuilt);
    }
}

TEST_F(LevelShopTest, BuyingNeedsTheWholePriceAndThenEquipsAndSaves) {
    struct Case {
        int page;
        const char* item;
        int overCost;  // the balance less the price
        bool bought;
    };
    const Case cases[] = {{1, "Hat_Sheriff", 0, true},
                          {1, "Hat_Sombrero", -1, false},
                          {0, "Character_Govenor_02", 0, true},
                          {2, "Horse_Zebra", -1, false},
                          {2, "Horse_White", 7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        KeyValueStore::DeleteAll();
        KeyValueStore::SetInt("CollectedCoins", 0);
        Load("level_01");
        ShopItem* entry = Entry(c.page, c.item);
        ASSERT_NE(entry, nullptr);
        const int cost = entry->item->cost;
        Controller().AddCoins(cost + c.overCost, false);
        std::string why;
        ASSERT_TRUE(OpenLevelShop(c.page, c.item, &why)) << why;
        EXPECT_TRUE(Shop().active);
        ASSERT_TRUE(Buy().object().activeSelf());
        EXPECT_EQ(Buy().interactable, c.bought);
        EXPECT_EQ(Shop().buyButtonCostText->text, std::to_string(cost));
        ASSERT_NE(entry->particles.Get(), nullptr);
        const int bursts = entry->particles->playCount();
        Buy().Click();
        EXPECT_EQ(entry->isOpened, c.bought);
        EXPECT_EQ(entry->particles->playCount(), bursts + (c.bought ? 1 : 0));  // the preview's confetti
        EXPECT_EQ(Controller().coins, c.bought ? c.overCost : cost + c.overCost);
        Shop().Disactivate();
        Names worn = kDefaults;
        if (c.bought) worn[static_cast<size_t>(c.page)] = c.item;
        EXPECT_EQ(Worn(), worn);
        EXPECT_EQ(KeyValueStore::GetString("Merch" + std::to_string(c.page)), c.bought ? c.item : "");
        EXPECT_EQ(KeyValueStore::GetInt("Merch" + std::to_string(c.page) + "IsItemOpened" + c.item, 0), c.bought ? 1 : 0);
        if (c.bought) {  // every page's keys are written with a purchase
            for (int p = 0; p < 3; ++p) EXPECT_TRUE(KeyValueStore::HasKey("Merch" + std::to_string(p)));
        }
    }
}

TEST_F(LevelShopTest, ARewardedUnlockIsGrantedWithAdsOffAndNotWhileNoVideoIsReady) {
    for (const bool adsOn : {false, true}) {
        SCOPED_TRACE(adsOn ? "ads on" : "ads off");
        KeyValueStore::DeleteAll();
        Load("level_01");
        if (adsOn) test::AdsOnWithNoFill();  // ads on, and no video ever loads
        ShopItem* entry = Entry(1, "Hat_Bowler");
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->item->isCanBuyForAds);
        ASSERT_TRUE(entry->adsButton->object().activeSelf());
        EXPECT_FALSE(Entry(1, "Hat_Sheriff")->adsButton->object().activeSelf());
        std::string why;
        ASSERT_TRUE(OpenLevelShop(1, "Hat_Bowler", &why)) << why;
        entry->adsButton->Click();
        EXPECT_EQ(entry->isOpened, !adsOn);
        EXPECT_EQ(Shop().ite.Get(), entry);
        EXPECT_EQ(Controller().coins, 0);  // a rewarded unlock costs nothing
        Shop().Disactivate();
        EXPECT_EQ(Worn()[1], adsOn ? "Hat_Cowboy" : "Hat_Bowler");
        test::StopAds();
    }
}

TEST_F(LevelShopTest, ARewardedUnlockPlaysTheVideoAndOpensTheItemOnceWatched) {
    // Closed early, the video opens nothing; watched to its end, the item
    // opens once, and the game stays paused under the video meanwhile.
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watched" : "closed early");
        KeyValueStore::DeleteAll();
        Load("level_01");
        HouseAds* house = test::StartAds();  // every ad loads at once and fills
        runner.RunFrames(3 * 60);            // the service starts and the video is there
        ShopItem* entry = Entry(1, "Hat_Bowler");
        ASSERT_NE(entry, nullptr);
        std::string why;
        ASSERT_TRUE(OpenLevelShop(1, "Hat_Bowler", &why)) << why;
        entry->adsButton->Click();
        runner.RunFrame();
        ASSERT_EQ(house->rewardedState(), HouseAds::AdState::Showing) << "the video plays";
        EXPECT_FLOAT_EQ(Time::timeScale(), 0);
        EXPECT_FALSE(entry->isOpened) << "nothing is opened while it plays";
        runner.RunFrames(static_cast<int>((watched ? 15.2 : 5.0) * 60));
        house->rewardedClose()->Click();
        runner.RunFrames(30);
        EXPECT_EQ(entry->isOpened, watched);
        EXPECT_EQ(KeyValueStore::GetInt("Merch1IsItemOpenedHat_Bowler", 0), watched ? 1 : 0);
        EXPECT_EQ(Controller().coins, 0) << "a rewarded unlock costs no coins";
        EXPECT_FLOAT_EQ(Time::timeScale(), VuvavevAzi::timeScale) << "the game runs again";
        test::StopAds();
    }
}

TEST_F(LevelShopTest, PagesListDefaultsFirstThenByRarityAndCostAndEndInThreeFillers) {
    Load("level_01");
    Shop().Load();  // a second load, as every restart does
    runner.RunFrame();  // the first load's entries go at the end of the frame
    for (const ShopPanel::ItemType& page : Shop().merch) {
        SCOPED_TRACE(page.scinType);
        std::set<std::string> onPage;
        for (size_t i = 0; i < page.items.size(); ++i) {
            const ShopItemScriptable& a = *page.items[i]->item;
            EXPECT_EQ(a.scinType, page.scinType);
            onPage.insert(a.name);
            if (i == 0) continue;
            const ShopItemScriptable& b = *page.items[i - 1]->item;
            const auto key = [](const ShopItemScriptable& s) {
                return std::make_tuple(!s.isDefault, static_cast<int>(s.rarity), s.cost);
            };
            EXPECT_LE(key(b), key(a)) << b.name << " before " << a.name;
        }
        EXPECT_EQ(onPage.size(), page.items.size());
        // The grid: one set of entries, then exactly three fillers of an entry's size.
        SceneObject& content = page.itemsPanel->object().transform().GetChild(0)->object();
        const auto& children = content.transform().children();
        ASSERT_EQ(children.size(), page.items.size() + 3);
        EXPECT_EQ(content.GetComponentsInChildren<ShopItem>(true).size(), page.items.size());
        for (size_t i = children.size() - 3; i < children.size(); ++i) {
            EXPECT_EQ(children[i]->object().name(), "Empty");
            EXPECT_EQ(RectOf(children[i]->object()).sizeDelta, RectOf(Shop().itemPrefab->object()).sizeDelta);
        }
    }
}

TEST_F(LevelShopTest, TheShopShowsItsOwnCopiesThatTouchNothingAndFramesEachPage) {
    Load("level_01");
    PlayerController* guy = Shop().shopGuy.Get();
    HorseScript* horseCopy = Shop().shopHorse.Get();
    ASSERT_NE(guy, nullptr);
    ASSERT_NE(horseCopy, nullptr);
    EXPECT_EQ(guy->object().name(), "shopGuy");
    EXPECT_EQ(horseCopy->object().name(), "shopHorse");
    EXPECT_FALSE(guy->object().activeSelf());
    EXPECT_EQ(PlayerController::instance.Get(), Rider());
    EXPECT_NE(HorseScript::instance.Get(), horseCopy);
    for (SceneObject* copy : {&guy->object(), &horseCopy->object()}) {
        for (const Collider* c : copy->GetComponentsInChildren<Collider>(true)) EXPECT_FALSE(c->enabled());
        for (const Rigidbody* rb : copy->GetComponentsInChildren<Rigidbody>(true)) EXPECT_FALSE(rb->enabled());
        for (const MeshRenderer* r : copy->GetComponentsInChildren<MeshRenderer>(true))
            EXPECT_EQ(r->object().layer(), kShopPreviewLayer);
    }
    EXPECT_FALSE(guy->enabled());
    EXPECT_FALSE(horseCopy->enabled());
    EXPECT_EQ(Shown(guy->hat.Get()), Names{"Hat_Cowboy"});
    EXPECT_EQ(guy->hat->transform().parent(), &guy->headHatPos->transform());  // put on at once

    std::string why;
    ASSERT_TRUE(OpenLevelShop(0, "", &why)) << why;
    runner.RunFrame();
    EXPECT_FALSE(Rider()->object().activeSelf());
    EXPECT_FALSE(HorseScript::instance->object().activeSelf());
    EXPECT_TRUE(guy->object().activeSelf());
    EXPECT_EQ(guy->puppet->mode(), RagdollPuppet::Mode::Kinematic);
    Camera* cam = Shop().shopCamera.Get();
    ASSERT_TRUE(cam->enabled());
    EXPECT_EQ(cam->targetTexture, Shop().previewTexture());
    EXPECT_EQ(Shop().rawImage->texture, Shop().previewTexture());
    EXPECT_GT(Shop().previewTexture()->width, 100);
    // A body page: the camera at the shop guy plus the body offset, and the guy turned to it.
    EXPECT_LT(glm::distance(cam->transform().position(), guy->transform().position() + Shop().cameraOffsetScin), 0.05f);
    // The horse page jumps to the worn horse's framing and turns the horse to its yaw.
    Shop().SelectPage(2);
    const ShopItemScriptable& bay = *Entry(2, "Horse_Bay")->item;
    EXPECT_LT(glm::distance(cam->transform().position(), horseCopy->transform().position() + bay.cameraOffset), 1e-3f);
    const glm::vec3 f = horseCopy->transform().forward();
    EXPECT_NEAR(glm::degrees(std::atan2(f.x, f.z)), bay.rotation, 0.5f);
    // A closed horse: a silhouette on the copy; the camera flies to its framing.
    ASSERT_TRUE(OpenLevelShop(2, "Horse_Unicorn", &why)) << why;
    EXPECT_EQ(Shown(&horseCopy->object()), Names{"Horse_Unicorn"});
    for (const MeshRenderer* r : horseCopy->object().FindDescendant("Preset.Horse_Unicorn")->GetComponentsInChildren<MeshRenderer>(true))
        EXPECT_TRUE(r->silhouette);
    const glm::vec3 before = cam->transform().position();
    runner.RunFrame();
    const glm::vec3 after = cam->transform().position();
    EXPECT_GT(glm::distance(before, after), 0.0f);
    EXPECT_GT(glm::distance(after, horseCopy->transform().position() + Entry(2, "Horse_Unicorn")->item->cameraOffset), 0.0f);
    // Closing puts the worn items back and shows the level's rider and horse.
    Shop().Disactivate();
    EXPECT_EQ(Worn(), kDefaults);
    EXPECT_TRUE(Rider()->object().activeSelf());
    EXPECT_FALSE(guy->object().activeSelf());
    EXPECT_FALSE(cam->enabled());
}

// The level's rider makes only the look and the hat it wears; another is
// made when first shown: on the shop's copy (on the preview's layer, as a
// silhouette while closed) and, once bought, on the rider in its own colours,
// following the ragdoll.
TEST_F(LevelShopTest, ALookIsMadeWhenFirstShownOnTheShopsCopyAndOnTheRider) {
    KeyValueStore::SetInt("CollectedCoins", 5000);
    Load("level_01");
    const auto made = [](SceneObject* part, const std::string& item) {
        SceneObject* model = part ? part->FindDescendant(item) : nullptr;
        return model ? model->GetComponentsInChildren<MeshRenderer>(true) : std::vector<MeshRenderer*>{};
    };
    struct Case {
        int page;
        const char* item;
        const char* worn;  // the default it replaces
    };
    for (const Case c : {Case{0, "Character_Skeleton_01", "Character_Morvel_01"}, Case{1, "Hat_Crown", "Hat_Cowboy"}}) {
        SCOPED_TRACE(c.item);
        const auto part = [&](PlayerController* rider) -> SceneObject* {
            if (!rider) return nullptr;
            return c.page == 0 ? &rider->object() : rider->hat.Get();
        };
        EXPECT_FALSE(made(part(Rider()), c.worn).empty());
        EXPECT_TRUE(made(part(Rider()), c.item).empty()) << "not made before it is shown";

        std::string why;
        ASSERT_TRUE(OpenLevelShop(c.page, c.item, &why)) << why;
        PlayerController* guy = Shop().shopGuy.Get();
        ASSERT_NE(guy, nullptr);
        EXPECT_EQ(Shown(part(guy)), Names{c.item});
        const std::vector<MeshRenderer*> preview = made(part(guy), c.item);
        ASSERT_FALSE(preview.empty());
        for (const MeshRenderer* r : preview) {
            EXPECT_EQ(r->object().layer(), kShopPreviewLayer);
            EXPECT_TRUE(r->silhouette);
        }
        Buy().Click();
        for (const MeshRenderer* r : made(part(guy), c.item)) EXPECT_FALSE(r->silhouette);
        Shop().Disactivate();

        const std::vector<MeshRenderer*> worn = made(part(Rider()), c.item);
        EXPECT_EQ(worn.size(), preview.size());
        EXPECT_EQ(Shown(part(Rider())), Names{c.item});
        const int levelLayer = made(part(Rider()), c.worn).front()->object().layer();
        for (const MeshRenderer* r : worn) {
            EXPECT_EQ(r->object().layer(), levelLayer);
            EXPECT_NE(r->object().layer(), kShopPreviewLayer);
            EXPECT_FALSE(r->silhouette);
            EXPECT_TRUE(r->object().activeInHierarchy());
        }
    }
    // The worn body follows the ragdoll: its pelvis group sits on the pelvis body.
    PlayerController* rider = Rider();
    SceneObject* body = rider->object().FindDescendant("Character_Skeleton_01");
    ASSERT_NE(body, nullptr);
    const SceneObject* pelvisGroup = body->FindDescendant("Pelvis");
    ASSERT_NE(pelvisGroup, nullptr);
    runner.RunFrame();
    EXPECT_LT(glm::distance(pelvisGroup->transform().position(), rider->baseRigidbody->transform().position()), 1e-4f);
}

// The shop's save is the store's: a restart and a relaunch wear what was bought.
TEST_F(LevelShopTest, BoughtItemsAreWornAfterARestartAndARelaunch) {
    KeyValueStore::SetInt("CollectedCoins", 1000);
    Load("level_01");
    for (const auto& [page, item] : std::vector<std::pair<int, std::string>>{
             {0, "Character_Pirate_Seamn_01"}, {1, "Hat_Viking"}, {2, "Horse_Pinto"}}) {
        std::string why;
        ASSERT_TRUE(OpenLevelShop(page, item, &why)) << why;
        Buy().Click();
        Shop().Disactivate();
    }
    const Names bought{"Character_Pirate_Seamn_01", "Hat_Viking", "Horse_Pinto"};
    EXPECT_EQ(Worn(), bought);
    PlayerController* before = Rider();
    Controller().Restart();
    runner.RunFrames(3);
    ASSERT_NE(Rider(), before);
    EXPECT_EQ(Worn(), bought);
    EXPECT_EQ(Shown(&Shop().shopGuy->object()), Names{"Character_Pirate_Seamn_01"});

    // A relaunch: the store closed and opened again from its folder, the level built anew.
    KeyValueStore::Close();
    ASSERT_TRUE(KeyValueStore::Open(store.path()));
    Load("level_01");
    EXPECT_EQ(Worn(), bought);
    EXPECT_EQ(KeyValueStore::GetString("Merch1"), "Hat_Viking");
    EXPECT_TRUE(Entry(1, "Hat_Viking")->isOpened);
    EXPECT_FALSE(Entry(1, "Hat_Crown")->isOpened);
}

// Every item's model is drawn, and no two items of a page look alike: their
// icons, drawn as the shop is first made, differ pixel for pixel.
TEST_F(LevelShopTest, EveryItemsModelIsDrawnAndLooksItsOwn) {
    Load("level_01");
    EXPECT_EQ(ShopIcons::instance.Get(), nullptr) << "nothing of the studio before a shop is made";
    Shop();
    std::vector<uint8_t> rgba;
    std::string error;
    ASSERT_TRUE(RenderToPixels(270, 480, &rgba, &error)) << error;
    const ShopIcons* icons = ShopIcons::instance.Get();
    ASSERT_NE(icons, nullptr);
    for (const ShopPanel::ItemType& page : Shop().merch) {
        std::vector<const RenderTexture*> drawn;
        for (const Weak<ShopItem>& w : page.items) {
            SCOPED_TRACE(w->item->name);
            const RenderTexture* icon = icons->Find(w->item->iconSprite);
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(w->iconImage->texture, icon);
            // Something besides the backdrop.
            const uint32_t backdrop = icon->pixels.front();
            EXPECT_GT(std::count_if(icon->pixels.begin(), icon->pixels.end(), [&](uint32_t p) { return p != backdrop; }), 200);
            for (const RenderTexture* other : drawn) EXPECT_NE(icon->pixels, other->pixels);
            drawn.push_back(icon);
        }
    }
}

}  // namespace
}  // namespace rf
