/*
 * Builds and runs the pop-up that asks the player for a star rating. Show creates the whole object
 * tree in code and wires the buttons to the prompt: Choose records a star and unlocks the Rate
 * button, Rate stores the number, and both Rate and Later end in Close. The `current_` reference
 * keeps it to one prompt at a time.
 */
#include "platform/services/rate_prompt.h"

#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/services/device.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"

namespace rf {
namespace {

using glm::vec2;
using glm::vec4;

const vec4 kStarOff{0.8f, 0.8f, 0.85f, 1};
const vec4 kStarOn{1, 0.78f, 0.15f, 1};

SceneObject* Rect(Transform* parent, const char* name, vec2 anchor, vec2 pos, vec2 size) {
    SceneObject* o = CreateObject(name, parent);
    RectOf(o).Place(anchor, {0.5f, 0.5f}, pos, size);
    return o;
}

// The text may shrink to half its size to fit: a 15 label goes down to 7, as the division is
// whole. It takes no raycasts, so a tap on the words is left to the button beneath.
Text* Label(SceneObject* o, const char* text, int size, vec4 color, bool bold) {
    SceneObject* t = CreateObject("Text", &o->transform());
    RectOf(t).Stretch(4, 0, 4, 0);
    auto* label = t->AddComponent<Text>();
    label->text = text;
    label->fontSize = size;
    label->bestFit = true;
    label->maxSize = size;
    label->minSize = size / 2;
    label->alignment = TextAnchor::MiddleCenter;
    label->fontStyle = bold ? Text::FontStyle::Bold : Text::FontStyle::Normal;
    label->color = color;
    label->raycastTarget = false;
    return label;
}

}  // namespace

// The count goes up even when a prompt is already showing and Show just returns that one.
void RatePopup::ForceShow() {
    ++shown_;
    if (Engine::Exists()) RatePrompt::Show();
}

RatePrompt* RatePrompt::Show() {
    if (RatePrompt* up = Current()) return up;
    Engine::Current().BeginBuild();
    SceneObject* root = CreateObject("RatePrompt");
    root->AddComponent<Canvas>()->sortingOrder = 700;  // over the game's panels, under any advert
    auto* scaler = root->AddComponent<CanvasScaler>();
    // Positions and sizes below are in these units: at 360 wide, the 300 wide card leaves 30 on
    // each side.
    scaler->referenceResolution = {360, 640};
    auto* prompt = root->AddComponent<RatePrompt>();
    Transform* t = &root->transform();
    SceneObject* dim = CreateObject("Dim", t);
    RectOf(dim).Stretch();
    dim->AddComponent<Image>()->color = {0, 0, 0, 0.5f};
    SceneObject* card = Rect(t, "Card", {0.5f, 0.5f}, {0, 0}, {300, 250});
    auto* cardImage = card->AddComponent<Image>();
    cardImage->sprite = Sprites::Get("panel_bordered");
    cardImage->type = Image::Type::Sliced;
    Transform* c = &card->transform();
    Label(Rect(c, "Title", {0.5f, 1}, {0, -34}, {270, 34}), "Enjoying the game?", 24, {0.15f, 0.15f, 0.25f, 1}, true);
    Label(Rect(c, "Body", {0.5f, 1}, {0, -66}, {270, 24}), "Tap a star to rate it.", 15, {0.4f, 0.4f, 0.5f, 1},
          false);
    for (int i = 0; i < 5; ++i) {
        // Centres at x = -100, -50, 0, 50 and 100; stars 44 wide leave gaps of 6.
        SceneObject* s = Rect(c, "Star", {0.5f, 0.5f}, {static_cast<float>(i - 2) * 50, 0}, {44, 44});
        auto* img = s->AddComponent<Image>();
        img->sprite = Sprites::Get("star");
        img->color = kStarOff;
        img->preserveAspect = true;
        auto* b = s->AddComponent<Button>();
        // `i` is captured by value, so each button keeps its own number, 1 to 5.
        b->onClick.AddListener(prompt, [prompt, i] { prompt->Choose(i + 1); });
        prompt->starButtons_[i] = b;
        prompt->starImages_[i] = img;
    }
    SceneObject* rate = Rect(c, "Rate", {0.5f, 0}, {0, 72}, {200, 44});
    auto* rateImage = rate->AddComponent<Image>();
    rateImage->sprite = Sprites::Get("panel");
    rateImage->type = Image::Type::Sliced;
    rateImage->color = {0.2f, 0.6f, 1, 1};
    prompt->rate_ = rate->AddComponent<Button>();
    // Stays off until Choose has a star to store.
    prompt->rate_.Get()->interactable = false;
    prompt->rate_.Get()->onClick.AddListener(prompt, [prompt] { prompt->Rate(); });
    Label(rate, "Rate", 20, {1, 1, 1, 1}, true);
    SceneObject* later = Rect(c, "Later", {0.5f, 0}, {0, 28}, {200, 30});
    later->AddComponent<Image>()->color = {1, 1, 1, 0.01f};
    prompt->later_ = later->AddComponent<Button>();
    prompt->later_.Get()->onClick.AddListener(prompt, [prompt] { prompt->Later(); });
    Label(later, "Not now", 15, {0.3f, 0.45f, 0.8f, 1}, false);
    current_ = prompt;
    Engine::Current().EndBuild();
    EventSystem::Ensure();
    return prompt;
}

Button* RatePrompt::star(int index) const { return index >= 0 && index < 5 ? starButtons_[index].Get() : nullptr; }

// Clamps to 1..5 and repaints all five stars, so a later tap can lower the choice: 3 lights
// indices 0 to 2 and greys 3 and 4.
void RatePrompt::Choose(int stars) {
    stars_ = stars < 1 ? 1 : stars > 5 ? 5 : stars;
    for (int i = 0; i < 5; ++i)
        if (Image* img = starImages_[i].Get()) img->color = i < stars_ ? kStarOn : kStarOff;
    if (Button* b = rate_.Get()) b->interactable = true;
}

// The guard covers direct calls made before a star is chosen, which neither store nor close.
void RatePrompt::Rate() {
    if (stars_ < 1) return;
    KeyValueStore::SetInt(kStarsKey, stars_);
    Close();
}

// Closes without storing, even if a star was already chosen.
void RatePrompt::Later() { Close(); }

// The reference is dropped first, so the next Show builds a new prompt whenever the old object
// actually goes away.
void RatePrompt::Close() {
    current_.Reset();
    Destroy(&object());
}

}  // namespace rf
