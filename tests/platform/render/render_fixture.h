// Shared set-up of the renderer tests: a fresh engine on the headless clock,
// a main camera, builders for coloured shapes, and frames drawn offscreen
// (software OpenGL through SDL's offscreen driver) read back as pictures.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/headless/headless.h"
#include "platform/render/camera.h"
#include "platform/render/draw_list.h"
#include "platform/render/effects.h"
#include "platform/render/render_settings.h"
#include "platform/sdl/offscreen.h"

namespace rf::testing_render {

// A frame as read back: RGBA8, origin bottom-left.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    glm::ivec4 At(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
    glm::ivec4 At(glm::vec2 p) const { return At(static_cast<int>(p.x), static_cast<int>(p.y)); }
};

// True when `pixel` has the hue of `color`: each channel over the largest
// one matches within `tolerance` (light and shade scale all channels alike).
inline bool SameHue(glm::ivec4 pixel, glm::vec4 color, float tolerance = 0.2f) {
    const glm::vec3 p(pixel);
    const float pm = std::max({p.r, p.g, p.b});
    const float cm = std::max({color.r, color.g, color.b});
    if (pm < 20 || cm <= 0) return pm < 20 && cm <= 0.08f;
    const glm::vec3 d = glm::abs(p / pm - glm::vec3(color) / cm);
    return d.r <= tolerance && d.g <= tolerance && d.b <= tolerance;
}

// The sky: blue is the largest channel by a clear margin.
inline bool IsSky(glm::ivec4 p) { return p.b > p.r + 15 && p.b >= p.g && p.b > 120; }

inline std::string Describe(glm::ivec4 p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " +
           std::to_string(p.a) + ")";
}

// The current scene drawn offscreen at `width` x `height` and read back.
inline Picture CaptureFrame(int width, int height) {
    Picture pic;
    pic.width = width;
    pic.height = height;
    std::string error;
    EXPECT_TRUE(RenderToPixels(width, height, &pic.rgba, &error)) << error;
    if (pic.rgba.size() != static_cast<size_t>(width * height * 4)) pic.rgba.assign(static_cast<size_t>(width * height * 4), 0);
    return pic;
}

inline const glm::vec4 kGroundGreen{0.45f, 0.75f, 0.35f, 1};
inline const glm::vec4 kRed{0.95f, 0.2f, 0.2f, 1};
inline const glm::vec4 kYellow{0.95f, 0.8f, 0.1f, 1};

class RenderTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 180;   // pixels
    static constexpr int kHeight = 320;  // pixels

    Engine engine;
    HeadlessRunner runner{engine};
    Camera* camera = nullptr;

    void SetUp() override {
        Input::SetScreenSize(kWidth, kHeight);
        UiDrawList::Current().Clear();
        RenderSettings::Reset();
        camera = MakeCamera("Main Camera", {0, 2, 10}, {8, 180, 0});
        camera->object().tag = "MainCamera";
    }
    void TearDown() override {
        UiDrawList::Current().Clear();
        Input::SetScreenSize(540, 960);
    }

    // A camera at `position` turned by Euler degrees; {0, 180, 0} looks along -Z.
    Camera* MakeCamera(const std::string& name, glm::vec3 position, glm::vec3 euler) {
        SceneObject* o = CreateObject(name);
        o->transform().SetPosition(position);
        o->transform().SetEulerAngles(euler);
        return o->AddComponent<Camera>();
    }

    SceneObject* Shape(const std::string& name, MeshShape shape, glm::vec3 position, glm::vec3 size, glm::vec4 color,
                       int layer = 0) {
        SceneObject* o = CreateObject(name);
        o->SetLayer(layer);
        o->transform().SetPosition(position);
        auto* mf = o->AddComponent<MeshFilter>();
        mf->shape = shape;
        mf->size = size;
        o->AddComponent<MeshRenderer>()->color = color;
        return o;
    }
    SceneObject* Ground() {
        return Shape("Ground", MeshShape::Box, {0, -0.5f, 0}, {60, 1, 30}, kGroundGreen);
    }

    glm::vec2 Project(glm::vec3 world, const Camera* cam = nullptr) const {
        const glm::vec3 p = (cam ? cam : camera)->WorldToScreenPoint(world);
        return {p.x, p.y};
    }

    Picture Frame() { return CaptureFrame(kWidth, kHeight); }
};

}  // namespace rf::testing_render
