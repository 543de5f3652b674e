/*
 * Turns pointer presses and releases into calls on the PointerTarget components that a physics
 * raycast finds. OnFrame casts at most one ray, only in a frame with a press or release, and uses
 * its result for both. Pressed targets wait in pressed_ as weak references, since they may be
 * destroyed before the release.
 */
#include "platform/picking/pointer_picker.h"

#include <algorithm>

#include "platform/core/input.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"

namespace rf {
namespace {

// Targets of the object the collider belongs to: its own, else those of its rigid body's object.
void TargetsOf(const RaycastHit& hit, std::vector<PointerTarget*>& out) {
    auto collect = [&out](SceneObject& o) {
        for (const auto& c : o.components())
            if (auto* t = dynamic_cast<PointerTarget*>(c.get()); t && t->isActiveAndEnabled()) out.push_back(t);
    };
    if (!hit.collider) return;
    collect(hit.collider->object());
    // The rigid body's object is searched only when the collider's own has no enabled target.
    if (out.empty() && hit.rigidbody && &hit.rigidbody->object() != &hit.collider->object())
        collect(hit.rigidbody->object());
}

}  // namespace

std::vector<PointerTarget*> PointerPicker::TargetsAt(const Camera& camera, glm::vec2 screen) const {
    std::vector<PointerTarget*> out;
    PhysicsWorld* world = PhysicsWorld::Find();
    if (!world) return out;
    const Ray ray = camera.ScreenPointToRay(screen);
    RaycastHit hit;
    if (world->Raycast(ray.origin, ray.direction, maxDistance, hit, layerMask,
                       hitTriggers ? QueryTriggers::Collide : QueryTriggers::Ignore))
        TargetsOf(hit, out);
    return out;
}

void PointerPicker::OnFrame() {
    const bool down = Input::GetPointerDown(), up = Input::GetPointerUp();
    if (!down && !up) return;
    Camera* camera = Camera::main();
    // Without a main camera the list is empty: a release still brings OnPointerUp, but no tap.
    const std::vector<PointerTarget*> under =
        camera ? TargetsAt(*camera, Input::pointerPosition()) : std::vector<PointerTarget*>{};
    if (down) {
        pressed_.clear();
        for (PointerTarget* t : under) pressed_.emplace_back(t);
        for (PointerTarget* t : under) t->OnPointerDown();
    }
    // A quick tap is pressed and released in one frame: the release follows the press.
    if (up) {
        // Moved out first, so a callback cannot change the list being walked.
        const std::vector<Weak<PointerTarget>> released = std::move(pressed_);
        pressed_.clear();
        for (const Weak<PointerTarget>& w : released) {
            PointerTarget* t = w.Get();
            if (!t) continue;
            t->OnPointerUp();
            // Get is asked again because OnPointerUp may have destroyed the target.
            if (std::find(under.begin(), under.end(), t) != under.end() && w.Get()) t->OnPointerUpAsButton();
        }
    }
}

}  // namespace rf
