// Cameras: a perspective view with a vertical field of view, render layers
// and an optional render texture. The first enabled camera tagged
// "MainCamera" is the main camera.
#pragma once

#include <cstdint>

#include "platform/core/object.h"

namespace rf {

class RenderTexture;

// A half-line in the world: from `origin` along the unit `direction`.
struct Ray {
    glm::vec3 origin{0};
    glm::vec3 direction{0, 0, 1};
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public SceneComponent {
public:
    // What the camera paints before drawing: the sky (a gradient from
    // `backgroundColor`), the flat background colour, depth only (draws over
    // the cameras before it), or nothing.
    enum class ClearFlags { Skybox, SolidColor, Depth, Nothing };

    float fieldOfView = 60;     // vertical, degrees
    float nearClipPlane = 0.3f;  // world units
    float farClipPlane = 1000;   // world units
    uint32_t cullingMask = 0xffffffffu;  // render layers drawn by this camera
    glm::vec4 backgroundColor{0.53f, 0.78f, 0.95f, 1};
    ClearFlags clearFlags = ClearFlags::Skybox;
    int depth = 0;                         // cameras draw in rising depth
    RenderTexture* targetTexture = nullptr;  // null: the screen

    // Width over height of what the camera draws into.
    float aspect() const;
    glm::mat4 viewMatrix() const;
    glm::mat4 projectionMatrix() const;
    // World point to pixels (origin bottom-left) of the camera's target; z is the depth.
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    // The inverse: pixels (origin bottom-left) and z, the distance in world
    // units in front of the camera along its forward axis, to a world point.
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
    // The ray from the camera's position through a pixel of its target.
    Ray ScreenPointToRay(const glm::vec2& screen) const;

    static Camera* main();
};

}  // namespace rf
