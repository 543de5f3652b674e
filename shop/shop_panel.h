// ShopPanel: the in-level shop. It sells cosmetic items in pages (`merch`):
// characters, hats and horses. Each page keeps its equipped item (`current`)
// and its entries' opened flags in the store under "Merch" + page index and
// "Merch" + page index + "IsItemOpened" + asset name, and dresses every skin
// switch (Scin) of its skin type with the equipped item. The level controller
// saves and reloads the shop on every restart, which re-dresses the new rider.
//
// With `buildOnOpen` (the level's shop) the pages' entries and the
// preview's copies are made when the shop first opens: until then the shop
// reads each page's equipped item and opened flags from the store, dresses
// the skin switches with them and saves them back as the entries would.
//
// While the shop is open the level's rider and horse are hidden and the
// shop's own copies of them (the shop guy and the shop horse, drawn only on
// the shop's render layer and touching nothing) are shown by the preview
// camera, which renders into the screen's raw image and flies to the framing
// of the page shown: the whole body, the head (hats) or the horse.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/event_list.h"
#include "game/level_screens.h"
#include "platform/core/object.h"
#include "platform/render/render_texture.h"
#include "shop/shop_item.h"

namespace rf {

class AnimatorController;
class Button;
class Camera;
class HorseScript;
class MeshRenderer;
class RawImage;
class ScrollView;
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
    std::shared_ptr<const AnimatorController> shopGuyAnimator;  // the shop guy's animation
    Weak<Camera> shopCamera;   // the preview camera
    Weak<RawImage> rawImage;   // shows what the preview camera draws
    float cameraLerpSpeed = 5.0f;            // per second: smoothing of the preview camera
    glm::vec3 cameraOffsetScin{0, 1, 4};     // world units from the shop guy, body pages
    glm::vec3 cameraOffsetHat{0, 0.3f, 1.5f};  // world units from the shop guy's head, hat pages
    float cameraRotateAngle = 0;             // degrees of pitch, body and hat pages
    int shopGuyLayer = 24;
    int ScinsPageIndex = 0;
    Weak<PlayerController> shopGuy;  // the shop's copy of the rider (with the preview)
    std::vector<Weak<MeshRenderer>> shopGuyRenderers;
    Weak<HorseScript> shopHorse;     // the shop's copy of the horse (with the preview)
    bool active = false;
    EventList<> onActivate;
    EventList<> onDisactivate;
    std::string resourcesPath;  // content folder of the item assets
    Weak<Button> buyButton;
    Weak<Text> buyButtonCostText;
    glm::vec4 blackMaterial{0, 0, 0, 1};  // silhouette colour of items not opened
    Weak<ShopItem> ite;  // the entry waiting for a rewarded ad
    bool buildOnOpen = false;  // make the entries and the copies when the shop first opens
    EventList<> onBuild;       // raised as the entries and the copies are about to be made (their icons are due)

    // Makes the pages' entries and the preview's copies now, if they are not
    // made yet (the shop does it as it first opens).
    void Build();
    bool built() const { return built_; }

    static std::string PageKey(int pageIndex) { return "Merch" + std::to_string(pageIndex); }

    void ResetMerch() override;
    void UpdateEvents() override;
    void Load() override;
    void Save() override;
    void UpdateCamera(float smoothness);
    void SelectPage(int index);
    void Activate();
    void Disactivate();
    void BuyItem(ShopItem& item);
    void BuyItemForAds(ShopItem& item);
    void BuyIte2();
    void ShopItemActivated(ShopItem& item);
    void UpdateButtons();
    // Scroll a page's grid to its top or bottom once the frame's layout is done.
    static FrameTask ForceScrollScrollRectDown(Weak<ScrollView> scrollRect);
    static FrameTask ForceScrollScrollRectUp(Weak<ScrollView> scrollRect);
    // What the preview camera draws into (none before the first frame).
    RenderTexture* previewTexture() const { return previewTexture_.get(); }

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;
    void OnFocusChanged(bool hasFocus) override;
    void OnQuit() override;
    void OnDestroyed() override;

private:
    void SetUpPreview();
    void SizePreview();
    // Before the entries are made: the item of `page` called `name`, and
    // whether it is opened, as its entry would load it.
    ShopItemRef PageItem(const ItemType& page, const std::string& name) const;
    bool StoredOpened(const std::string& prefName, const ShopItemScriptable& item) const;
    std::unique_ptr<RenderTexture> previewTexture_;
    bool built_ = false;
};

}  // namespace rf
