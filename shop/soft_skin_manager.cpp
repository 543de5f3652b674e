/*
 * Builds the shop's pages and skin buttons, and decides which skins are owned and which one is
 * worn. Init clones the templates, lets Skin::Init read ownership from the key-value store,
 * corrects the stored choice and hands it to ChooseSkin, then lets the pager count the new pages.
 * Taps come back through ButtonShop::OnClick to ChooseSkin, which updates the buttons, the models
 * and the stored choice. Ownership is held twice, as isLock and as a stored key, while ButtonShop
 * only keeps a look that follows its state.
 */
#include "shop/soft_skin_manager.h"

#include "game/game_controller.h"
#include "game/level_catalogue.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/render/effects.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "sdk/vuvavev_azi.h"
#include "shop/soft_page_shop.h"

namespace rf {

int SoftShopEventScore() {
    if (GameController* controller = GameController::instance.Get()) return controller->GetCurrentLevelIndex();
    // The shop's own scene has no level controller: the level the player
    // goes back to, as the build index a level scene would report.
    const std::shared_ptr<LevelsInfo> info = LevelsInfo::GetLevelsInfo();
    if (!info) return 0;
    const std::vector<WorldScriptable::Scene> scenes = info->AllScenes();
    const int at = info->GetCurrentSceneIndex();
    if (at < 0 || at >= static_cast<int>(scenes.size()) || scenes[static_cast<size_t>(at)].IsNull()) return 0;
    // The place in the level list and the build index are different numberings, so the scene name
    // links them; a scene without a build index scores 0.
    const int buildIndex = Engine::Current().scenes().IndexOf(scenes[static_cast<size_t>(at)].sceneName);
    return buildIndex >= 0 ? buildIndex : 0;
}

// ---- ButtonShop ----

void ButtonShop::OnCreate() {
    // This resets the look to locked, so OnCreate has to run before Skin::Init marks the button as
    // owned.
    state = buttonStates::locked;
    UpdateSprite();
    Image* own = object().GetComponent<Image>();
    spritrenderer = own;
    defaultSprite = own ? own->sprite : nullptr;
}

void ButtonShop::SetScale(float s) { transform().SetLocalScale({s, s, s}); }

void ButtonShop::Lock() {
    state = buttonStates::locked;
    UpdateSprite();
}

void ButtonShop::NotSelect() {
    state = buttonStates::notSelected;
    UpdateSprite();
}

void ButtonShop::Select() {
    state = buttonStates::Selected;
    UpdateSprite();
}

// Sets the parts from state alone, so callers change state first. For notSelected the picture and
// inactiveFrame are on, activeFrame is off and the scale is 1.0.
void ButtonShop::UpdateSprite() {
    const bool selected = state == buttonStates::Selected;
    const bool owned = state != buttonStates::locked;
    if (SceneObject* o = image.Get()) o->SetActive(owned);
    if (SceneObject* o = activeFrame.Get()) o->SetActive(selected);
    if (SceneObject* o = inactiveFrame.Get()) o->SetActive(state == buttonStates::notSelected);
    SetScale(selected ? 1.1f : 1.0f);
}

void ButtonShop::AddOnClick(SkinManager* manager, int i, int page, std::shared_ptr<const Sprite> newSprite) {
    skinManager = manager;
    index = i;
    pageIndex = page;
    if (Image* icon = skinIcon.Get()) icon->sprite = std::move(newSprite);
    if (Button* button = object().GetComponent<Button>()) {
        // Clearing first keeps a second call from making one tap run OnClick twice.
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener(this, [this] { OnClick(); });
    }
}

void ButtonShop::OnClick() {
    // Locked skins and the equipped one ignore taps.
    if (state != buttonStates::notSelected) return;
    if (SkinManager* manager = skinManager.Get()) manager->ChooseSkin(pageIndex, index, true);
}

// Leaves state alone, so a flashing skin keeps its locked state until Unlock. The scale goes back
// to 1.0, which fits because the sweep covers skins that are not equipped.
void ButtonShop::SetRandomAnimSprite(bool b) {
    if (Image* own = spritrenderer.Get()) own->sprite = b ? randomSelection : defaultSprite;
    SetScale(b ? 1.1f : 1.0f);
}

void ButtonShop::PlayParticles() {
    if (ParticleSystem* p = unlockParticles.Get()) p->Play();
}

// ---- SkinManager::Skin ----

void SkinManager::Skin::Init(int i, int page) {
    isLock = true;
    pageIndex = page;
    index = i;
    Button* b = button.Get();
    buttonShop = b ? b->object().GetComponent<ButtonShop>() : nullptr;
    if (ButtonShop* look = buttonShop.Get()) look->AddOnClick(skinmanager.Get(), i, page, icon);
    // The key's presence decides, whatever value it holds. Unlock(false) brings isLock and the
    // look into line without equipping.
    if (KeyValueStore::HasKey(name)) Unlock(false);
}

void SkinManager::Skin::Unlock(bool select) {
    isLock = false;
    // NotSelect has to come before ChooseSkin, whose Select would otherwise be overwritten by the
    // plain owned look.
    if (ButtonShop* look = buttonShop.Get()) look->NotSelect();
    KeyValueStore::SetInt(name, 1);
    if (select)
        if (SkinManager* manager = skinmanager.Get()) manager->ChooseSkin(pageIndex, index, true);
}

// Records ownership and reports it but leaves the button as it is, so the winner is not given away
// during the sweep. Unlock sends no unlock event, so Init can call it for owned skins at each
// load.
void SkinManager::Skin::Save() {
    isLock = false;
    KeyValueStore::SetInt(name, 1);
    VuvavevAzi::DesignEvent("Shop:Skin:Unlock:" + name, SoftShopEventScore());
}

void SkinManager::Skin::DisableButton() {
    if (Button* b = button.Get()) b->interactable = false;
    // Owned skins drop to the plain look, so the equipped frame is gone during the sweep until
    // ReselectEquipped restores it.
    if (!isLock)
        if (ButtonShop* look = buttonShop.Get()) look->NotSelect();
}

void SkinManager::Skin::EnableButton() {
    if (Button* b = button.Get()) b->interactable = true;
}

// ---- SkinManager ----

void SkinManager::OnCreate() { skinmanager = this; }

void SkinManager::OnDestroyed() {
    if (skinmanager.Get() == this) skinmanager.Reset();
}

void SkinManager::InitSkins(std::vector<Page> pages) {
    if (SkinManager* manager = skinmanager.Get())
        manager->Init(std::move(pages));
    else
        Log::Error("SkinManager: no skin manager in the scene");
}

// The pointer leads into pageList and is good only until Init replaces the pages, so look the skin
// up again rather than keep it.
SkinManager::Skin* SkinManager::Find(int pageIndex, int index) {
    if (pageIndex < 0 || pageIndex >= static_cast<int>(pageList.size())) return nullptr;
    std::vector<Skin>& skins = pageList[static_cast<size_t>(pageIndex)].skins;
    if (index < 0 || index >= static_cast<int>(skins.size())) return nullptr;
    return &skins[static_cast<size_t>(index)];
}

void SkinManager::Init(std::vector<Page> pages) {
    for (const Weak<SceneObject>& page : instantiatepages)
        if (SceneObject* o = page.Get()) Destroy(o);
    instantiatepages.clear();
    SceneObject* templ = initPage.Get();
    if (templ) templ->SetActive(false);
    // The first skin of the first page is always owned.
    if (!pages.empty() && !pages.front().skins.empty()) KeyValueStore::SetInt(pages.front().skins.front().name, 1);
    // The move empties pages, so the first skin's key is written before it. That key also has to
    // exist before Skin::Init looks for it below.
    pageList = std::move(pages);

    for (int p = 0; p < static_cast<int>(pageList.size()); ++p) {
        Page& page = pageList[static_cast<size_t>(p)];
        SceneObject* pageObj = templ ? Clone(*templ, templ->transform().parent()) : nullptr;
        if (!pageObj) {
            Log::Error("SkinManager: no page template to build page \"" + page.pageName + "\" from");
            continue;
        }
        instantiatepages.emplace_back(pageObj);
        pageObj->SetActive(true);
        PageClass* parts = pageObj->GetComponent<PageClass>();
        SceneObject* buttonTempl = parts ? parts->initButton.Get() : nullptr;
        if (buttonTempl) buttonTempl->SetActive(false);
        if (Text* title = parts ? parts->pageTitleText.Get() : nullptr) title->text = "- " + page.pageName + " -";
        for (int i = 0; i < static_cast<int>(page.skins.size()); ++i) {
            Skin& skin = page.skins[static_cast<size_t>(i)];
            if (Button* old = skin.button.Get()) Destroy(&old->object());
            SceneObject* buttonObj = buttonTempl ? Clone(*buttonTempl, buttonTempl->transform().parent()) : nullptr;
            if (buttonObj) buttonObj->SetActive(true);
            skin.button = buttonObj ? buttonObj->GetComponent<Button>() : nullptr;
            skin.Init(i, p);
        }
    }

    int scin = KeyValueStore::GetInt(kScinKey, 0);
    int page = KeyValueStore::GetInt(kPageKey, 0);
    const int pageCount = static_cast<int>(pageList.size());
    // A stored skin 6 on a page of 4 becomes skin 0 of the same page; if that one is locked, the
    // last check falls back to page 0, skin 0.
    if (page >= 0 && page < pageCount && (scin < 0 || scin >= static_cast<int>(pageList[static_cast<size_t>(page)].skins.size()))) {
        scin = 0;
        KeyValueStore::SetInt(kScinKey, 0);
    }
    if (page < 0 || page >= pageCount) {
        page = 0;
        KeyValueStore::SetInt(kPageKey, 0);
    }
    // The skin index is shared with the level shop's index chooser, so it may
    // name a skin not owned here: the player then wears the first skin, which
    // is always owned, rather than one never unlocked.
    if (const Skin* stored = Find(page, scin); stored && stored->isLock) {
        page = 0;
        scin = 0;
    }
    ChooseSkin(page, scin, true);
    // Comes last, because the pager counts the page objects built above.
    if (PageShop* pager = PageShop::pageShop.Get()) pager->Init();
}

void SkinManager::ChooseSkin(int pageIndex, int index, bool save) {
    Skin* chosen = Find(pageIndex, index);
    if (!chosen) {
        Log::Warning("SkinManager: no skin " + std::to_string(index) + " on page " + std::to_string(pageIndex));
        return;
    }
    // Worked out before the activated fields change below. Going from page 0, skin 2 to page 1,
    // skin 2 takes the first branch, and to page 0, skin 3 the second; choosing the same skin
    // again gives null, as there is no other button to reset.
    Skin* previous = pageIndex != activatedPageIndex ? Find(activatedPageIndex, activatedScinIndex)
                     : index != activatedScinIndex   ? Find(pageIndex, activatedScinIndex)
                                                     : nullptr;
    if (previous)
        if (ButtonShop* look = previous->buttonShop.Get()) look->NotSelect();
    if (ButtonShop* look = chosen->buttonShop.Get()) look->Select();
    activatedScinIndex = index;
    activatedPageIndex = pageIndex;
    // Goes through the whole list, so a model left visible by the scene is hidden too.
    for (int p = 0; p < static_cast<int>(pageList.size()); ++p) {
        std::vector<Skin>& skins = pageList[static_cast<size_t>(p)].skins;
        for (int i = 0; i < static_cast<int>(skins.size()); ++i)
            if (SceneObject* model = skins[static_cast<size_t>(i)].renderer.Get())
                model->SetActive(p == pageIndex && i == index);
    }
    VuvavevAzi::DesignEvent("Shop:Skin:Equip:" + chosen->name, SoftShopEventScore());
    if (save) {
        KeyValueStore::SetInt(kPageKey, pageIndex);
        KeyValueStore::SetInt(kScinKey, index);
    }
}

void SkinManager::ReselectEquipped() {
    // The isLock test keeps a locked skin from getting the equipped frame.
    if (Skin* equipped = Find(activatedPageIndex, activatedScinIndex); equipped && !equipped->isLock)
        if (ButtonShop* look = equipped->buttonShop.Get()) look->Select();
}

}  // namespace rf
