/*
 * Extends the button's state transitions to a list of further graphics, collected on creation and
 * held weakly, so ones destroyed since are skipped. One flag gates every transition, the base
 * button's included, which is how the turned-off look is frozen.
 */
#include "ui/extended_button.h"

#include "platform/ui/graphic.h"

namespace rf {

void ExtendedButton::OnCreate() {
    Button::OnCreate();
    OverrideGraphic();
}

void ExtendedButton::CopyFrom(const SceneComponent& original) {
    Button::CopyFrom(original);
    doTransition = static_cast<const ExtendedButton&>(original).doTransition;
}

void ExtendedButton::OverrideGraphic() {
    Graphic* own = target();
    allGraphic.clear();
    for (Graphic* g : object().GetComponentsInChildren<Graphic>(true))
        if (g != own) allGraphic.emplace_back(g);
}

void ExtendedButton::DoStateTransition(SelectionState state, bool instant) {
    // Returning before the base call leaves the target graphic frozen along with the others.
    if (!doTransition) return;
    Button::DoStateTransition(state, instant);
    glm::vec4 color{0, 0, 0, 1};
    switch (state) {
        case SelectionState::Normal: color = colors.normalColor; break;
        case SelectionState::Highlighted: color = colors.highlightedColor; break;
        case SelectionState::Pressed: color = colors.pressedColor; break;
        case SelectionState::Selected: color = colors.selectedColor; break;
        case SelectionState::Disabled: color = colors.disabledColor; break;
    }
    if (object().activeInHierarchy() && transition == Transition::ColorTint)
        DoGraphicTransition(color * colors.colorMultiplier, instant);
}

void ExtendedButton::DoGraphicTransition(glm::vec4 targetColor, bool instant) {
    for (const Weak<Graphic>& w : allGraphic)
        if (Graphic* g = w.Get()) g->CrossFadeColor(targetColor, instant ? 0.0f : colors.fadeDuration, true, true);
}

void ExtendedButton::SetTurnedOffColor() {
    // The fade must start before the flag is cleared, or DoStateTransition would return at once
    // and the disabled colour would never be applied.
    DoStateTransition(SelectionState::Disabled, false);
    doTransition = false;
}

void ExtendedButton::SetNormalColor() {
    // Here the flag comes first, for the same reason.
    doTransition = true;
    DoStateTransition(SelectionState::Normal, false);
}

}  // namespace rf
