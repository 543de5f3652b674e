/*
 * Describes the humanoid skeleton as an avatar and builds matching bone objects, both from the
 * kHumanoidBones table, so their names agree. Entry 0 serves as the hips and as the returned
 * object.
 */
#include "platform/animator/avatar.h"

#include <vector>

#include "platform/core/object.h"
#include "platform/core/scene.h"
#include "platform/puppet/humanoid.h"

namespace rf {

std::shared_ptr<const Avatar> HumanoidAvatar(std::string root) {
    auto avatar = std::make_shared<Avatar>();
    avatar->name = "Humanoid";
    avatar->root = std::move(root);
    avatar->hips = std::string(kHumanoidBones[0].name);
    for (const HumanoidBone& b : kHumanoidBones) avatar->bones.push_back({std::string(b.name), std::string(b.name)});
    return avatar;
}

SceneObject* BuildHumanoidBones(Transform& parent) {
    std::vector<SceneObject*> made;
    for (const HumanoidBone& b : kHumanoidBones) {
        // A parent index refers to an object already made, so the table must list parents before
        // their children.
        Transform& under = b.parent < 0 ? parent : made[static_cast<size_t>(b.parent)]->transform();
        SceneObject* o = CreateObject(std::string(b.name), &under);
        o->transform().SetLocalPosition(b.parent < 0 ? glm::vec3(0, kHumanoidPelvisHeight, 0) : b.localPosition);
        made.push_back(o);
    }
    return made.front();
}

}  // namespace rf
