#include "shop/shop_panel.h"

#include "game/game_controller.h"
#include "game/horse.h"
#include "game/player_controller.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "sdk/vuvavev_azi.h"
#include "shop/scin.h"

namespace rf {

// ---- one page -------------------------------------------------------------------

void ShopPanel::ItemType::Load(const std::string& prefName, ShopItem* itemPrefab,
                               const std::vector<ShopItemRef>& allItems,
                               std::function<void(ShopItem&)> shopOnActivateAction,
                               std::function<void(ShopItem&)> adsButtonAction) {
    ItemsPanel* panel = itemsPanel.Get();
    if (!panel) return;
    panel->Clear();
    std::vector<ShopItemRef> mine;
    for (const ShopItemRef& asset : allItems)
        if (asset && asset->scinType == scinType) mine.push_back(asset);
    items = panel->CreateItems(itemPrefab, mine);

    current = KeyValueStore::GetString(prefName, "");
    if (current.empty()) {
        for (const Weak<ShopItem>& w : items) {
            const ShopItem* entry = w.Get();
            if (entry && entry->IsDefault()) {
                if (entry->item) current = entry->item->name;
                break;
            }
        }
    }
    // Previews the equipped item with the entries' first opened state; the
    // shop's ResetMerch applies the loaded state afterwards.
    ActivateCurrent();

    for (const Weak<ShopItem>& w : items) {
        ShopItem* entry = w.Get();
        if (!entry) continue;
        entry->Load(prefName);
        entry->onActivateAction = {[this](ShopItem& e) { OnActivate(e); }, shopOnActivateAction};
        if (Button* ads = entry->adsButton.Get()) {
            ads->onClick.RemoveAllListeners();
            ads->onClick.AddListener(entry, [adsButtonAction, w] {
                if (ShopItem* e = w.Get()) adsButtonAction(*e);
            });
        }
    }
}

void ShopPanel::ItemType::ActivateCurrent() {
    if (current.empty()) return;
    if (ShopItem* entry = GetCurrentShopItem())
        OnActivate(*entry);
    else
        Log::Warning("shop page \"" + scinType + "\": the equipped item \"" + current + "\" is not on the page");
}

ShopItem* ShopPanel::ItemType::GetCurrentShopItem() const {
    for (const Weak<ShopItem>& w : items) {
        ShopItem* entry = w.Get();
        if (entry && entry->item && entry->item->name == current) return entry;
    }
    return nullptr;
}

void ShopPanel::ItemType::UpdateItems(ShopItem& activatedItem) {
    for (const Weak<ShopItem>& w : items) {
        ShopItem* entry = w.Get();
        if (!entry) continue;
        if (entry == &activatedItem)
            entry->Activate(true);
        else
            entry->Disactivate();
    }
}

void ShopPanel::ItemType::Save(const std::string& prefName) const {
    for (const Weak<ShopItem>& w : items)
        if (const ShopItem* entry = w.Get()) entry->Save(prefName);
    KeyValueStore::SetString(prefName, current);
}

void ShopPanel::ItemType::OnActivate(ShopItem& activateditem) {
    // An entry that is not opened is previewed but does not become equipped.
    if (activateditem.isOpened && activateditem.item) current = activateditem.item->name;
    UpdateItems(activateditem);
    onActivate.Invoke(activateditem.item.get(), activateditem.isOpened);
}

// ---- the shop -------------------------------------------------------------------

void ShopPanel::OnCreate() {
    instance = this;
    LevelShop::current = this;
    for (size_t i = 0; i < merch.size(); ++i)
        if (ItemsPanel* panel = merch[i].itemsPanel.Get())
            panel->object().SetActive(static_cast<int>(i) == ScinsPageIndex);
}

void ShopPanel::OnDestroyed() {
    if (instance == this) instance = nullptr;
    if (LevelShop::current == this) LevelShop::current = nullptr;
}

void ShopPanel::OnFirstFrame() {
    UpdateEvents();
    Load();
    if (GameController* controller = GameController::instance.Get())
        controller->onNextScene.AddListener(this, [this] { Save(); });
    onActivate.AddListener(this, [this] { UpdateButtons(); });
    if (!merch.empty()) SelectPage(0);
    ResetMerch();
}

void ShopPanel::OnFocusChanged(bool hasFocus) {
    if (!hasFocus) Save();
}

void ShopPanel::OnQuit() { Save(); }

void ShopPanel::UpdateEvents() {
    for (ItemType& page : merch) page.onActivate.RemoveAllListeners();
    std::vector<Scin*> switches = Engine::Current().FindObjectsOfType<Scin>();
    if (PlayerController* guy = shopGuy.Get())
        if (auto* s = dynamic_cast<Scin*>(guy->scin.Get())) switches.push_back(s);
    if (HorseScript* horse = shopHorse.Get())
        if (auto* s = dynamic_cast<Scin*>(horse->scin.Get())) switches.push_back(s);
    for (Scin* s : switches) {
        // A switch that is disabled, or on its way out with a replaced rider, is not dressed.
        if (!s->enabled() || s->IsDestroyRequested()) continue;
        for (ItemType& page : merch) {
            if (page.scinType != s->scinType) continue;
            Weak<Scin> target(s);
            page.onActivate.AddListener(s, [target](const ShopItemScriptable* item, bool opened) {
                if (Scin* t = target.Get()) t->SetScin(item, opened);
            });
        }
    }
}

void ShopPanel::Load() {
    for (size_t i = 0; i < merch.size(); ++i) {
        const std::string prefName = PageKey(static_cast<int>(i));
        std::vector<ShopItemRef> allItems = ShopItemScriptable::LoadAll(resourcesPath);
        merch[i].Load(
            prefName, itemPrefab.Get(), allItems, [this](ShopItem& item) { ShopItemActivated(item); },
            [this](ShopItem& item) { BuyItemForAds(item); });
        if (ShopPageButton* tab = merch[i].shopPageButton.Get())
            if (Button* b = tab->button.Get()) {
                b->onClick.RemoveAllListeners();
                const int page = static_cast<int>(i);
                b->onClick.AddListener(this, [this, page] { SelectPage(page); });
            }
    }
}

void ShopPanel::Save() {
    for (size_t i = 0; i < merch.size(); ++i) merch[i].Save(PageKey(static_cast<int>(i)));
}

void ShopPanel::ResetMerch() {
    for (size_t i = 0; i < merch.size(); ++i) {
        if (ShopItem* entry = merch[i].GetCurrentShopItem())
            entry->Activate(false);
        else
            Log::Warning("shop page " + std::to_string(i) + " (\"" + merch[i].scinType +
                         "\") has no equipped item to put on");
    }
}

void ShopPanel::SelectPage(int index) {
    if (index < 0 || index >= static_cast<int>(merch.size())) {
        Log::Error("ShopPanel: no page " + std::to_string(index) + " (" + std::to_string(merch.size()) + " pages)");
        return;
    }
    ScinsPageIndex = index;
    for (size_t i = 0; i < merch.size(); ++i)
        if (ItemsPanel* panel = merch[i].itemsPanel.Get())
            panel->object().SetActive(static_cast<int>(i) == index);
    if (ShopItem* entry = merch[static_cast<size_t>(index)].GetCurrentShopItem()) entry->Activate(false);
    UpdateButtons();
}

void ShopPanel::UpdateButtons() {
    for (ItemType& page : merch) {
        ShopPageButton* tab = page.shopPageButton.Get();
        if (!tab) continue;
        const ItemsPanel* panel = page.itemsPanel.Get();
        if (panel && panel->object().activeSelf()) {
            tab->transform().SetAsLastSibling();
            tab->SetActive(true);
        } else {
            tab->transform().SetAsFirstSibling();
            tab->SetActive(false);
        }
    }
}

void ShopPanel::Activate() {
    active = true;
    if (PlayerController* rider = PlayerController::instance.Get()) rider->object().SetActive(false);
    if (HorseScript* horse = HorseScript::instance.Get()) horse->object().SetActive(false);
    onActivate.Invoke();
}

void ShopPanel::Disactivate() {
    active = false;
    // Puts the equipped items back after any silhouette preview.
    for (ItemType& page : merch) page.ActivateCurrent();
    if (PlayerController* rider = PlayerController::instance.Get()) rider->object().SetActive(true);
    if (HorseScript* horse = HorseScript::instance.Get()) horse->object().SetActive(true);
    onDisactivate.Invoke();
}

void ShopPanel::ShopItemActivated(ShopItem& item) {
    Button* buy = buyButton.Get();
    if (item.isOpened) {
        if (buy) buy->object().SetActive(false);
        return;
    }
    if (!buy || !item.item) return;
    const int cost = item.item->cost;
    buy->object().SetActive(true);
    const GameController* controller = GameController::instance.Get();
    buy->interactable = controller && controller->coins >= cost;
    if (Text* label = buyButtonCostText.Get()) label->text = std::to_string(cost);
    buy->onClick.RemoveAllListeners();
    Weak<ShopItem> entry(&item);
    buy->onClick.AddListener(this, [this, entry, cost] {
        if (GameController* c = GameController::instance.Get()) c->AddCoins(-cost, true);
        if (ShopItem* e = entry.Get()) BuyItem(*e);
    });
}

void ShopPanel::BuyItem(ShopItem& item) {
    item.Open();
    item.PlayEffect();
    if (Button* buy = buyButton.Get()) buy->object().SetActive(false);
    item.Activate(false);
    Save();
}

void ShopPanel::BuyItemForAds(ShopItem& item) {
    ite = &item;
    // The reward may come after the shop is gone (a scene change during the ad).
    Weak<ShopPanel> self(this);
    VuvavevAzi::ShowRewarded([self] {
        if (ShopPanel* shop = self.Get()) shop->BuyIte2();
    });
}

void ShopPanel::BuyIte2() {
    if (ShopItem* entry = ite.Get()) BuyItem(*entry);
}

}  // namespace rf
