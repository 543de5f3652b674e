// Cameras: a perspective view with a vertical field of view, render layers
// and an optional render texture. The first enabled camera tagged
// "MainCamera" is the main camera.
#pragma once

#include <cstdint>

#include "platform/core/object.h"

namespace rf {

class RenderTexture;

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

    static Camera* main();
};

}  // namespace rf
