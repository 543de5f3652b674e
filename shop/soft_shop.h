// Shop: the skin shop screen of the soft currency. It opens on the page of
// the equipped skin, shows the balance, earns soft currency for a rewarded
// ad, and sells a random unlock: for `randomUnlockPrice` it picks one of the
// locked skins of the page shown, sweeps a highlight over that page's locked
// skins and equips the one won. Every step is reported as a design event.
// Skins hands the scene's page list to the SkinManager on its first frame.
//
// Shop, SkinManager and Skins sit on one object; the pager is PageShop.
#pragma once

#include <vector>

#include "platform/core/object.h"
#include "shop/soft_skin_manager.h"

namespace rf {

class Animator;
class Button;
class PageShop;
class Text;

class Shop : public SceneComponent {
public:
    static inline Weak<Shop> shop;
    static inline int displaySoftValue = 0;  // the balance last shown

    Weak<Animator> animator;  // bool "IsOpen", trigger "AddSoft"
    Weak<PageShop> pageShop;
    Weak<Button> ShopButton, CloseShopButton;
    Weak<Text> SoftCurrency;  // the balance label
    Weak<Button> rewardButton;  // earns soft currency by a rewarded ad
    Weak<Button> randomButton;  // random unlock
    Weak<Text> rewardValueText, randomUnlockValueText;
    int gainByRewarded = 100;    // soft currency paid per rewarded ad
    int randomUnlockPrice = 500;  // soft currency

    // The skins the random unlock sweeps over, by place in the skin manager.
    struct SkinPlace {
        int pageIndex = 0;
        int index = 0;
    };

    void rewardAds();
    void finishReward();
    void Init();
    void Dispose();
    void Shop_OnClick();
    void CloseShop_OnClick();
    void UnlockRandom();
    FrameTask RandomAnim(std::vector<SkinPlace> skinsList, int unlockIndex);
    void DisableAllButon();
    void EnableAllButon();
    static void UpdateSoft(int v);
    static void AddShop();
    static void CloseShop();

    // The pages of the SkinManager on the same object (null without one).
    std::vector<SkinManager::Page>* pages();
    // A skin of those pages, or null.
    SkinManager::Skin* Find(const SkinPlace& at);

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    // Pays a rewarded ad's soft currency (also when the shop has gone meanwhile).
    static void PayReward(int gain);
};

class Skins : public SceneComponent {
public:
    std::vector<SkinManager::Page> Pages;
    void OnFirstFrame() override;
};

}  // namespace rf
