/*
 * Turns the bone table kHorseBones into an avatar and into a matching hierarchy of scene objects,
 * both using the same bone names.
 */
#include "scenes/art/horse_rig.h"

#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/scene.h"

namespace rf {

std::shared_ptr<const Avatar> HorseAvatar(std::string root) {
    auto avatar = std::make_shared<Avatar>();
    avatar->name = "Horse";
    avatar->root = std::move(root);
    avatar->hips = std::string(kHorseBones[0].name);
    for (const HorseBone& b : kHorseBones) avatar->bones.push_back({std::string(b.name), std::string(b.name)});
    return avatar;
}

SceneObject* BuildHorseBones(Transform& parent) {
    std::vector<SceneObject*> made;
    for (const HorseBone& b : kHorseBones) {
        // `made` follows table order, so a parent's row must come before its children's: Head (row
        // 2) finds Neck at index 1 because it was built just before.
        Transform& under = b.parent < 0 ? parent : made[static_cast<size_t>(b.parent)]->transform();
        SceneObject* o = CreateObject(std::string(b.name), &under);
        o->transform().SetLocalPosition(b.parent < 0 ? glm::vec3(0, kHorseBodyHeight, 0) : b.localPosition);
        made.push_back(o);
    }
    return made.front();
}

}  // namespace rf
