// Pointer picking: which collider of the 3D scene the primary pointer is on.
//
// A PointerPicker (one per scene, on any object) casts the pointer from the
// main camera into the physics world whenever the pointer goes down or up,
// and tells the PointerTarget components of the object it hit (or of the
// object of the hit collider's rigid body):
//   - OnPointerDown when the pointer went down on the target's collider;
//   - OnPointerUp when the pointer that went down on it comes up, anywhere;
//   - OnPointerUpAsButton when that pointer also comes up on the same
//     target: a tap of the target.
// It does not look at the UI: a target that must ignore presses on UI
// controls asks PointerOverUI itself. A press and its release within one
// frame are delivered in that order in the same frame.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/object.h"

namespace rf {

class Camera;
struct Ray;

class PointerTarget : public SceneComponent {
public:
    virtual void OnPointerDown() {}
    virtual void OnPointerUp() {}
    virtual void OnPointerUpAsButton() {}
};

class PointerPicker : public SceneComponent {
public:
    float maxDistance = 1000;       // world units along the ray
    uint32_t layerMask = ~0u;       // layers the ray meets
    bool hitTriggers = true;        // triggers count as hits too

    // The targets on the collider the pointer at `screen` (pixels, origin
    // bottom-left) is on, seen through `camera`; empty when it hits none.
    std::vector<PointerTarget*> TargetsAt(const Camera& camera, glm::vec2 screen) const;

    void OnFrame() override;

private:
    std::vector<Weak<PointerTarget>> pressed_;
};

}  // namespace rf
