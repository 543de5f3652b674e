/*
 * Turns world points into target pixels and back, using projection times view, both rebuilt from
 * the transform and lens fields on each call. Pixel sizes come from the target texture if there is
 * one, otherwise from Input. World to screen runs the matrices forward and keeps clip w as depth;
 * screen to world casts a ray through the inverse matrix and walks along it to that depth.
 */
#include "platform/render/camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/render/render_texture.h"

namespace rf {

float Camera::aspect() const {
    if (targetTexture) return static_cast<float>(targetTexture->width) / static_cast<float>(targetTexture->height);
    return static_cast<float>(Input::screenWidth()) / static_cast<float>(Input::screenHeight());
}

glm::mat4 Camera::viewMatrix() const {
    const glm::vec3 eye = transform().position();
    const glm::vec3 f = transform().forward();
    const glm::vec3 u = transform().up();
    // The camera looks along its +Z (forward).
    return glm::lookAt(eye, eye + f, u);
}

glm::mat4 Camera::projectionMatrix() const {
    return glm::perspective(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    const glm::vec4 clip = projectionMatrix() * viewMatrix() * glm::vec4(world, 1);
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    const float w = targetTexture ? static_cast<float>(targetTexture->width) : static_cast<float>(Input::screenWidth());
    const float h = targetTexture ? static_cast<float>(targetTexture->height) : static_cast<float>(Input::screenHeight());
    // NDC -1..1 becomes 0..size: on a target 800 wide, ndc.x 0.5 gives (0.25 + 0.5) * 800 = 600.
    // With a perspective matrix clip.w is the distance along the forward axis, the same z that
    // ScreenToWorldPoint takes.
    return {(ndc.x * 0.5f + 0.5f) * w, (ndc.y * 0.5f + 0.5f) * h, clip.w};
}

namespace {
// The screen pixel as a point of the near plane, in normalised device coordinates.
glm::vec2 PixelToNdc(const glm::vec2& screen, float w, float h) {
    return {screen.x / w * 2 - 1, screen.y / h * 2 - 1};
}
}  // namespace

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
    const Ray ray = ScreenPointToRay(glm::vec2(screen));
    // The ray leaves the eye; its point at forward distance z lies z / cos(angle to forward) along it.
    const float along = glm::dot(ray.direction, transform().forward());
    // A ray square to the forward axis gains no forward distance, so the division below would have
    // no useful result.
    if (std::abs(along) < 1e-6f) return ray.origin;
    return ray.GetPoint(screen.z / along);
}

Ray Camera::ScreenPointToRay(const glm::vec2& screen) const {
    const float w = targetTexture ? static_cast<float>(targetTexture->width) : static_cast<float>(Input::screenWidth());
    const float h = targetTexture ? static_cast<float>(targetTexture->height) : static_cast<float>(Input::screenHeight());
    // A size of zero would divide by zero in PixelToNdc.
    const glm::vec2 ndc = PixelToNdc(screen, std::max(w, 1.0f), std::max(h, 1.0f));
    const glm::mat4 inverse = glm::inverse(projectionMatrix() * viewMatrix());
    glm::vec4 nearPoint = inverse * glm::vec4(ndc, -1, 1);
    glm::vec4 farPoint = inverse * glm::vec4(ndc, 1, 1);
    nearPoint /= nearPoint.w;
    farPoint /= farPoint.w;
    Ray ray;
    ray.origin = transform().position();
    const glm::vec3 d = glm::vec3(farPoint) - glm::vec3(nearPoint);
    // When near and far points coincide there is no direction to normalise, so the forward axis
    // stands in.
    ray.direction = glm::length(d) > 1e-9f ? glm::normalize(d) : transform().forward();
    return ray;
}

Camera* Camera::main() {
    if (!Engine::Exists()) return nullptr;
    for (Camera* c : Engine::Current().FindObjectsOfType<Camera>())
        if (c->enabled() && c->object().tag == "MainCamera") return c;
    return nullptr;
}

}  // namespace rf
