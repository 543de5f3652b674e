// Controls: Selectable (a UI element the pointer can press, with a colour
// tint per state) and Button (fires `onClick` when a press is released over
// the same button).
//
// State: Disabled when not interactable (itself or through a canvas group),
// Pressed while the press that began on it is held over it, Highlighted
// while the pointer rests over it, Selected after it was pressed last,
// otherwise Normal. With the ColorTint transition the target graphic's tint
// cross-fades to the state's colour times `colorMultiplier`.
#pragma once

#include "platform/core/event_list.h"
#include "platform/core/object.h"

#include <glm/glm.hpp>

namespace rf {

class Graphic;

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

struct ColorBlock {
    glm::vec4 normalColor{1, 1, 1, 1};
    glm::vec4 highlightedColor{0.96f, 0.96f, 0.96f, 1};
    glm::vec4 pressedColor{0.78f, 0.78f, 0.78f, 1};
    glm::vec4 selectedColor{0.96f, 0.96f, 0.96f, 1};
    glm::vec4 disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;   // 1..5
    float fadeDuration = 0.1f;   // seconds, unscaled
    glm::vec4 ColorOf(SelectionState state) const;
};

class Selectable : public SceneComponent {
public:
    enum class Transition { None, ColorTint };

    bool interactable = true;
    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    Weak<Graphic> targetGraphic;  // taken from the same object when unset
    Graphic* target();

    // Interactable itself and through every canvas group above it.
    bool IsInteractable() const;
    SelectionState currentSelectionState() const { return state_; }
    bool isPointerInside() const { return pointerInside_; }
    bool isPointerDown() const { return pointerDown_; }
    bool hasSelection() const { return selected_; }

    // Applies the look of `state`: tints the target graphic. Derived controls
    // may tint more.
    virtual void DoStateTransition(SelectionState state, bool instant);
    // Re-evaluates the state and transitions when it changed.
    void RefreshState(bool instant = false);

    // Pointer events, from the event system.
    virtual void OnPointerEnter() { pointerInside_ = true; }
    virtual void OnPointerExit() { pointerInside_ = false; }
    virtual void OnPointerDown() { pointerDown_ = true; }
    virtual void OnPointerUp() { pointerDown_ = false; }
    virtual void OnPointerClick() {}
    void Select();
    void Deselect();

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void CopyFrom(const SceneComponent& original) override;

    // Every enabled control, for the event system.
    static std::vector<Selectable*> All();
    // The same into `out` (cleared first), which keeps its room.
    static void All(std::vector<Selectable*>& out);

private:
    SelectionState Evaluate() const;
    SelectionState state_ = SelectionState::Normal;
    bool pointerInside_ = false;
    bool pointerDown_ = false;
    bool selected_ = false;
    bool instantNext_ = true;  // the first look after enabling applies at once
};

class Button : public Selectable {
public:
    EventList<> onClick;
    // What a tap on the control does: fires onClick when interactable and active.
    void Click() {
        if (IsInteractable() && isActiveAndEnabled()) onClick.Invoke();
    }
    void OnPointerClick() override { Click(); }
};

}  // namespace rf
