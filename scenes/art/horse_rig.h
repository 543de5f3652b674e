// The horse's skeleton: eight bones, the body first. Positions are in
// metres, relative to the parent bone in the rest pose (standing, facing +Z,
// its left side at +X). The body bone sits kHorseBodyHeight above the hooves;
// the body capsule is centred on it and runs along Z, 1.6 m long from nose
// end to tail end, its top (the back, where the rider sits) 1.4 m up. Every
// other capsule starts at its joint and runs `length` along `axis`.
//
//   Body --- Neck --- Head
//     |---- Leg.FL, Leg.FR (front), Leg.BL, Leg.BR (back), each to the ground
//     `---- Tail
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include <glm/vec3.hpp>

#include "platform/animator/avatar.h"

namespace rf {

class SceneObject;
class Transform;

struct HorseBone {
    std::string_view name;
    int parent;               // index in kHorseBones, -1 for the body
    glm::vec3 localPosition;  // metres, in the parent's frame
    glm::vec3 axis;           // unit direction of the capsule from the joint
    float length;             // metres, capsule length between cap centres
    float radius;             // metres
    bool centred;             // capsule centred on the joint (the body)
};

inline constexpr int kHorseBoneCount = 8;
inline constexpr float kHorseBodyHeight = 1.15f;  // metres, body bone above the hooves
inline constexpr float kHorseBodyLength = 1.6f;   // metres, body capsule end to end
inline constexpr float kHorseBackHeight = 1.4f;   // metres, top of the body above the hooves

inline constexpr std::array<HorseBone, kHorseBoneCount> kHorseBones{{
    {"Body", -1, {0, 0, 0}, {0, 0, 1}, 1.1f, 0.25f, true},
    {"Neck", 0, {0, 0.12f, 0.7f}, {0, 0.8f, 0.6f}, 0.55f, 0.12f, false},
    {"Head", 1, {0, 0.44f, 0.33f}, {0, -0.4472136f, 0.8944272f}, 0.4f, 0.11f, false},
    {"Leg.FL", 0, {0.17f, -0.15f, 0.6f}, {0, -1, 0}, 0.93f, 0.07f, false},
    {"Leg.FR", 0, {-0.17f, -0.15f, 0.6f}, {0, -1, 0}, 0.93f, 0.07f, false},
    {"Leg.BL", 0, {0.17f, -0.15f, -0.6f}, {0, -1, 0}, 0.93f, 0.07f, false},
    {"Leg.BR", 0, {-0.17f, -0.15f, -0.6f}, {0, -1, 0}, 0.93f, 0.07f, false},
    {"Tail", 0, {0, 0.12f, -0.78f}, {0, -0.6f, -0.8f}, 0.6f, 0.05f, false},
}};

inline int HorseBoneIndex(std::string_view name) {
    for (int i = 0; i < kHorseBoneCount; ++i)
        if (kHorseBones[static_cast<size_t>(i)].name == name) return i;
    return -1;
}

// The horse skeleton's avatar, bones named as above; "Body" takes the root offset.
std::shared_ptr<const Avatar> HorseAvatar(std::string root = "");

// Builds the bone objects in their rest pose under `parent` (the body
// kHorseBodyHeight above it). Returns the body.
SceneObject* BuildHorseBones(Transform& parent);

}  // namespace rf
