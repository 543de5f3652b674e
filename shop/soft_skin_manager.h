// The skin shop's skins: SkinManager builds one page object per page of
// skins (from the page template) with one button per skin (from the page's
// button template), remembers which skin is equipped ("activatedPageIndex",
// "activatedScinIndex") and shows that skin's model on the character.
// A skin is owned while a key of its name is stored (written as 1).
// ButtonShop is the look of one skin's button (locked, owned, equipped, and
// the flash of the random unlock); PageClass names the parts of a page.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/object.h"

namespace rf {

class Button;
class Image;
class ParticleSystem;
class SkinManager;
class Text;
struct Sprite;

// The look of one skin's button.
class ButtonShop : public SceneComponent {
public:
    enum class buttonStates : int { locked = 0, notSelected = 1, Selected = 2 };

    Weak<SceneObject> activeFrame;    // shown while equipped
    Weak<SceneObject> inactiveFrame;  // shown while owned, not equipped
    Weak<SceneObject> image;          // the skin's picture, shown once owned
    std::shared_ptr<const Sprite> randomSelection;  // shown while the random unlock sweeps over it
    Weak<ParticleSystem> unlockParticles;
    Weak<Image> skinIcon;
    std::shared_ptr<const Sprite> defaultSprite;  // the button's own sprite, captured on creation
    Weak<Image> spritrenderer;                     // the button's own image, captured on creation

    Weak<SkinManager> skinManager;
    int index = 0;
    int pageIndex = 0;
    buttonStates state = buttonStates::locked;

    void Lock();
    void Select();
    void NotSelect();
    void UpdateSprite();
    void AddOnClick(SkinManager* manager, int i, int page, std::shared_ptr<const Sprite> newSprite);
    void OnClick();
    void SetRandomAnimSprite(bool b);
    void PlayParticles();

    void OnCreate() override;

private:
    void SetScale(float s);
};

// The parts of one page template.
class PageClass : public SceneComponent {
public:
    Weak<SceneObject> initButton;  // the button template of the page, hidden
    Weak<Text> pageTitleText;
};

class SkinManager : public SceneComponent {
public:
    static constexpr const char* kPageKey = "activatedPageIndex";
    static constexpr const char* kScinKey = "activatedScinIndex";

    struct Skin {
        std::string name = "skinName";       // the skin's key and analytics name
        Weak<SceneObject> renderer;          // its model on the character, shown only when equipped
        std::shared_ptr<const Sprite> icon;  // its button's picture
        Weak<Button> button;                 // made by SkinManager::Init
        bool isLock = true;                  // not owned
        Weak<ButtonShop> buttonShop;
        int pageIndex = 0;
        int index = 0;

        void Init(int i, int page);
        void Unlock(bool select);
        void Save();
        void DisableButton();
        void EnableButton();
    };
    struct Page {
        std::string pageName;
        std::vector<Skin> skins;
    };

    static inline Weak<SkinManager> skinmanager;

    std::vector<Page> pageList;
    Weak<SceneObject> initPage;  // the page template, hidden
    int activatedScinIndex = 0;
    int activatedPageIndex = 0;
    std::vector<Weak<SceneObject>> instantiatepages;

    static void InitSkins(std::vector<Page> pages);
    void Init(std::vector<Page> pages);
    void ChooseSkin(int pageIndex, int index, bool save);

    // The skin at (page, index), or null when there is none.
    Skin* Find(int pageIndex, int index);
    // Shows the equipped skin's button as equipped again (after the buttons
    // were shown as merely owned while disabled).
    void ReselectEquipped();

    void OnCreate() override;
    void OnDestroyed() override;
};

// The score the skin shop's design events carry: the level the player is on.
int SoftShopEventScore();

}  // namespace rf
