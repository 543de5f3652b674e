// The building blocks of the shop's pages: the item asset
// (ShopItemScriptable), one entry of a page (ShopItem) with its opened state
// and its save, the page's grid (ItemsPanel) that builds the entries in
// display order, and the page's tab button (ShopPageButton).
//
// Item assets are JSON files in a folder under content/ (the shop's
// `resourcesPath`); the file name without ".json" is the asset's name, which
// identifies the item in saves.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/event_list.h"
#include "platform/core/object.h"

namespace rf {

class Animator;
class Button;
class CanvasGroup;
class Image;
class RawImage;
class RenderTexture;
class ScrollView;
class ParticleSystem;
class Text;
class JsonReader;

class ShopItemScriptable {
public:
    enum class Rarity : int { common = 0, rare = 1, epic = 2 };

    std::string name;  // the asset's own name
    bool isDefault = false;  // free and opened from the start
    Rarity rarity = Rarity::common;
    int cost = 0;  // coins
    bool isCanBuyForAds = false;
    std::string scinType;  // puts the item on its page and on the skins of that type
    std::string iconSprite;
    glm::vec3 cameraOffset{0, 0, 0};      // world units from the horse, horse pages
    glm::vec3 cameraLookOffset{0, 0, 0};  // world units from the horse, horse pages
    float rotation = 0;                   // degrees of yaw of the previewed horse

    static void Read(JsonReader& r, ShopItemScriptable& out);
    // Every item asset in content/<folder>/ ("" is content/ itself), in name
    // order. Assets are read once per run and shared; a bad file is logged
    // once and left out.
    static std::vector<std::shared_ptr<const ShopItemScriptable>> LoadAll(std::string_view folder);
    // The asset named `name` among LoadAll(folder)'s, or null, without copying the list.
    static std::shared_ptr<const ShopItemScriptable> Find(std::string_view folder, std::string_view name);
    // Forgets the assets read so far (a test that writes new ones).
    static void ForgetLoaded();
};

using ShopItemRef = std::shared_ptr<const ShopItemScriptable>;

class ShopItem : public SceneComponent {
public:
    struct RarityParams {
        glm::vec4 color{1, 1, 1, 1};
        std::string name;
    };

    Weak<RawImage> iconImage;  // shows the item's icon
    ShopItemRef item;
    Weak<Text> rarityText;
    Weak<Text> costText;
    Weak<Button> adsButton;  // unlocks the entry by a rewarded ad
    Weak<Animator> anim;     // looked up on creation
    std::vector<RarityParams> rarityParams;  // indexed by rarity
    Weak<Image> rarityPlank;                 // tinted with the rarity's colour
    glm::vec4 rarityPlankColor{1, 1, 1, 1};  // tint of the rarity plank
    EventList<> onOpen;
    EventList<> onClose;
    bool isOpened = false;
    std::vector<std::function<void(ShopItem&)>> onActivateAction;  // run on a non-silent activation
    EventList<> onActivate;
    EventList<> onDisactivate;
    Weak<ParticleSystem> particles;  // played when bought

    bool IsDefault() const { return isDefault_; }
    // The icon image shows the icon named by the item's `iconSprite`.
    void SetIcon();
    void Init();
    void Open();
    void Close();
    // The entry's key: prefName + "IsItemOpened" + the asset's name.
    static std::string OpenedKey(std::string_view prefName, std::string_view assetName);
    void Save(const std::string& prefName) const;
    void Load(const std::string& prefName);
    void Activate(bool silent);
    void Activate() { Activate(false); }
    void Disactivate() { onDisactivate.Invoke(); }
    void PlayEffect();
    // For scene bindings: each raises the event of its name.
    void OnOpen() { onOpen.Invoke(); }
    void OnClose() { onClose.Invoke(); }
    void OnActivate() { onActivate.Invoke(); }
    void OnDisactivate() { onDisactivate.Invoke(); }

    void OnCreate() override;
    void CopyFrom(const SceneComponent& original) override;

private:
    bool isDefault_ = false;
};

// The icons of the shop's items, drawn from their models (scenes/ builds the
// studio that draws them); by icon name.
class ShopIcons : public SceneComponent {
public:
    static inline Weak<ShopIcons> instance;
    std::vector<std::pair<std::string, std::shared_ptr<RenderTexture>>> icons;

    // The icon of that name, or none.
    RenderTexture* Find(std::string_view name) const;
    void OnCreate() override { instance = this; }
    void OnDestroyed() override {
        if (instance == this) instance = nullptr;
    }
};

// The grid of one page. Entries are placed under the scroll view's content.
class ItemsPanel : public SceneComponent {
public:
    Weak<ScrollView> scrollRect;  // the page's scroll view
    Weak<SceneObject> content;  // the grid's content area; the scroll view's, else the panel's own object, when unset
    std::vector<Weak<SceneObject>> emptyGO;  // the fillers it made

    // Destroys every entry under the content area, shown or hidden.
    void Clear();
    // Sorts `items` (default first, then by rarity, then by cost), builds one
    // entry per asset from the template and ends the grid with three fillers.
    // Without a template the entries are plain objects with a ShopItem.
    std::vector<Weak<ShopItem>> CreateItems(ShopItem* itemPrefab, std::vector<ShopItemRef>& items);

private:
    SceneObject& Content();
};

// A page's tab button; it dims itself while its page is hidden.
class ShopPageButton : public SceneComponent {
public:
    Weak<Button> button;
    std::vector<Weak<SceneObject>> page;  // scene data; the shop does not read it
    Weak<CanvasGroup> group;     // the tab's own group, looked up on first use
    float inactiveAlpha = 0.5f;  // opacity of the tab of a hidden page
    float alpha = 1;             // the tab's opacity now

    void SetActive(bool isActive);
};

}  // namespace rf
