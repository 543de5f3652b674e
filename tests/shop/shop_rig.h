// A shop with two pages (characters "scin", hats "hat") over six item assets,
// and dressable parts whose skin switches hold one model per item.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/render/effects.h"
#include "platform/ui/widgets.h"
#include "shop/scin.h"
#include "shop/shop_item.h"
#include "shop/shop_panel.h"
#include "tests/hud/level_fixture.h"

namespace rf::test {

// Supplies the assets, dressable parts and shop that the tests drive, all reading items from the
// "shop" folder. The six files must be written before either rig is built, since PartRig looks its
// items up at once. Their values are picked to tell rules apart: one default per page, two
// characters of equal rarity but different cost, and a rarer one that is the cheapest. Both rigs
// assemble their objects between BeginBuild and EndBuild and hand back plain pointers that the
// scene owns, so they are usable only while those objects live.
inline void WriteShopItems(const ContentScope& content) {
    content.Write("shop/Character_A.json", R"({"scinType": "scin", "isDefault": true})");
    content.Write("shop/Character_B.json", R"({"scinType": "scin", "rarity": 1, "cost": 100})");
    content.Write("shop/Character_C.json", R"({"scinType": "scin", "rarity": 1, "cost": 50, "isCanBuyForAds": true})");
    content.Write("shop/Character_E.json", R"({"scinType": "scin", "rarity": 2, "cost": 10})");
    content.Write("shop/Hat_1.json", R"({"scinType": "hat", "isDefault": true})");
    content.Write("shop/Hat_2.json", R"({"scinType": "hat", "cost": 20})");
}

// A dressable part: a Scin over one model per named item, each model with
// `renderers` renderers of its own colour.
struct PartRig {
    Scin* scin = nullptr;
    std::map<std::string, ScinElement*> models;
    // Differs from the black that Silhouette looks for, so a renderer can never pass both look
    // checks.
    static constexpr glm::vec4 kOwnColor{0.2f, 0.6f, 0.9f, 1};

    static PartRig Build(const std::string& name, const std::string& scinType,
                         const std::vector<std::string>& itemNames, int renderers = 1) {
        PartRig rig;
        std::map<std::string, ShopItemRef> assets;
        for (const ShopItemRef& a : ShopItemScriptable::LoadAll("shop")) assets[a->name] = a;
        Engine& engine = Engine::Current();
        engine.BeginBuild();
        SceneObject* root = CreateObject(name);
        for (const std::string& item : itemNames) {
            SceneObject* model = CreateObject(item, &root->transform());
            ScinElement* element = model->AddComponent<ScinElement>();
            // A name without an asset leaves the element with an empty item, because operator[]
            // inserts one instead of failing.
            element->item = assets[item];
            for (int r = 0; r < renderers; ++r) {
                // Created as a skinned renderer but held as its base type, the same type the look
                // checks below search for.
                MeshRenderer* mesh =
                    CreateObject("Mesh" + std::to_string(r), &model->transform())->AddComponent<SkinnedMeshRenderer>();
                mesh->color = kOwnColor;
            }
            rig.models[item] = element;
        }
        rig.scin = root->AddComponent<Scin>();
        rig.scin->scinType = scinType;
        // The map is walked in name order, so the switch lists its models alphabetically whatever
        // the order of itemNames. This has to happen before EndBuild, so that the switch starts
        // with its full list.
        for (auto& [item, element] : rig.models) rig.scin->scins.emplace_back(element);
        engine.EndBuild();
        return rig;
    }

    // The models shown, by item name.
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        // Names come out in alphabetical order because the map is sorted, and a test expecting
        // several must list them that way.
        for (const auto& [item, element] : models)
            if (element->object().activeSelf()) out.push_back(item);
        return out;
    }
    // Holds only if each renderer is both flagged and black, so a partly changed model fails. A
    // model without renderers passes, and an unknown name makes at() throw.
    bool Silhouette(const std::string& item) const {
        for (MeshRenderer* r : models.at(item)->object().GetComponentsInChildren<MeshRenderer>(true))
            if (!r->silhouette || r->color != glm::vec4(0, 0, 0, 1)) return false;
        return true;
    }
    // Not the opposite of Silhouette: with three renderers of which one is still black, both
    // return false.
    bool OwnLook(const std::string& item) const {
        for (MeshRenderer* r : models.at(item)->object().GetComponentsInChildren<MeshRenderer>(true))
            if (r->silhouette || r->color != kOwnColor) return false;
        return true;
    }
};

struct ShopRig {
    ShopPanel* shop = nullptr;
    std::vector<ItemsPanel*> panels;
    std::vector<ShopPageButton*> tabs;
    Button* buyButton = nullptr;
    Text* costText = nullptr;

    // The order of the types fixes the page numbers: "scin" becomes page 0 and "hat" page 1,
    // matching the Merch0 and Merch1 keys. Entries of panels, tabs and merch with the same index
    // belong together.
    static ShopRig Build() {
        ShopRig rig;
        Engine& engine = Engine::Current();
        engine.BeginBuild();
        SceneObject* root = CreateObject("Shop");
        // Tabs get a parent of their own, so their sibling indices count tabs alone: 0 and 1 for
        // the two built here.
        SceneObject* tabs = CreateObject("Tabs", &root->transform());
        rig.shop = root->AddComponent<ShopPanel>();
        rig.shop->resourcesPath = "shop";
        for (const char* type : {"scin", "hat"}) {
            ShopPanel::ItemType page;
            page.scinType = type;
            rig.panels.push_back(CreateObject(std::string(type) + "Page", &root->transform())->AddComponent<ItemsPanel>());
            SceneObject* tab = CreateObject(std::string(type) + "Tab", &tabs->transform());
            ShopPageButton* button = tab->AddComponent<ShopPageButton>();
            button->button = tab->AddComponent<Button>();
            rig.tabs.push_back(button);
            page.itemsPanel = rig.panels.back();
            page.shopPageButton = button;
            // The page is moved into the shop and must not be read after this, which is why the
            // rig takes its panel and tab pointers beforehand.
            rig.shop->merch.push_back(std::move(page));
        }
        SceneObject* buy = CreateObject("Buy", &root->transform());
        rig.buyButton = buy->AddComponent<Button>();
        // The price is a child of the button, so hiding the button hides it too.
        rig.costText = CreateObject("Cost", &buy->transform())->AddComponent<Text>();
        rig.shop->buyButton = rig.buyButton;
        rig.shop->buyButtonCostText = rig.costText;
        engine.EndBuild();
        return rig;
    }

    ShopPanel::ItemType& Page(size_t i) const { return shop->merch.at(i); }
    // Returns null if the page has no live entry of that name. Loading the shop rebuilds the
    // entries, so look one up again after a Load instead of keeping the pointer.
    ShopItem* Entry(size_t page, const std::string& name) const {
        for (const Weak<ShopItem>& w : Page(page).items)
            if (ShopItem* e = w.Get(); e && e->item && e->item->name == name) return e;
        return nullptr;
    }
    std::vector<std::string> EntryNames(size_t page) const {
        std::vector<std::string> out;
        // Follows the page's own item list, which is what makes it fit for checking the sort
        // order. Entries already destroyed are skipped.
        for (const Weak<ShopItem>& w : Page(page).items)
            if (ShopItem* e = w.Get()) out.push_back(e->item->name);
        return out;
    }
};

}  // namespace rf::test
