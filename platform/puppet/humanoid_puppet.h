// The rider's puppet: an animated humanoid character and its eleven-capsule
// ragdoll, built under one root object.
//
//   root
//   ├── Character          the animated character: bone objects named as in
//   │   └── Pelvis ...      humanoid.h, the pelvis first, nested by parent
//   ├── Puppet              RagdollPuppet; one muscle object per bone, each
//   │   ├── Pelvis          with a Rigidbody and a CapsuleCollider, in muscle
//   │   └── ... Head        order: pelvis, legs, spine, arms, the head last
//   └── Behaviours
//       └── BehaviourPuppet the puppet's first behaviour
#pragma once

#include "platform/puppet/ragdoll_puppet.h"

namespace rf {

struct HumanoidPuppetOptions {
    float totalMass = 70;     // kilograms, shared by the muscles by each bone's mass fraction
    int muscleLayer = 0;      // layer of the muscle objects
    float scale = 1;          // size of the skeleton (1: humanoid.h in metres)
    bool internalCollisions = false;  // whether the ragdoll's own parts collide with each other
    RagdollPuppet::Mode mode = RagdollPuppet::Mode::Active;
};

RagdollPuppet* BuildHumanoidPuppet(SceneObject& root, const HumanoidPuppetOptions& options = {});

// The muscle order of the humanoid puppet, as bone indices of kHumanoidBones.
inline constexpr int kHumanoidMuscleOrder[] = {0, 7, 8, 9, 10, 1, 3, 4, 5, 6, 2};

}  // namespace rf
