#include "scenes/art/splash_art.h"

#include <cmath>

#include <glm/glm.hpp>

#include "platform/ui/sprites.h"

namespace rf {
namespace {

constexpr int kWidth = 270, kHeight = 480;  // a quarter of the 1080 x 1920 portrait reference

glm::vec4 Sky(float t) {  // t: 0 at the horizon, 1 at the top
    const glm::vec3 low{1.0f, 0.62f, 0.3f}, mid{0.93f, 0.4f, 0.42f}, high{0.22f, 0.2f, 0.45f};
    const glm::vec3 c = t < 0.45f ? glm::mix(low, mid, t / 0.45f) : glm::mix(mid, high, (t - 0.45f) / 0.55f);
    return glm::vec4(c, 1);
}

// Rolling hills: signed distance to a wavy horizon of height `base`.
float Hills(glm::vec2 p, float base, float amp, float freq, float phase) {
    return p.y - (base + amp * std::sin(p.x * freq + phase));
}

// A horseshoe opening downwards: a thick ring with its lower part cut away.
float Horseshoe(glm::vec2 p, glm::vec2 c, float radius, float half) {
    const glm::vec2 d = p - c;
    const float ring = std::abs(glm::length(d) - radius) - half;
    const float cut = -(d.y + radius * 0.55f);  // inside where d.y is below the cut
    return std::max(ring, cut);
}

std::shared_ptr<const Sprite> Draw() {
    SpriteCanvas canvas(kWidth, kHeight);
    const float horizon = 150;
    canvas.Fill(glm::vec4(1), [&](glm::vec2) { return -1.0f; });  // opaque base
    for (int y = 0; y < kHeight; ++y) {
        const float fromBottom = static_cast<float>(kHeight - 1 - y);
        const glm::vec4 sky = Sky(glm::clamp((fromBottom - horizon) / (kHeight - horizon), 0.0f, 1.0f));
        for (int x = 0; x < kWidth; ++x) canvas.Blend(x, y, sky, 1);
    }
    canvas.Fill({1.0f, 0.88f, 0.55f, 1}, [&](glm::vec2 p) { return Sdf::Circle(p, {180, 175}, 46); });
    canvas.Fill({0.36f, 0.55f, 0.36f, 1}, [&](glm::vec2 p) { return Hills(p, 165, 14, 0.035f, 0.6f); });
    canvas.Fill({0.27f, 0.45f, 0.28f, 1}, [&](glm::vec2 p) { return Hills(p, 130, 10, 0.05f, 2.0f); });
    canvas.Fill({0.2f, 0.36f, 0.22f, 1}, [&](glm::vec2 p) { return Hills(p, 95, 7, 0.07f, 4.0f); });
    // The flip: a dotted arc rising from the left and falling to the right.
    for (int i = 0; i <= 10; ++i) {
        const float a = 3.14159265f * (0.1f + 0.08f * static_cast<float>(i));
        const glm::vec2 dot{135 - 95 * std::cos(a), 250 + 80 * std::sin(a)};
        canvas.Fill({1, 1, 1, 0.85f}, [&](glm::vec2 p) { return Sdf::Circle(p, dot, 3.2f); });
    }
    canvas.Fill({0.98f, 0.8f, 0.25f, 1}, [&](glm::vec2 p) { return Horseshoe(p, {135, 285}, 30, 8); });
    for (float side : {-1.0f, 1.0f})
        for (float k : {0.2f, 0.55f, 0.9f}) {
            const float a = 3.14159265f * (0.5f + side * 0.5f * k);
            const glm::vec2 nail = glm::vec2(135, 285) + 30.0f * glm::vec2(std::cos(a), std::sin(a));
            canvas.Fill({0.55f, 0.35f, 0.15f, 1}, [&](glm::vec2 p) { return Sdf::Circle(p, nail, 2.2f); });
        }
    return Sprites::FromTexture(canvas.Finish(), "splash");
}

}  // namespace

std::shared_ptr<const Sprite> SplashPicture() {
    static const std::shared_ptr<const Sprite> picture = Draw();
    return picture;
}

}  // namespace rf
