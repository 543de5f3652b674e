// Avatars: which transforms under an animator's object are the bones that
// its clips name. Animator::Rebind resolves an avatar against the object
// tree; a skin that swaps the model gives the animator the new model's
// avatar (or the same avatar over a newly activated model) and rebinds.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace rf {

class SceneObject;
class Transform;

struct AvatarBone {
    std::string bone;           // the name the clips use
    std::string transformName;  // the object that plays it
};

struct Avatar {
    std::string name;
    // Path of the model's top object from the animator's object: child names
    // separated by '/', each a direct child; empty is the animator's object.
    std::string root;
    // The bone that takes a pose's root offset (the rider's pelvis).
    std::string hips;
    // Each bone's object is searched depth first under the root, active
    // objects before inactive ones, so a skin switch that activates another
    // model with the same bone names binds the visible one.
    std::vector<AvatarBone> bones;
};

// The humanoid skeleton of platform/puppet/humanoid.h, bones named as there.
std::shared_ptr<const Avatar> HumanoidAvatar(std::string root = "");

// Builds the humanoid bone objects in their rest pose under `parent`: the
// pelvis kHumanoidPelvisHeight above it, every other bone under its parent
// bone at its rest offset. Returns the pelvis.
SceneObject* BuildHumanoidBones(Transform& parent);

}  // namespace rf
