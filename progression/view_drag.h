// ViewDrag: the map's drag view. It sits on the map's main camera and moves
// it along the depth axis as the player drags a finger up and down the
// screen. The movement trails the finger (the anchor catches up with it at
// `inertia` per second), glides on after the finger is lifted and fades by
// the same rate. It also tells taps from drags: while a drag is under way,
// and for `afterMoveTimeCantClick` seconds after it ends, taps on the map's
// stages are ignored. The map switches the component off (SetEnabled) during
// its fly-over; switched off, nothing moves and its state is kept. A press
// that lands on a UI control belongs to the control and never drags.
#pragma once

#include <glm/glm.hpp>

#include "platform/core/object.h"

namespace rf {

class ViewDrag : public SceneComponent {
public:
    // The map's drag view, set on creation and never cleared.
    static inline Weak<ViewDrag> instance;

    glm::vec3 hit_position{0};      // screen space: the drag anchor (the press point, then trailing the finger)
    glm::vec3 current_position{0};  // screen space: the finger this frame
    glm::vec3 camera_position{0};   // the view object's position when the press began
    bool isMoving = false;          // a drag is under way
    float afterMoveTimeCantClick = 0.5f;  // seconds taps stay blocked after a drag ends
    float afterMoveTimer = 0;             // seconds of tap block left
    float startMoveY = 0.2f;              // world units between anchor and finger above which a press is a drag
    float inertia = 5;                    // per second: the anchor's catch-up rate and the glide's fade
    float moveSpeed = 0.5f;               // anchor-to-finger distance to movement per frame
    glm::vec3 direction{0};               // the current movement; only its y drives the view

    bool IsMoving() const { return isMoving; }
    // No drag under way and no tap block left.
    bool IsCanClick() const { return afterMoveTimer <= 0 && !isMoving; }

    void OnCreate() override;
    void OnFrame() override;

private:
    void Drag();
    bool pressOnControl_ = false;  // the press being held began on a UI control
};

}  // namespace rf
