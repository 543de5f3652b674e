#include "scenes/publisher_objects.h"

#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/ui/widgets.h"
#include "scenes/hud_parts.h"
#include "sdk/vuvavev_azi.h"

namespace rf {
namespace {

// A screen-space canvas of the facade, above the game's own canvases.
SceneObject* FacadeCanvas(Transform* parent, const char* name, int order) {
    SceneObject* o = CreateObject(name, parent);
    o->AddComponent<Canvas>()->sortingOrder = order;
    o->AddComponent<CanvasScaler>()->matchWidthOrHeight = 0.5f;
    return o;
}

// A hidden placeholder panel with a close control bound to `close`.
SceneObject* Placeholder(Transform* parent, const char* name, const char* title, VuvavevAzi* facade,
                         void (VuvavevAzi::*close)()) {
    SceneObject* o = FacadeCanvas(parent, name, 800);
    SceneObject* panel = Panel(&o->transform(), "Panel", {0.5f, 0.5f}, {0, 0}, {900, 700}, kPanelColor);
    SceneObject* text = CreateObject("Title", &panel->transform());
    RectOf(text).Stretch(40, 300, 40, 60);
    Label(&text->transform(), "Text", title, 72, kInk);
    Button* button = MakeButton(&panel->transform(), "Close", "check", "Close", {0.5f, 0}, {0, 160},
                                {0.3f, 0.6f, 0.95f, 1});
    button->onClick.AddListener(facade, [facade, close] { (facade->*close)(); });
    o->SetActive(false);
    return o;
}

}  // namespace

VuvavevAzi* BuildPublisherFacade() {
    Engine::Current().BeginBuild();
    SceneObject* root = CreateObject("VuvavevAzi");
    Transform* t = &root->transform();
    FacadeCanvas(t, "Overlay", 990);
    auto* facade = root->AddComponent<VuvavevAzi>();
    facade->interstitial = Placeholder(t, "Interstitial", "Advert", facade, &VuvavevAzi::PlaceholderInterstitialClosed);
    facade->rewarded = Placeholder(t, "Rewarded", "Video", facade, &VuvavevAzi::PlaceholderRewardedClosed);
    SceneObject* banner = CreateObject("Banner", t);
    banner->SetActive(false);
    facade->banner = banner;

    SceneObject* loading = FacadeCanvas(t, "LoadAdScreen", 850);
    SceneObject* dim = CreateObject("Dim", &loading->transform());
    RectOf(dim).Stretch();
    dim->AddComponent<Image>()->color = {0.05f, 0.05f, 0.1f, 0.7f};  // takes every press while up
    SceneObject* label = CreateObject("Label", &loading->transform());
    RectOf(label).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 160});
    Outline(Label(&label->transform(), "Text", "Loading ad\u2026", 80, {1, 1, 1, 1}));
    loading->SetActive(false);
    facade->loadAdScreen = loading;
    Engine::Current().EndBuild();
    return facade;
}

}  // namespace rf
