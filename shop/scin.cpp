/*
 * Switches a dressable part between its models and paints the shown one in its own colours or as a
 * silhouette. A model's pieces may be made late: Dress runs the stored maker, then Init records
 * each renderer's look, and Open paints from that record. Scin drives these steps by shop item or
 * at random, while ScinManager picks plain objects by a stored index.
 */
#include "shop/scin.h"

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/store/key_value_store.h"
#include "platform/render/effects.h"
#include "shop/shop_panel.h"

namespace rf {

void ScinElement::Init() {
    // While `dress` is set there is nothing to record yet, and `inited` stays false so that Dress
    // can record later. A second recording would add duplicates and could take the silhouette for
    // the model's own look.
    if (inited || dress) return;
    for (MeshRenderer* r : object().GetComponentsInChildren<MeshRenderer>(true))
        renderersDict.push_back({r, r->color, r->silhouette});
    inited = true;
}

void ScinElement::Dress() {
    if (!dress) return;
    const std::function<void(SceneObject&)> make = std::move(dress);
    // Cleared before Init runs below, since Init refuses to record while a maker is set; it also
    // keeps the pieces from being made twice.
    dress = nullptr;
    Engine& engine = Engine::Current();
    engine.BeginBuild();
    make(object());
    if (dressLayer >= 0) {
        for (MeshRenderer* r : object().GetComponentsInChildren<MeshRenderer>(true)) r->object().SetLayer(dressLayer);
        for (MeshFilter* f : object().GetComponentsInChildren<MeshFilter>(true)) f->object().SetLayer(dressLayer);
    }
    engine.EndBuild();
    Init();
}

void ScinElement::Open(bool isOpened) {
    const ShopPanel* shop = ShopPanel::instance.Get();
    const glm::vec4 black = shop ? shop->blackMaterial : glm::vec4(0, 0, 0, 1);
    for (const RecordedLook& look : renderersDict) {
        MeshRenderer* r = look.renderer.Get();
        if (!r) continue;
        if (isOpened) {
            r->color = look.color;
            r->silhouette = look.silhouette;
        } else {
            r->color = black;
            r->silhouette = true;
        }
    }
}

void ScinElement::CopyFrom(const SceneComponent& original) {
    // A copy records its own renderers when its switch is enabled.
    item = static_cast<const ScinElement&>(original).item;
}

void Scin::SetScin(const ShopItemScriptable* scin, bool isOpened) {
    if (!scin) return;
    for (const Weak<ScinElement>& w : scins) {
        ScinElement* element = w.Get();
        if (!element) continue;
        // Items are the same when their asset names are.
        const bool match = element->item && element->item->name == scin->name;
        // Dressing comes before Open, which paints only the renderers already recorded.
        if (match) element->Dress();
        element->object().SetActive(match);
        if (match) element->Open(isOpened);
    }
    onSkinChange.Invoke();
}

void Scin::SetRandomScin() {
    // Open is not called on this path, so the chosen model appears in whatever look it already
    // has.
    const int r = scins.empty() ? -1 : Random::Range(0, static_cast<int>(scins.size()));
    for (size_t i = 0; i < scins.size(); ++i)
        if (ScinElement* element = scins[i].Get()) {
            if (static_cast<int>(i) == r) element->Dress();
            element->object().SetActive(static_cast<int>(i) == r);
        }
    onSkinChange.Invoke();
}

void Scin::OnEnable() {
    for (const Weak<ScinElement>& w : scins)
        if (ScinElement* element = w.Get()) element->Init();
}

void Scin::CopyFrom(const SceneComponent& original) {
    // The element list is wired by the part's own prefab.
    scinType = static_cast<const Scin&>(original).scinType;
}

void ScinManager::OnFirstFrame() {
    activatedScinIndex = KeyValueStore::GetInt(kActivatedScinIndexKey, 0);
    // With three skins a stored 2 is kept, while a stored 3 falls back to 0.
    if (activatedScinIndex >= static_cast<int>(scins.size())) {
        activatedScinIndex = 0;
        KeyValueStore::SetInt(kActivatedScinIndexKey, 0);
    }
    ChooseSkin(activatedScinIndex, true);
}

void ScinManager::ChooseSkin(int index, bool save) {
    activatedScinIndex = index;
    for (size_t i = 0; i < scins.size(); ++i)
        if (SceneObject* model = scins[i].renderer.Get()) model->SetActive(static_cast<int>(i) == index);
    if (save) KeyValueStore::SetInt(kActivatedScinIndexKey, index);
}

}  // namespace rf
