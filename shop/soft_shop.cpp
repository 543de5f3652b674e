/*
 * Drives the shop screen: button taps open and close it, start a rewarded ad or buy a random
 * unlock. A purchase is settled first and shown afterwards: UnlockRandom picks the winner, stores
 * its ownership and takes the price, then RandomAnim plays the sweep and equips the skin. While
 * that runs, the skin buttons and three shop buttons are off and the pager is in void mode; the
 * end of the task turns them on again. The number on screen lives in the static displaySoftValue,
 * apart from the balance in SoftManager.
 */
#include "shop/soft_shop.h"

#include <string>

#include "platform/animator/animator.h"
#include "platform/core/time.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "sdk/vuvavev_azi.h"
#include "shop/soft_manager.h"
#include "shop/soft_page_shop.h"

namespace rf {

void Shop::OnCreate() { shop = this; }

void Shop::OnDestroyed() {
    if (shop.Get() == this) shop.Reset();
}

std::vector<SkinManager::Page>* Shop::pages() {
    SkinManager* manager = object().GetComponent<SkinManager>();
    return manager ? &manager->pageList : nullptr;
}

SkinManager::Skin* Shop::Find(const SkinPlace& at) {
    SkinManager* manager = object().GetComponent<SkinManager>();
    return manager ? manager->Find(at.pageIndex, at.index) : nullptr;
}

void Shop::OnFirstFrame() {
    if (Button* reward = rewardButton.Get()) {
        if (VuvavevAzi::adsEnabled) {
            if (Text* t = rewardValueText.Get()) t->text = "+" + std::to_string(gainByRewarded);
            reward->onClick.AddListener(this, [this] { rewardAds(); });
        } else {
            reward->object().SetActive(false);
        }
    }
    if (Text* t = randomUnlockValueText.Get()) t->text = "+" + std::to_string(randomUnlockPrice);
    if (Button* b = ShopButton.Get()) b->onClick.AddListener(this, [this] { Shop_OnClick(); });
    if (Button* b = CloseShopButton.Get()) b->onClick.AddListener(this, [this] { CloseShop_OnClick(); });
    if (Button* b = randomButton.Get()) b->onClick.AddListener(this, [this] { UnlockRandom(); });
    UpdateSoft(SoftManager::currentSoft);
}

// Static, so a payout can arrive with no shop alive: displaySoftValue is still updated then. The
// trigger fires only when v differs from the number last shown, so a repeat of the same balance
// plays no animation.
void Shop::UpdateSoft(int v) {
    Shop* s = shop.Get();
    if (s) {
        if (Text* label = s->SoftCurrency.Get()) label->text = std::to_string(v);
        if (v != displaySoftValue)
            if (Animator* a = s->animator.Get()) a->SetTrigger("AddSoft");
    }
    displaySoftValue = v;
}

void Shop::rewardAds() {
    // The ad may pay out after this screen has gone; the reward is paid all the same.
    const Weak<Shop> self = this;
    // Copied now, since the callback cannot read the field once the shop is gone.
    const int gain = gainByRewarded;
    VuvavevAzi::ShowRewarded([self, gain] {
        if (Shop* s = self.Get())
            s->finishReward();
        else
            PayReward(gain);
    });
    VuvavevAzi::DesignEvent("Rewarded:Shop:Click", SoftShopEventScore());
}

void Shop::finishReward() { PayReward(gainByRewarded); }

void Shop::PayReward(int gain) {
    SoftManager::AddSoftValue(gain);
    UpdateSoft(displaySoftValue + gain);
    VuvavevAzi::DesignEvent("Rewarded:Shop:End", SoftShopEventScore());
}

void Shop::Init() {
    if (Animator* a = animator.Get()) a->SetBool("IsOpen", true);
}

void Shop::Dispose() {
    if (Animator* a = animator.Get()) a->SetBool("IsOpen", false);
}

void Shop::Shop_OnClick() {
    const int page = KeyValueStore::GetInt(SkinManager::kPageKey, 0);
    if (PageShop* pager = pageShop.Get()) {
        pager->SetModeNormal();
        // ForceSlide limits the stored page to the pages that exist.
        pager->ForceSlide(page);
    }
    Init();
}

void Shop::CloseShop_OnClick() {
    if (PageShop* pager = pageShop.Get()) pager->SetModeVoid();
    Dispose();
}

void Shop::AddShop() {
    if (Shop* s = shop.Get()) s->Init();
}

void Shop::CloseShop() {
    if (Shop* s = shop.Get()) s->Dispose();
}

void Shop::UnlockRandom() {
    VuvavevAzi::DesignEvent("Shop:BuySkin:Click", SoftShopEventScore());
    if (SoftManager::currentSoft < randomUnlockPrice) return;
    std::vector<SkinManager::Page>* list = pages();
    PageShop* pager = PageShop::pageShop.Get();
    DisableAllButon();
    if (pager) pager->SetModeVoid();
    // The pager's index is 0 or negative, so -2 means page 2.
    const int page = pager ? -pager->index : 0;
    std::vector<SkinPlace> candidates;
    if (list && page >= 0 && page < static_cast<int>(list->size()))
        for (const SkinManager::Skin& skin : (*list)[static_cast<size_t>(page)].skins)
            if (skin.isLock) candidates.push_back({page, skin.index});
    // With no locked skin on this page nothing is charged, and the controls come back at once.
    if (candidates.empty()) {
        if (pager) pager->SetModeNormal();
        EnableAllButon();
        return;
    }
    // r is a place in candidates, not a skin index: if skins 1, 4 and 6 are locked, r = 1 wins
    // skin 4.
    const int r = Random::Range(0, static_cast<int>(candidates.size()));
    // Ownership and price are stored before the sweep starts, so a sweep cut short does not undo
    // the purchase. The list was filled before Save cleared isLock, so the winner is still in it.
    if (SkinManager::Skin* won = Find(candidates[static_cast<size_t>(r)])) won->Save();
    SoftManager::loseSoftValue(randomUnlockPrice);
    VuvavevAzi::DesignEvent("Shop:BuySkin:End", SoftShopEventScore());
    UpdateSoft(displaySoftValue - randomUnlockPrice);
    StartTask(RandomAnim(std::move(candidates), r));
}

FrameTask Shop::RandomAnim(std::vector<SkinPlace> skinsList, int unlockIndex) {
    // Looks a skin up again at every step: the pages belong to the skin manager.
    auto look = [this](const SkinPlace& at) -> ButtonShop* {
        SkinManager::Skin* skin = Find(at);
        return skin ? skin->buttonShop.Get() : nullptr;
    };
    float delay = 0.1f;  // seconds of game time a skin stays lit
    while (delay < 0.4f) {
        for (const SkinPlace& at : skinsList) {
            if (ButtonShop* b = look(at)) b->SetRandomAnimSprite(true);
            co_await WaitSeconds{delay};
            if (ButtonShop* b = look(at)) b->SetRandomAnimSprite(false);
        }
        delay += 0.1f;
    }
    for (int i = 0; i <= unlockIndex && i < static_cast<int>(skinsList.size()); ++i) {
        if (ButtonShop* b = look(skinsList[static_cast<size_t>(i)])) b->SetRandomAnimSprite(true);
        co_await WaitSeconds{delay};
        if (ButtonShop* b = look(skinsList[static_cast<size_t>(i)])) b->SetRandomAnimSprite(false);
    }
    // Save left the button looking locked; Unlock(true) now shows the skin as owned and equips it.
    if (SkinManager::Skin* skin = Find(skinsList[static_cast<size_t>(unlockIndex)])) {
        skin->Unlock(true);
        if (ButtonShop* b = skin->buttonShop.Get()) b->PlayParticles();
    }
    EnableAllButon();
    if (PageShop* pager = PageShop::pageShop.Get()) pager->SetModeNormal();
}

void Shop::DisableAllButon() {
    if (std::vector<SkinManager::Page>* list = pages())
        for (SkinManager::Page& page : *list)
            for (SkinManager::Skin& skin : page.skins) skin.DisableButton();
    // With randomButton off, a tap cannot start a second unlock during the sweep.
    for (const Weak<Button>& b : {CloseShopButton, randomButton, rewardButton})
        if (Button* button = b.Get()) button->interactable = false;
}

void Shop::EnableAllButon() {
    if (std::vector<SkinManager::Page>* list = pages())
        for (SkinManager::Page& page : *list)
            for (SkinManager::Skin& skin : page.skins) skin.EnableButton();
    for (const Weak<Button>& b : {CloseShopButton, randomButton, rewardButton})
        if (Button* button = b.Get()) button->interactable = true;
    // Disabling showed every owned skin as not equipped; the equipped one
    // shows as equipped again.
    if (SkinManager* manager = object().GetComponent<SkinManager>()) manager->ReselectEquipped();
}

// InitSkins takes its argument by value, so the manager works on a copy and Pages keeps the
// scene's list.
void Skins::OnFirstFrame() { SkinManager::InitSkins(Pages); }

}  // namespace rf
