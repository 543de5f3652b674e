// The world's lighting for the renderer: one directional light (the sun), a
// sky/ground ambient, and distance fog that fades far things into the sky's
// horizon colour. A scene builder may change them (a world's own mood); the
// defaults give a bright midday meadow.
#pragma once

#include <glm/glm.hpp>

namespace rf {

struct RenderSettings {
    glm::vec3 lightDirection{0.35f, -0.8f, -0.5f};  // world direction the light travels (normalised on use)
    glm::vec3 lightColor{0.62f, 0.6f, 0.55f};       // linear multiplier of surface colour
    glm::vec3 skyAmbient{0.52f, 0.55f, 0.62f};      // ambient on faces turned up
    glm::vec3 groundAmbient{0.36f, 0.34f, 0.3f};    // ambient on faces turned down
    float fogStart = 55;    // world units from the camera where fog begins
    float fogEnd = 260;     // world units where fog reaches fogMaximum
    float fogMaximum = 0.85f;  // 0..1, the most a far surface takes of the fog colour
    // The sky gradient of a Skybox camera, from its background colour:
    // zenith = background * zenithScale, horizon = background blended toward white.
    float zenithScale = 0.78f;       // multiplier
    float horizonWhiteness = 0.5f;   // 0..1

    // The settings every renderer reads.
    static RenderSettings& Current() {
        static RenderSettings settings;
        return settings;
    }
    static void Reset() { Current() = RenderSettings{}; }

    glm::vec3 Zenith(const glm::vec4& background) const { return glm::vec3(background) * zenithScale; }
    glm::vec3 Horizon(const glm::vec4& background) const {
        return glm::mix(glm::vec3(background), glm::vec3(1), horizonWhiteness);
    }
};

}  // namespace rf
