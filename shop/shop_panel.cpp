/*
 * Runs the in-level shop by passing the item an entry activates to every skin switch registered
 * for that page, and by keeping each page's equipped name and opened flags in the key-value store.
 * An activated entry goes first to its page, which records the equipped name and raises the page's
 * event, then to the shop, which sets up the buy button. Until `built_` is set, loading, saving
 * and dressing work from the store and `current` alone; afterwards they go through the entries.
 * Switches must be registered before a page loads or is reset, because both raise the page's
 * event, and the preview copies must exist before that so their switches are registered too.
 */
#include "shop/shop_panel.h"

#include "game/game_controller.h"
#include "game/horse.h"
#include "game/player_controller.h"
#include "platform/animator/animator.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/puppet/ragdoll_puppet.h"
#include "platform/render/camera.h"
#include "platform/render/effects.h"
#include "platform/render/render_texture.h"
#include "platform/ui/canvas.h"
#include "platform/core/log.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "sdk/vuvavev_azi.h"
#include "shop/scin.h"

#include <algorithm>
#include <glm/gtc/quaternion.hpp>

namespace rf {

// ---- one page -------------------------------------------------------------------

void ShopPanel::ItemType::Load(const std::string& prefName, ShopItem* itemPrefab,
                               const std::vector<ShopItemRef>& allItems,
                               std::function<void(ShopItem&)> shopOnActivateAction,
                               std::function<void(ShopItem&)> adsButtonAction) {
    // Without an items panel the page keeps its old `items` and `current`, and nothing is read
    // from the store.
    ItemsPanel* panel = itemsPanel.Get();
    if (!panel) return;
    panel->Clear();
    std::vector<ShopItemRef> mine;
    for (const ShopItemRef& asset : allItems)
        if (asset && asset->scinType == scinType) mine.push_back(asset);
    items = panel->CreateItems(itemPrefab, mine);

    // A stored name wins. Otherwise the first default entry in display order is taken: with
    // entries A, B (default) and C (default) and nothing stored, `current` becomes B. With no
    // default entry it stays empty.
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
        // Reads the opened flag only now, after the preview above. That preview could not change
        // `current`, since it activates the very entry that `current` names.
        entry->Load(prefName);
        // The order matters: the page's action runs first, so the switches are dressed and
        // `current` is settled before the shop's action looks at the buy button.
        entry->onActivateAction = {[this](ShopItem& e) { OnActivate(e); }, shopOnActivateAction};
        if (Button* ads = entry->adsButton.Get()) {
            // Cleared first so that one click asks for one ad. The listener holds the entry weakly
            // and does nothing once the entry is gone.
            ads->onClick.RemoveAllListeners();
            ads->onClick.AddListener(entry, [adsButtonAction, w] {
                if (ShopItem* e = w.Get()) adsButtonAction(*e);
            });
        }
    }
}

// An empty `current` means nothing is equipped and is passed over silently. A name that no entry
// carries, such as an item since removed from the content, only logs a warning and leaves the
// switches as they were.
void ShopPanel::ItemType::ActivateCurrent() {
    if (current.empty()) return;
    if (ShopItem* entry = GetCurrentShopItem())
        OnActivate(*entry);
    else
        Log::Warning("shop page \"" + scinType + "\": the equipped item \"" + current + "\" is not on the page");
}

// Matches by asset name and returns null if no live entry has it, so callers must check the
// result.
ShopItem* ShopPanel::ItemType::GetCurrentShopItem() const {
    for (const Weak<ShopItem>& w : items) {
        ShopItem* entry = w.Get();
        if (entry && entry->item && entry->item->name == current) return entry;
    }
    return nullptr;
}

// Leaves one entry marked active and the others not. This runs inside an entry's own activation,
// so Activate(true) must not raise onActivateAction: that would lead back to OnActivate and here
// without end.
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

// The entries write their opened flags, then the page writes its equipped name under the bare key.
// An empty name is stored as well, and the next load reads it as nothing stored and looks for a
// default again.
void ShopPanel::ItemType::Save(const std::string& prefName) const {
    for (const Weak<ShopItem>& w : items)
        if (const ShopItem* entry = w.Get()) entry->Save(prefName);
    KeyValueStore::SetString(prefName, current);
}

void ShopPanel::ItemType::OnActivate(ShopItem& activateditem) {
    // An entry that is not opened is previewed but does not become equipped.
    if (activateditem.isOpened && activateditem.item) current = activateditem.item->name;
    UpdateItems(activateditem);
    // The opened flag travels with the item so that a switch can tell a preview from an equipped
    // item. An entry without an asset passes null.
    onActivate.Invoke(activateditem.item.get(), activateditem.isOpened);
}

// ---- the shop -------------------------------------------------------------------

void ShopPanel::OnCreate() {
    // Registered at creation, ahead of the first frame's work. OnDestroyed takes both references
    // back.
    instance = this;
    LevelShop::current = this;
    for (size_t i = 0; i < merch.size(); ++i)
        if (ItemsPanel* panel = merch[i].itemsPanel.Get()) {
            // Only the starting page's panel is left showing, but the scroll to the top is started
            // for each panel, hidden ones included.
            panel->object().SetActive(static_cast<int>(i) == ScinsPageIndex);
            StartTask(ForceScrollScrollRectUp(panel->scrollRect));
        }
}

namespace {

// A copy that is only looked at: nothing of it joins the physics world, so
// it neither touches nor moves anything of the level.
void MakeLookOnly(SceneObject& copy) {
    // The copy is already inactive when this runs, so the searches pass true to take in inactive
    // children.
    for (Collider* c : copy.GetComponentsInChildren<Collider>(true)) c->SetEnabled(false);
    for (Rigidbody* rb : copy.GetComponentsInChildren<Rigidbody>(true)) rb->SetEnabled(false);
}

// A hidden copy of `original` for the preview, named `name`, that only looks.
SceneObject* HiddenLookOnlyCopy(const SceneObject& original, const char* name) {
    // Null when cloning fails; both callers then skip that copy and the preview goes without it.
    SceneObject* copy = Clone(original);
    if (!copy) return nullptr;
    copy->SetActive(false);
    copy->SetName(name);
    MakeLookOnly(*copy);
    return copy;
}

// Puts the drawn parts under `root` on `layer`. If `out` is given, the renderers found are
// appended to it as weak references; it is not cleared first.
void SetLayerOfRenderers(SceneObject& root, int layer, std::vector<Weak<MeshRenderer>>* out) {
    // Models not dressed yet take the layer when they are.
    for (ScinElement* e : root.GetComponentsInChildren<ScinElement>(true)) e->dressLayer = layer;
    for (MeshRenderer* r : root.GetComponentsInChildren<MeshRenderer>(true)) {
        r->object().SetLayer(layer);
        if (out) out->emplace_back(r);
    }
    // Shapes a skinned renderer draws for its model take the layer too.
    for (MeshFilter* f : root.GetComponentsInChildren<MeshFilter>(true)) f->object().SetLayer(layer);
}

}  // namespace

// Called when the preview is set up and again each time the shop opens, since the image may have
// another size by then. The shop owns the texture; the image and the camera are only pointed at
// it.
void ShopPanel::SizePreview() {
    // The preview draws at the image's size on screen.
    RawImage* image = rawImage.Get();
    if (!image) return;
    Canvas::ForceUpdateCanvases();
    float pixelsPerUnit = 1;
    // The walk goes on to the root, so the outermost canvas decides the scale. An image of 300 by
    // 200 units under a scale of 1.5 gives a texture of 450 by 300 pixels.
    for (Transform* t = &image->transform(); t; t = t->parent())
        if (const Canvas* canvas = t->object().GetComponent<Canvas>()) pixelsPerUnit = canvas->scaleFactor;
    const glm::vec2 size = RectOf(image->object()).rect().size * pixelsPerUnit;
    // Fractions are cut off, and a collapsed image still gets one pixel, so the texture never has
    // a zero or negative side.
    const int w = std::max(1, static_cast<int>(size.x));
    const int h = std::max(1, static_cast<int>(size.y));
    // An unchanged size keeps the present texture, which makes repeated calls cheap.
    if (previewTexture_ && previewTexture_->width == w && previewTexture_->height == h) return;
    // Assigning here frees the former texture, so the image and the camera must be moved to the
    // new one straight away.
    previewTexture_ = std::make_unique<RenderTexture>(w, h);
    image->texture = previewTexture_.get();
    if (Camera* cam = shopCamera.Get()) cam->targetTexture = previewTexture_.get();
}

void ShopPanel::SetUpPreview() {
    Engine& engine = Engine::Current();
    // The copies are made hidden inside one build, so none of their parts
    // is ever created in the world before the shop opens.
    if (PlayerController* rider = PlayerController::instance.Get()) {
        engine.BeginBuild();
        if (SceneObject* copy = HiddenLookOnlyCopy(rider->object(), "shopGuy")) {
            if (auto* guy = copy->GetComponent<PlayerController>()) {
                shopGuy = guy;
                if (Animator* a = guy->anim.Get()) {
                    if (shopGuyAnimator) a->SetRuntimeAnimatorController(shopGuyAnimator);
                    // Without root motion the animation plays on the spot and does not carry the
                    // copy away from the camera.
                    a->applyRootMotion = false;
                }
                // The component is switched off but still used as a handle: the camera and the
                // switch search reach the copy's animator, puppet and transform through it.
                guy->SetEnabled(false);
                // Done before the layer pass below, so that a hat added here is moved to the
                // shop's layer along with the body.
                HatOn::PutHatOnImmediate(*guy);
            }
            SetLayerOfRenderers(*copy, shopGuyLayer, &shopGuyRenderers);
        }
        engine.EndBuild();
        // Read again through the weak reference once the build is closed. Kinematic bodies are not
        // pushed by forces, and UpdateCamera takes the head's position from one of them.
        if (PlayerController* guy = shopGuy.Get())
            if (RagdollPuppet* p = guy->puppet.Get()) p->SetMode(RagdollPuppet::Mode::Kinematic);
    }
    if (HorseScript* horse = HorseScript::instance.Get()) {
        engine.BeginBuild();
        if (SceneObject* copy = HiddenLookOnlyCopy(horse->object(), "shopHorse")) {
            if (auto* h = copy->GetComponent<HorseScript>()) {
                shopHorse = h;
                if (Animator* a = h->anim.Get()) a->applyRootMotion = false;
                h->SetEnabled(false);
            }
            SetLayerOfRenderers(*copy, shopGuyLayer, nullptr);
        }
        engine.EndBuild();
    }

    SizePreview();

    // The listeners keep weak references, so a copy that was never made or has been destroyed is
    // simply skipped. The copies stay hidden until onActivate is raised.
    Weak<PlayerController> guy = shopGuy;
    Weak<HorseScript> horseCopy = shopHorse;
    auto show = [](SceneObject* o, bool on) {
        if (o) o->SetActive(on);
    };
    onActivate.AddListener(this, [guy, show] { show(guy ? &guy->object() : nullptr, true); });
    onDisactivate.AddListener(this, [guy, show] { show(guy ? &guy->object() : nullptr, false); });
    onActivate.AddListener(this, [horseCopy, show] { show(horseCopy ? &horseCopy->object() : nullptr, true); });
    onDisactivate.AddListener(this, [horseCopy, show] { show(horseCopy ? &horseCopy->object() : nullptr, false); });
}

void ShopPanel::OnDestroyed() {
    // Each reference is cleared only while it still points here, so a newer shop that has already
    // registered itself is not wiped.
    if (instance == this) instance = nullptr;
    if (LevelShop::current == this) LevelShop::current = nullptr;
}

void ShopPanel::OnFirstFrame() {
    if (buildOnOpen) {
        // The level's switches are dressed from the store; the entries and
        // the copies wait for the shop to open.
        UpdateEvents();
        // `built_` is still false, so this only finds each page's equipped name. UpdateEvents has
        // to come before ResetMerch, which dresses the level by raising the page events.
        Load();
        if (GameController* controller = GameController::instance.Get())
            controller->onNextScene.AddListener(this, [this] { Save(); });
        onActivate.AddListener(this, [this] { UpdateButtons(); });
        ResetMerch();
        return;
    }
    // Set before Load, which would otherwise take the store-only branch and make no entries.
    built_ = true;
    onBuild.Invoke();
    SetUpPreview();
    UpdateEvents();
    // A starting position is needed because UpdateCamera works out the facing from where the
    // camera stands before it moves. SelectPage then snaps it to the page's framing.
    if (Camera* cam = shopCamera.Get())
        if (PlayerController* guy = shopGuy.Get())
            if (Rigidbody* base = guy->baseRigidbody.Get()) cam->transform().SetPosition(base->transform().position() + cameraOffsetScin);
    Load();
    if (GameController* controller = GameController::instance.Get())
        controller->onNextScene.AddListener(this, [this] { Save(); });
    onActivate.AddListener(this, [this] { UpdateButtons(); });
    if (!merch.empty()) SelectPage(0);
    ResetMerch();
}

// Does the part of OnFirstFrame that `buildOnOpen` puts off, and does nothing on later calls. The
// save and tab listeners are not added here because OnFirstFrame adds them in both modes.
void ShopPanel::Build() {
    if (built_) return;
    built_ = true;
    onBuild.Invoke();
    SetUpPreview();
    UpdateEvents();
    if (Camera* cam = shopCamera.Get())
        if (PlayerController* guy = shopGuy.Get())
            if (Rigidbody* base = guy->baseRigidbody.Get()) cam->transform().SetPosition(base->transform().position() + cameraOffsetScin);
    Load();
    if (!merch.empty()) SelectPage(0);
    ResetMerch();
}

// Searches by page type as well as name, so an item of the same name on another page is not
// returned. Null when there is no match.
ShopItemRef ShopPanel::PageItem(const ItemType& page, const std::string& name) const {
    for (const ShopItemRef& asset : ShopItemScriptable::LoadAll(resourcesPath))
        if (asset && asset->scinType == page.scinType && asset->name == name) return asset;
    return nullptr;
}

bool ShopPanel::StoredOpened(const std::string& prefName, const ShopItemScriptable& item) const {
    // A default item counts as opened even with nothing stored: the flag reads 0, but `isDefault`
    // makes the result true.
    return KeyValueStore::GetInt(ShopItem::OpenedKey(prefName, item.name), 0) == 1 || item.isDefault;
}

void ShopPanel::OnFrame() {
    if (!active || !shopCamera) return;
    UpdateCamera(cameraLerpSpeed);
    UpdateButtons();
}

// Turns the camera and the model shown, then moves the camera towards the framing of the current
// page. A positive `smoothness` glides there over several frames; zero or less jumps at once. A
// missing copy or page leaves everything where it was.
void ShopPanel::UpdateCamera(float smoothness) {
    Camera* cam = shopCamera.Get();
    if (!cam || ScinsPageIndex < 0 || ScinsPageIndex >= static_cast<int>(merch.size())) return;
    Transform& camT = cam->transform();
    const glm::vec3 c = camT.position();
    glm::vec3 target = c;
    const CameraLook look = merch[static_cast<size_t>(ScinsPageIndex)].cameraLook;
    const glm::vec3 up(0, 1, 0);
    if (look == CameraLook::Body || look == CameraLook::Head) {
        PlayerController* guy = shopGuy.Get();
        if (!guy) return;
        glm::vec3 anchor = guy->transform().position();
        // The puppet's last muscle is taken as the head, so the order of muscles matters. Without
        // muscles the anchor stays at the copy's root.
        if (look == CameraLook::Head)
            if (RagdollPuppet* p = guy->puppet.Get(); p && !p->muscles.empty())
                if (Rigidbody* head = p->muscles.back().rigidbody.Get()) anchor = head->transform().position();
        target = anchor + (look == CameraLook::Body ? cameraOffsetScin : cameraOffsetHat);
        Animator* a = guy->anim.Get();
        Transform& body = a ? a->transform() : guy->transform();
        const glm::vec3 at = body.position();
        // The camera's height is swapped for the body's, so the body turns about the vertical axis
        // only and does not lean. A camera at (0, 2, 4) and a body at the origin give (0, 0, 4),
        // normalized to (0, 0, 1): the body faces the camera and the camera looks back along -z.
        glm::vec3 d = glm::vec3(c.x, at.y, c.z) - at;
        // With the camera straight above or below the body there is no direction to normalize, so
        // both keep their last rotation.
        if (glm::length(d) > 1e-4f) {
            d = glm::normalize(d);
            body.SetRotation(glm::quatLookAtLH(d, up));
            // The pitch is multiplied on the right, so it tilts about the camera's own x axis
            // whichever way the camera faces.
            camT.SetRotation(glm::quatLookAtLH(-d, up) * glm::angleAxis(glm::radians(cameraRotateAngle), glm::vec3(1, 0, 0)));
        }
    } else if (look == CameraLook::Horse) {
        HorseScript* horse = shopHorse.Get();
        if (!horse) return;
        const glm::vec3 h = horse->transform().position();
        // The framing comes from the asset of the element the horse copy wears, so each horse can
        // have its own. The fixed offsets below serve when there is no preset, element or asset.
        HorsePreset* preset = horse->GetHorsePreset();
        const auto* element = preset ? dynamic_cast<const ScinElement*>(preset->GetScinElement()) : nullptr;
        const ShopItemScriptable* a = element ? element->item.get() : nullptr;
        const glm::vec3 offset = a ? a->cameraOffset : glm::vec3(0, 2, -5);
        const glm::vec3 lookOffset = a ? a->cameraLookOffset : glm::vec3(0, 1, 0);
        target = h + offset;
        // Aimed from where the camera is now, not from the target, so the horse stays in view
        // during a glide. With the horse at the origin, the camera at (0, 2, -5) and the default
        // look offset, this is (0, -1, 5).
        const glm::vec3 toLook = h + lookOffset - c;
        if (glm::length(toLook) > 1e-4f) camT.SetRotation(glm::quatLookAtLH(glm::normalize(toLook), up));
        Animator* anim = horse->anim.Get();
        Transform& body = anim ? anim->transform() : horse->transform();
        // Set outright, not added to the present rotation, so running it every frame does not spin
        // the horse.
        body.SetRotation(glm::angleAxis(glm::radians(a ? a->rotation : 0.0f), up));
    }
    // Each frame covers a share of the remaining distance: 0.02 s at a speed of 5 gives a tenth.
    // The cap at 1 keeps a long frame from overshooting, as 0.5 s would otherwise give 2.5.
    if (smoothness > 0)
        camT.SetPosition(glm::mix(c, target, std::min(1.0f, Time::deltaTime() * smoothness)));
    else
        camT.SetPosition(target);
}

FrameTask ShopPanel::ForceScrollScrollRectUp(Weak<ScrollView> scrollRect) {
    // The view may be destroyed during this wait, which is why the task holds a weak reference and
    // looks it up afterwards.
    co_await EndOfFrame{};
    // The layout is brought up to date first, since the scroll position is a fraction of the
    // content's height. The second update applies the new position.
    Canvas::ForceUpdateCanvases();
    if (ScrollView* view = scrollRect.Get()) view->SetVerticalNormalizedPosition(1);
    Canvas::ForceUpdateCanvases();
}

FrameTask ShopPanel::ForceScrollScrollRectDown(Weak<ScrollView> scrollRect) {
    co_await EndOfFrame{};
    Canvas::ForceUpdateCanvases();
    // 0 is the bottom of the content and 1 the top.
    if (ScrollView* view = scrollRect.Get()) view->SetVerticalNormalizedPosition(0);
    Canvas::ForceUpdateCanvases();
}

void ShopPanel::OnFocusChanged(bool hasFocus) {
    // Saved as soon as focus goes, because a system may end a background app without a quit
    // callback.
    if (!hasFocus) Save();
}

void ShopPanel::OnQuit() { Save(); }

void ShopPanel::UpdateEvents() {
    // Starting from empty lists keeps a second call from registering a switch twice. Nothing is
    // dressed here; that waits for the next page event.
    for (ItemType& page : merch) page.onActivate.RemoveAllListeners();
    std::vector<Scin*> switches = Engine::Current().FindObjectsOfType<Scin>();
    // The copies are hidden now: every switch on them (the shop guy's own,
    // and its hat's) is added by hand.
    if (PlayerController* guy = shopGuy.Get())
        for (Scin* s : guy->object().GetComponentsInChildren<Scin>(true)) switches.push_back(s);
    if (HorseScript* horse = shopHorse.Get())
        for (Scin* s : horse->object().GetComponentsInChildren<Scin>(true)) switches.push_back(s);
    for (Scin* s : switches) {
        // A switch that is disabled, or on its way out with a replaced rider, is not dressed.
        if (!s->enabled() || s->IsDestroyRequested()) continue;
        for (ItemType& page : merch) {
            if (page.scinType != s->scinType) continue;
            Weak<Scin> target(s);
            // Every switch of the page's type listens, so the level's rider and the shop's copy
            // change together. One page can dress many switches.
            page.onActivate.AddListener(s, [target](const ShopItemScriptable* item, bool opened) {
                if (Scin* t = target.Get()) t->SetScin(item, opened);
            });
        }
    }
}

void ShopPanel::Load() {
    if (!built_) {
        // Each page's equipped item as its entries would find it: the stored
        // one, else the first default item in the page's order.
        for (size_t i = 0; i < merch.size(); ++i) {
            ItemType& page = merch[i];
            std::vector<ShopItemRef> mine;
            for (const ShopItemRef& asset : ShopItemScriptable::LoadAll(resourcesPath))
                if (asset && asset->scinType == page.scinType) mine.push_back(asset);
            page.current = KeyValueStore::GetString(PageKey(static_cast<int>(i)), "");
            if (page.current.empty()) {
                // Default items come first, then lower rarity, then lower cost; full ties keep the
                // asset order. Defaults of rarity 2 and 1 beside a cheaper non-default item sort
                // as rarity 1, rarity 2, then the other.
                std::stable_sort(mine.begin(), mine.end(), [](const ShopItemRef& a, const ShopItemRef& b) {
                    if (a->isDefault != b->isDefault) return a->isDefault;
                    if (a->rarity != b->rarity) return a->rarity < b->rarity;
                    return a->cost < b->cost;
                });
                // If the front item is not a default, the page has none, and `current` stays
                // empty.
                if (!mine.empty() && mine.front()->isDefault) page.current = mine.front()->name;
            }
            if (!page.current.empty() && !PageItem(page, page.current))
                Log::Warning("shop page \"" + page.scinType + "\": the equipped item \"" + page.current +
                             "\" is not on the page");
        }
        return;
    }
    for (size_t i = 0; i < merch.size(); ++i) {
        // The key comes from the page's place in `merch`, so reordering the pages would make them
        // read each other's saved data.
        const std::string prefName = PageKey(static_cast<int>(i));
        std::vector<ShopItemRef> allItems = ShopItemScriptable::LoadAll(resourcesPath);
        merch[i].Load(
            prefName, itemPrefab.Get(), allItems, [this](ShopItem& item) { ShopItemActivated(item); },
            [this](ShopItem& item) { BuyItemForAds(item); });
        if (ShopPageButton* tab = merch[i].shopPageButton.Get())
            if (Button* b = tab->button.Get()) {
                // Load can run again on the same tabs, so the old listener goes first and a click
                // selects the page once.
                b->onClick.RemoveAllListeners();
                const int page = static_cast<int>(i);
                b->onClick.AddListener(this, [this, page] { SelectPage(page); });
            }
    }
}

void ShopPanel::Save() {
    if (!built_) {
        // What the entries would save: every item's opened flag as loaded,
        // and the equipped item.
        for (size_t i = 0; i < merch.size(); ++i) {
            const std::string prefName = PageKey(static_cast<int>(i));
            for (const ShopItemRef& asset : ShopItemScriptable::LoadAll(resourcesPath))
                if (asset && asset->scinType == merch[i].scinType)
                    KeyValueStore::SetInt(ShopItem::OpenedKey(prefName, asset->name), StoredOpened(prefName, *asset) ? 1 : 0);
            KeyValueStore::SetString(prefName, merch[i].current);
        }
        return;
    }
    for (size_t i = 0; i < merch.size(); ++i) merch[i].Save(PageKey(static_cast<int>(i)));
}

void ShopPanel::ResetMerch() {
    if (!built_) {
        // Every switch of a page's type wears its equipped item.
        for (size_t i = 0; i < merch.size(); ++i) {
            ItemType& page = merch[i];
            // There are no entries to activate yet, so the page's event is raised directly with
            // the values an entry would pass.
            if (const ShopItemRef item = PageItem(page, page.current))
                page.onActivate.Invoke(item.get(), StoredOpened(PageKey(static_cast<int>(i)), *item));
            else
                Log::Warning("shop page " + std::to_string(i) + " (\"" + page.scinType +
                             "\") has no equipped item to put on");
        }
        return;
    }
    // Goes through the entries, so an item being previewed gives way to the equipped one on each
    // page that has one.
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
    // Set before UpdateCamera below, which picks the framing by this index.
    ScinsPageIndex = index;
    for (size_t i = 0; i < merch.size(); ++i)
        if (ItemsPanel* panel = merch[i].itemsPanel.Get())
            panel->object().SetActive(static_cast<int>(i) == index);
    // Returns the page to its equipped item, dropping a preview left there earlier.
    if (ShopItem* entry = merch[static_cast<size_t>(index)].GetCurrentShopItem()) entry->Activate(false);
    UpdateCamera(-1);
    UpdateButtons();
}

void ShopPanel::UpdateButtons() {
    for (ItemType& page : merch) {
        ShopPageButton* tab = page.shopPageButton.Get();
        if (!tab) continue;
        const ItemsPanel* panel = page.itemsPanel.Get();
        // The tabs follow the panels' own active state and not the page index. Later siblings are
        // drawn over earlier ones, so the open page's tab ends on top.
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
    // Must run before the rider and horse are hidden: the copies are cloned from them, and the
    // switch search in UpdateEvents is made while their objects are still active.
    Build();
    active = true;
    if (PlayerController* rider = PlayerController::instance.Get()) rider->object().SetActive(false);
    if (HorseScript* horse = HorseScript::instance.Get()) horse->object().SetActive(false);
    // Snaps the camera into place before onActivate shows the copies, so the shop does not open on
    // a glide.
    UpdateCamera(-1);
    onActivate.Invoke();
    // The image has its size on screen once the shop screen shows.
    SizePreview();
}

void ShopPanel::Disactivate() {
    active = false;
    // Puts the equipped items back after any silhouette preview (none
    // before the entries are made).
    if (built_)
        for (ItemType& page : merch) page.ActivateCurrent();
    // The rider and horse return only after their switches have been dressed again above, and the
    // copies are hidden last.
    if (PlayerController* rider = PlayerController::instance.Get()) rider->object().SetActive(true);
    if (HorseScript* horse = HorseScript::instance.Get()) horse->object().SetActive(true);
    onDisactivate.Invoke();
}

// Runs after the page has handled the same activation. An opened item needs no buy button; one not
// opened shows its price.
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
    // Worked out anew at each activation: with 120 coins, an item costing 150 shows its price but
    // the button cannot be pressed. Without a game controller it cannot be pressed either.
    buy->interactable = controller && controller->coins >= cost;
    if (Text* label = buyButtonCostText.Get()) label->text = std::to_string(cost);
    // The button is shared by all entries, so the listener of the entry looked at before must go;
    // otherwise one press would buy both.
    buy->onClick.RemoveAllListeners();
    Weak<ShopItem> entry(&item);
    buy->onClick.AddListener(this, [this, entry, cost] {
        if (GameController* c = GameController::instance.Get()) c->AddCoins(-cost, true);
        if (ShopItem* e = entry.Get()) BuyItem(*e);
    });
}

// Opening comes first because OnActivate equips only an opened entry. Saving comes last so that
// both the new flag and the new equipped name reach the store. Payment is the caller's business.
void ShopPanel::BuyItem(ShopItem& item) {
    item.Open();
    item.PlayEffect();
    if (Button* buy = buyButton.Get()) buy->object().SetActive(false);
    item.Activate(false);
    Save();
}

void ShopPanel::BuyItemForAds(ShopItem& item) {
    // Kept in a weak field because the reward arrives later through a callback that carries only
    // the shop.
    ite = &item;
    // The reward may come after the shop is gone (a scene change during the ad).
    Weak<ShopPanel> self(this);
    VuvavevAzi::ShowRewarded([self] {
        if (ShopPanel* shop = self.Get()) shop->BuyIte2();
    });
}

void ShopPanel::BuyIte2() {
    // No coins are taken on this path. If the entry was destroyed while the ad ran, nothing is
    // opened.
    if (ShopItem* entry = ite.Get()) BuyItem(*entry);
}

}  // namespace rf
