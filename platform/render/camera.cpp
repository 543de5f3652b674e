#include "platform/render/camera.h"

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
    return {(ndc.x * 0.5f + 0.5f) * w, (ndc.y * 0.5f + 0.5f) * h, clip.w};
}

Camera* Camera::main() {
    if (!Engine::Exists()) return nullptr;
    for (Camera* c : Engine::Current().FindObjectsOfType<Camera>())
        if (c->enabled() && c->object().tag == "MainCamera") return c;
    return nullptr;
}

}  // namespace rf
