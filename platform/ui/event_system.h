// The event system: routes the primary pointer to UI controls and draws the
// canvases into the UI draw list.
//
// It lives on a persistent object, "EventSystem", made when the first canvas
// is created and kept first among the persistent roots, so its every-frame
// hook runs after input is sampled and before any gameplay component's.
// Each frame it
//   1. lays the canvases out and advances colour fades;
//   2. casts the pointer into the UI: the topmost raycast-target graphic
//      under it, and the control (a Selectable, or a ScrollView for drags)
//      that graphic belongs to;
//   3. on a press over a control, presses it and marks the pointer as
//      captured (Input::SetPointerCapturedByUI), so the press is no hold of
//      the rider; a press over no control, or over a graphic in a canvas
//      group that does not block ray casts, is left to the game;
//   4. while held, a movement beyond `dragThreshold` starts a drag of the
//      scroll view under the press and cancels the pending click;
//   5. on release over the control the press began on, clicks it;
//   6. in its after-frame hook, fills UiDrawList::Current().
// A control that is not interactable still catches a press (no click, but
// the press is captured), since the player pressed a visible control.
#pragma once

#include "platform/core/event_list.h"

#include <vector>

#include "platform/core/object.h"
#include "platform/ui/canvas.h"

namespace rf {

class Graphic;
class Selectable;
class ScrollView;

struct UiRaycastHit {
    SceneObject* object = nullptr;
    Graphic* graphic = nullptr;        // the graphic hit (null when a scroll view's area was)
    ScrollView* scrollView = nullptr;  // set when the scroll view's own area was hit
    Canvas* canvas = nullptr;
};

// Everything under `screen` (pixels) that the UI ray cast hits, topmost first.
std::vector<UiRaycastHit> UiRaycastAll(glm::vec2 screen);
// The same into `hits` (cleared first), which keeps its room: what the frame's
// own ray casts use.
void UiRaycastAll(glm::vec2 screen, std::vector<UiRaycastHit>& hits);

class PointerOverUI {
public:
    // True when the pointer is over any raycast-target graphic of an active canvas.
    static bool IsPointerOverUIObject();
    static bool IsScreenPointOverUIObject(glm::vec2 screen);
};

class EventSystem : public SceneComponent {
public:
    float dragThreshold = 10;  // pixels the pointer moves before a press becomes a drag

    // The running event system, made when missing.
    static EventSystem& Ensure();
    static EventSystem* current();

    Selectable* currentSelected() const;
    Selectable* hovered() const;
    Selectable* pressed() const;

    // Draws every canvas into the draw list (the after-frame hook does it).
    static void BuildDrawList();
    // Every click a press and release of the pointer made on a control, as
    // it is delivered (a replay records the controls a player tapped).
    static EventList<Selectable&>& Clicks();

    void OnFrame() override;
    void OnAfterFrame() override;
    void OnDestroyed() override;

private:
    void RoutePointer();
    void SetHovered(Selectable* s);
    void SetSelected(Selectable* s);

    Weak<Selectable> hovered_;
    Weak<Selectable> pressed_;
    Weak<Selectable> selected_;
    Weak<ScrollView> dragTarget_;
    bool dragging_ = false;
    bool eligibleForClick_ = false;
    bool pressActive_ = false;
    glm::vec2 pressPosition_{0, 0};
    std::vector<UiRaycastHit> hits_;         // the pointer's ray cast, kept from frame to frame
    std::vector<Selectable*> selectables_;  // the controls refreshed, kept likewise
};

// The control a hit object belongs to: the nearest Selectable on it or above it.
Selectable* ControlAbove(SceneObject* object);
ScrollView* ScrollViewAbove(SceneObject* object);

}  // namespace rf
