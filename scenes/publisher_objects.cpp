/*
 * Builds one object tree for the publisher side of the game: two placeholder advert panels, a
 * loading screen, a banner object and the developer overlay. The facade component on the root
 * receives pointers to the advert parts, and the Close buttons call back into it through member
 * function pointers, so it has to exist before the placeholders. The overlay's buttons drive their
 * own debug component in the same way. Sorting orders decide what covers what: placeholders at
 * 800, the loading screen at 850, the overlay at 990.
 */
#include "scenes/publisher_objects.h"

#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/ui/widgets.h"
#include "scenes/hud_parts.h"
#include "game/remote_tuning.h"
#include "sdk/dudadur_cohort.h"
#include "sdk/dudadur_debug.h"
#include "sdk/vuvavev_azi.h"

namespace rf {
namespace {

// A screen-space canvas of the facade, above the game's own canvases.
SceneObject* FacadeCanvas(Transform* parent, const char* name, int order) {
    SceneObject* o = CreateObject(name, parent);
    o->AddComponent<Canvas>()->sortingOrder = order;
    // Half way between fitting the width and fitting the height, so neither side alone sets the
    // scale.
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
    // The lambda keeps the raw facade pointer and the chosen member function, which lets one
    // builder serve both kinds of advert.
    button->onClick.AddListener(facade, [facade, close] { (facade->*close)(); });
    o->SetActive(false);
    return o;
}

// The developer overlay: an always-running object whose hidden canvas lists
// the tunable variables in three panels, over a dark backdrop, with the
// Store, Load and Reset controls and a close control.
void BuildDebugOverlay(Transform* parent) {
    SceneObject* holder = CreateObject("DebugOverlay", parent);
    auto* debug = holder->AddComponent<DudadurDebug>();
    SceneObject* canvas = FacadeCanvas(&holder->transform(), "Overlay", 990);
    Transform* c = &canvas->transform();
    // The look every line copies: the canvas's first text.
    SceneObject* line = CreateObject("LineTemplate", c);
    // Keep this object ahead of the title and headings: a text created before it would become the
    // canvas's first.
    RectOf(line).Place({0, 1}, {0, 1}, {0, 0}, {1000, 46});
    Text* t = line->AddComponent<Text>();
    t->fontSize = 32;
    t->color = {1, 1, 1, 1};
    t->horizontalOverflow = Text::HorizontalOverflow::Overflow;
    t->raycastTarget = false;
    line->SetActive(false);

    // Created before the title, panels and buttons so that they draw over it.
    SceneObject* dim = CreateObject("Backdrop", c);
    RectOf(dim).Stretch();
    dim->AddComponent<Image>()->color = {0.04f, 0.05f, 0.09f, 0.93f};  // takes every press while up
    SceneObject* title = CreateObject("Title", c);
    RectOf(title).Place({0.5f, 1}, {0.5f, 1}, {0, -60}, {1000, 90});
    Label(&title->transform(), "Text", "Remote variables", 60, {1, 0.85f, 0.4f, 1});
    const char* headings[3] = {"Default", "Remote (opti)", "Where the value comes from"};
    for (int p = 0; p < 3; ++p) {
        // Tops fall at -190, -660 and -1130. Each panel starts 60 below its heading and is 400
        // tall, so the first ends at -650, 10 above the next heading.
        const float top = -190.0f - p * 470.0f;
        SceneObject* heading = CreateObject("Heading", c);
        RectOf(heading).Place({0.5f, 1}, {0.5f, 1}, {0, top}, {1000, 56});
        Label(&heading->transform(), "Text", headings[p], 40, {0.6f, 0.85f, 1, 1}, TextAnchor::MiddleLeft);
        SceneObject* panel = CreateObject(("Panel " + std::to_string(p + 1)).c_str(), c);
        RectOf(panel).Place({0.5f, 1}, {0.5f, 1}, {0, top - 60}, {1000, 400});
    }
    struct Control {
        const char* name;
        const char* text;
        glm::vec2 pos;
        void (DudadurDebug::*act)();
        glm::vec4 color;
    };
    const glm::vec4 blue{0.3f, 0.6f, 0.95f, 1}, grey{0.55f, 0.55f, 0.6f, 1};
    // Buttons are 320 by 140: a step of 350 across and 170 down leaves gaps of 30 both ways.
    for (const Control& k : {Control{"StoreButton", "STORE", {-350, 260}, &DudadurDebug::ButtonUpdatePref, blue},
                             Control{"LoadButton", "LOAD", {0, 260}, &DudadurDebug::ButtonLoadPref, blue},
                             Control{"ResetButton", "RESET", {350, 260}, &DudadurDebug::ButtonResetPref, blue},
                             Control{"CloseOverlayButton", "CLOSE", {0, 90}, &DudadurDebug::Toggle, grey}}) {
        SceneObject* o = Panel(c, k.name, {0.5f, 0}, k.pos, {320, 140}, k.color);
        Label(&o->transform(), "Label", k.text, 60, {1, 1, 1, 1});
        // `act` is copied into the lambda because `k` refers to a temporary list that is gone
        // after the loop.
        o->AddComponent<Button>()->onClick.AddListener(debug, [debug, act = k.act] { (debug->*act)(); });
    }
}

}  // namespace

// The returned component belongs to the root object and is valid only as long as that object
// lives.
VuvavevAzi* BuildPublisherFacade() {
    // What a cohort may set: the game's tunable fields (the ad policy's are the facade's own).
    RemoteTuning::Register();
    Engine::Current().BeginBuild();
    SceneObject* root = CreateObject("VuvavevAzi");
    Transform* t = &root->transform();
    BuildDebugOverlay(t);
    root->AddComponent<DudadurCheckRealtimeVar>();
    // Added before the placeholders, whose Close buttons capture this pointer.
    auto* facade = root->AddComponent<VuvavevAzi>();
    facade->interstitial = Placeholder(t, "Interstitial", "Advert", facade, &VuvavevAzi::PlaceholderInterstitialClosed);
    facade->rewarded = Placeholder(t, "Rewarded", "Video", facade, &VuvavevAzi::PlaceholderRewardedClosed);
    SceneObject* banner = CreateObject("Banner", t);
    // An empty, inactive object: it gets no canvas or graphic here.
    banner->SetActive(false);
    facade->banner = banner;

    SceneObject* loading = FacadeCanvas(t, "LoadAdScreen", 850);
    SceneObject* dim = CreateObject("Dim", &loading->transform());
    RectOf(dim).Stretch();
    dim->AddComponent<Image>()->color = {0.05f, 0.05f, 0.1f, 0.7f};  // takes every press while up
    SceneObject* label = CreateObject("Label", &loading->transform());
    RectOf(label).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 160});
    Outline(Label(&label->transform(), "Text", "Loading ad\u2026", 80, {1, 1, 1, 1}));
    // No close control is built on this screen, so hiding it again is left to code that reaches
    // it, such as through `loadAdScreen`.
    loading->SetActive(false);
    facade->loadAdScreen = loading;
    Engine::Current().EndBuild();
    return facade;
}

}  // namespace rf
