/*
 * Turns pointer and selection flags into one visual state per control. The pointer handlers,
 * Select and Deselect only set flags; nothing changes on screen until RefreshState evaluates them
 * and passes a new state to DoStateTransition. Enabled controls stand in a shared list of weak
 * references, which OnEnable and OnDisable maintain and All reads.
 */
#include "platform/ui/selectable.h"

#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"

namespace rf {

namespace {
std::vector<Weak<Selectable>>& Registry() {
    static std::vector<Weak<Selectable>> list;
    return list;
}
}  // namespace

glm::vec4 ColorBlock::ColorOf(SelectionState state) const {
    switch (state) {
        case SelectionState::Normal: return normalColor;
        case SelectionState::Highlighted: return highlightedColor;
        case SelectionState::Pressed: return pressedColor;
        case SelectionState::Selected: return selectedColor;
        case SelectionState::Disabled: return disabledColor;
    }
    // Reached only by a value outside the enum.
    return {0, 0, 0, 1};
}

// A graphic found on the object is remembered; while there is none, the search repeats on the next
// call.
Graphic* Selectable::target() {
    if (Graphic* g = targetGraphic.Get()) return g;
    Graphic* g = object().GetComponent<Graphic>();
    if (g) targetGraphic = g;
    return g;
}

bool Selectable::IsInteractable() const { return interactable && GroupInteractableOf(object()); }

// The order of the tests is the priority. A press dragged off the control stops showing as Pressed
// but keeps its flag, so dragging back shows it again.
SelectionState Selectable::Evaluate() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pointerDown_ && pointerInside_) return SelectionState::Pressed;
    if (pointerInside_) return SelectionState::Highlighted;
    if (selected_) return SelectionState::Selected;
    return SelectionState::Normal;
}

void Selectable::RefreshState(bool instant) {
    const SelectionState s = Evaluate();
    instant = instant || instantNext_;
    // An instant refresh goes through even when the state is unchanged, which gives a newly
    // enabled control its colour.
    if (s == state_ && !instant) return;
    state_ = s;
    instantNext_ = false;
    DoStateTransition(s, instant);
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
    if (transition != Transition::ColorTint) return;
    Graphic* g = target();
    if (!g) return;
    g->CrossFadeColor(colors.ColorOf(state) * colors.colorMultiplier, instant ? 0.0f : colors.fadeDuration, true, true);
}

void Selectable::Select() { selected_ = true; }
void Selectable::Deselect() { selected_ = false; }

void Selectable::OnCreate() { RectOf(object()); }

void Selectable::OnEnable() {
    Registry().emplace_back(this);
    instantNext_ = true;
}

void Selectable::OnDisable() {
    std::erase_if(Registry(), [this](const Weak<Selectable>& w) { return w.Get() == this || w.Get() == nullptr; });
    // Clears the flags so that a press or hover cut off by disabling does not reappear on
    // enabling.
    pointerInside_ = pointerDown_ = selected_ = false;
    state_ = SelectionState::Normal;
    DoStateTransition(SelectionState::Normal, true);
}

std::vector<Selectable*> Selectable::All() {
    std::vector<Selectable*> out;
    All(out);
    return out;
}

// The raw pointers hold only as long as the controls live, so refill the list rather than keep it.
void Selectable::All(std::vector<Selectable*>& out) {
    auto& reg = Registry();
    std::erase_if(reg, [](const Weak<Selectable>& w) { return w.Get() == nullptr; });
    out.clear();
    for (const auto& w : reg) out.push_back(w.Get());
}

// `targetGraphic` is not copied: the copy looks up the graphic on its own object through target().
void Selectable::CopyFrom(const SceneComponent& original) {
    const auto& o = static_cast<const Selectable&>(original);
    interactable = o.interactable;
    transition = o.transition;
    colors = o.colors;
}

}  // namespace rf
