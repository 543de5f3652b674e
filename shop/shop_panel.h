// ShopPanel: the in-level shop. It sells cosmetic items in pages (`merch`):
// characters, hats and horses. Each page keeps its equipped item (`current`)
// and its entries' opened flags in the store under "Merch" + page index and
// "Merch" + page index + "IsItemOpened" + asset name, and dresses every skin
// switch (Scin) of its skin type with the equipped item. The level controller
// saves and reloads the shop on every restart, which re-dresses the new rider.
//
// This holds the shop's state and its dressing; the 3D preview (the shop's
// copies of the rider and the horse, the preview camera and its image) joins
// here with the shop screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/event_list.h"
#include "game/level_screens.h"
#include "platform/core/object.h"
#include "shop/shop_item.h"

namespace rf {

class Button;
class HorseScript;
class PlayerController;
class Scin;
class Text;

class ShopPanel : public LevelShop {
public:
    enum class CameraLook : int { Body = 0, Head = 1, Horse = 2 };

    // One page of the shop. Pages are set up before the shop's first frame;
    // the entries' actions refer to their page, so `merch` is not resized
    // afterwards.
    struct ItemType {
        std::string scinType = "scin";
        CameraLook cameraLook = CameraLook::Body;
        Weak<ItemsPanel> itemsPanel;
        Weak<ShopPageButton> shopPageButton;
        std::string current;  // asset name of the equipped item, "" for none
        std::vector<Weak<ShopItem>> items;  // display order
        // The SetScin of every skin switch of this page's type.
        EventList<const ShopItemScriptable*, bool> onActivate;

        void Load(const std::string& prefName, ShopItem* itemPrefab, const std::vector<ShopItemRef>& allItems,
                  std::function<void(ShopItem&)> shopOnActivateAction,
                  std::function<void(ShopItem&)> adsButtonAction);
        void ActivateCurrent();
        ShopItem* GetCurrentShopItem() const;
        void UpdateItems(ShopItem& activatedItem);
        void Save(const std::string& prefName) const;
        void OnActivate(ShopItem& activateditem);
    };

    static inline Weak<ShopPanel> instance;

    Weak<ShopItem> itemPrefab;  // entry template
    std::vector<ItemType> merch;
    float cameraLerpSpeed = 5.0f;            // per second: smoothing of the preview camera
    glm::vec3 cameraOffsetScin{0, 1, 4};     // world units from the shop guy, body pages
    glm::vec3 cameraOffsetHat{0, 0.3f, 1.5f};  // world units from the shop guy's head, hat pages
    float cameraRotateAngle = 0;             // degrees of pitch, body and hat pages
    int shopGuyLayer = 24;
    int ScinsPageIndex = 0;
    Weak<PlayerController> shopGuy;  // the shop's copy of the rider (with the preview)
    Weak<HorseScript> shopHorse;     // the shop's copy of the horse (with the preview)
    bool active = false;
    EventList<> onActivate;
    EventList<> onDisactivate;
    std::string resourcesPath;  // content folder of the item assets
    Weak<Button> buyButton;
    Weak<Text> buyButtonCostText;
    glm::vec4 blackMaterial{0, 0, 0, 1};  // silhouette colour of items not opened
    Weak<ShopItem> ite;  // the entry waiting for a rewarded ad

    static std::string PageKey(int pageIndex) { return "Merch" + std::to_string(pageIndex); }

    void ResetMerch() override;
    void UpdateEvents() override;
    void Load() override;
    void Save() override;
    void SelectPage(int index);
    void Activate();
    void Disactivate();
    void BuyItem(ShopItem& item);
    void BuyItemForAds(ShopItem& item);
    void BuyIte2();
    void ShopItemActivated(ShopItem& item);
    void UpdateButtons();

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFocusChanged(bool hasFocus) override;
    void OnQuit() override;
    void OnDestroyed() override;
};

}  // namespace rf
