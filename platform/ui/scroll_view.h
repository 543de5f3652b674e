// ScrollView: a viewport that shows part of a larger content rectangle,
// moved by dragging the pointer, gliding on with inertia after a release,
// and kept inside its bounds (Clamped), sprung back (Elastic) or free
// (Unrestricted). The normalised position is 0..1 per axis: 0 shows the
// content's left / bottom edge, 1 its right / top edge.
//
// The viewport (this object unless set) clips its children; give a separate
// viewport object a RectMask. The content should be a child of the viewport.
// The scroll view's own rectangle catches presses even without a graphic.
#pragma once

#include "platform/core/event_list.h"
#include "platform/core/object.h"
#include "platform/ui/ui_rect.h"

namespace rf {

class ScrollView : public SceneComponent {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    Weak<UiRect> content;
    Weak<UiRect> viewport;  // unset: this object's rectangle
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Clamped;
    float elasticity = 0.1f;         // seconds to spring back (Elastic)
    bool inertia = true;
    float decelerationRate = 0.135f;  // share of the speed kept after one second
    bool raycastTarget = true;       // the viewport catches presses
    glm::vec2 velocity{0, 0};        // viewport units per second

    EventList<glm::vec2> onValueChanged;  // the normalised position

    glm::vec2 normalizedPosition();
    void SetNormalizedPosition(glm::vec2 value);
    float horizontalNormalizedPosition() { return normalizedPosition().x; }
    float verticalNormalizedPosition() { return normalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float value);
    void SetVerticalNormalizedPosition(float value);
    void StopMovement() { velocity = {0, 0}; }
    bool isDragging() const { return dragging_; }

    UiRect& viewRect();

    // From the event system: screen pixels.
    void BeginDrag(glm::vec2 screen);
    void Drag(glm::vec2 screen);
    void EndDrag();

    void OnCreate() override;
    void OnFrame() override;
    void CopyFrom(const SceneComponent& original) override;

private:
    // Content bounds in viewport coordinates, grown to the view's size when smaller.
    RectF ContentBounds();
    RectF ViewBounds();
    // How far the content must move (viewport units) to be back in bounds.
    glm::vec2 CalculateOffset(glm::vec2 delta);
    // Moves the content by `delta` viewport units.
    void MoveContent(glm::vec2 delta);
    glm::vec2 ContentPosition();  // content pivot in viewport coordinates
    void NotifyIfChanged();

    bool dragging_ = false;
    glm::vec2 pointerStart_{0, 0};  // viewport coordinates
    glm::vec2 contentStart_{0, 0};  // viewport coordinates
    glm::vec2 prevPosition_{0, 0};
    bool hasPrev_ = false;
    glm::vec2 lastNotified_{0, 0};
    bool notifiedOnce_ = false;
    glm::vec2 springVelocity_{0, 0};
};

}  // namespace rf
