#include "progression/view_drag.h"

#include <algorithm>
#include <cmath>

#include "platform/core/input.h"
#include "platform/core/time.h"
#include "platform/render/camera.h"

namespace rf {

void ViewDrag::OnCreate() { instance = this; }

void ViewDrag::OnFrame() {
    const float dt = Time::deltaTime();
    if (Input::GetPointerDown()) {
        // A press on a UI control (the play or back button) is the control's, not a drag.
        pressOnControl_ = Input::pointerCapturedByUI();
        const glm::vec2 p = Input::pointerPosition();
        hit_position = {p.x, p.y, 0};
        camera_position = transform().position();
    }
    const bool wasMoving = isMoving;
    if (Input::GetPointer() && !pressOnControl_) {
        const glm::vec2 p = Input::pointerPosition();
        current_position = {p.x, p.y, 0};
        hit_position = glm::mix(hit_position, current_position, std::clamp(dt * inertia, 0.0f, 1.0f));
        Drag();
        if (std::abs(direction.y / moveSpeed) > startMoveY) isMoving = true;
    } else {
        isMoving = false;
        direction = glm::mix(direction, glm::vec3(0), std::clamp(dt * inertia, 0.0f, 1.0f));
    }
    // The frame in which a drag ends starts the tap block.
    if (wasMoving && !isMoving) afterMoveTimer = afterMoveTimeCantClick;
    if (afterMoveTimer > 0) afterMoveTimer -= dt;
    transform().SetPosition(transform().position() + glm::vec3(0, 0, 1) * direction.y);
}

// Both screen points at the depth of the view's height when the press began,
// as world points through the main camera: the view moves by their difference.
void ViewDrag::Drag() {
    hit_position.z = camera_position.y;
    current_position.z = camera_position.y;
    Camera* camera = Camera::main();
    if (!camera) return;
    const glm::vec3 anchor = camera->ScreenToWorldPoint(hit_position);
    const glm::vec3 finger = camera->ScreenToWorldPoint(current_position);
    direction = (anchor - finger) * moveSpeed;
}

}  // namespace rf
