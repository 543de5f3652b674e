// The humanoid skeleton shared by the rider's animated character and its
// ragdoll: eleven bones, the pelvis first. Positions are in metres, relative
// to the parent bone in the rest pose (standing, arms down, facing +Z).
// Each bone's capsule starts at the bone's joint and runs `length` along
// `axis` (in the bone's own frame); the pelvis and head capsules are centred.
#pragma once

#include <array>
#include <string_view>

#include <glm/vec3.hpp>

namespace rf {

struct HumanoidBone {
    std::string_view name;
    int parent;               // index in kHumanoidBones, -1 for the pelvis
    glm::vec3 localPosition;  // metres, in the parent's frame
    glm::vec3 axis;           // unit direction of the capsule from the joint
    float length;             // metres, capsule length between cap centres
    float radius;             // metres
    float massFraction;       // share of the rider's mass
    bool centred;             // capsule centred on the joint (pelvis, head)
};

inline constexpr int kHumanoidBoneCount = 11;
inline constexpr float kHumanoidPelvisHeight = 0.95f;  // metres above the feet

inline constexpr std::array<HumanoidBone, kHumanoidBoneCount> kHumanoidBones{{
    {"Pelvis", -1, {0, 0, 0}, {1, 0, 0}, 0.22f, 0.12f, 0.16f, true},
    {"Spine", 0, {0, 0.12f, 0}, {0, 1, 0}, 0.26f, 0.13f, 0.22f, false},
    {"Head", 1, {0, 0.42f, 0}, {0, 1, 0}, 0.08f, 0.11f, 0.08f, true},
    {"UpperArm.L", 1, {0.2f, 0.34f, 0}, {0, -1, 0}, 0.22f, 0.05f, 0.04f, false},
    {"LowerArm.L", 3, {0, -0.30f, 0}, {0, -1, 0}, 0.22f, 0.045f, 0.03f, false},
    {"UpperArm.R", 1, {-0.2f, 0.34f, 0}, {0, -1, 0}, 0.22f, 0.05f, 0.04f, false},
    {"LowerArm.R", 5, {0, -0.30f, 0}, {0, -1, 0}, 0.22f, 0.045f, 0.03f, false},
    {"UpperLeg.L", 0, {0.1f, -0.06f, 0}, {0, -1, 0}, 0.30f, 0.07f, 0.11f, false},
    {"LowerLeg.L", 7, {0, -0.44f, 0}, {0, -1, 0}, 0.32f, 0.06f, 0.085f, false},
    {"UpperLeg.R", 0, {-0.1f, -0.06f, 0}, {0, -1, 0}, 0.30f, 0.07f, 0.11f, false},
    {"LowerLeg.R", 9, {0, -0.44f, 0}, {0, -1, 0}, 0.32f, 0.06f, 0.085f, false},
}};

inline int HumanoidBoneIndex(std::string_view name) {
    for (int i = 0; i < kHumanoidBoneCount; ++i)
        if (kHumanoidBones[static_cast<size_t>(i)].name == name) return i;
    return -1;
}

}  // namespace rf
