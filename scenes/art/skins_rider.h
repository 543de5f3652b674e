// The riders the shop sells, made by code: one look per character item, each
// a set of parts (meshes in the colours of its skin, clothes and hair) hung
// on the humanoid's eleven bones. A look is only drawn: it holds no collider
// and no body, so every character rides, spins and falls alike.
//
// A look is built under its skin element as one group per bone (named as the
// bone), the parts in the bone's own frame at the rider's scale. In a level
// the groups follow the ragdoll's muscles (RiderLookFollower); for an icon
// they stand in the humanoid's rest pose (PlaceRiderLookAtRest).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"

namespace rf {

class RagdollPuppet;

// The character items that have a look, in the order they were drawn.
const std::vector<std::string>& RiderLookNames();
// Whether `item` has a look.
bool HasRiderLook(std::string_view item);

// Builds the look of `item` under `element` (nothing for an item without
// one); `scale` is the rider's size (1: the humanoid in metres).
void BuildRiderLook(SceneObject& element, std::string_view item, float scale);
// Stands a built look's groups in the humanoid's rest pose, pelvis above
// the element's origin.
void PlaceRiderLookAtRest(SceneObject& element, float scale);

// Keeps a look's bone groups on the puppet's muscles after every frame (the
// muscles show where the rider is, whether it stands or flies).
class RiderLookFollower : public SceneComponent {
public:
    Weak<RagdollPuppet> puppet;
    // The look's group of each muscle, in the puppet's muscle order.
    std::vector<Weak<SceneObject>> groups;

    // Finds the groups under this object for the puppet's muscles.
    void Bind(RagdollPuppet& p);
    void Follow();
    void OnEnable() override { Follow(); }
    void OnAfterFrame() override { Follow(); }
    void CopyFrom(const SceneComponent&) override {}
};

}  // namespace rf
