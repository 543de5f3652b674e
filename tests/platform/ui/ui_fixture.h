// A fresh engine with a headless runner and a portrait screen, plus helpers
// that build canvases and rectangles the way scene builders do.
#pragma once

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/headless/headless.h"
#include "platform/render/camera.h"
#include "platform/ui/widgets.h"

namespace rf::test {

class UiFixture : public ::testing::Test {
protected:
    UiFixture() : savedScreen_(Input::screenWidth(), Input::screenHeight()) { Input::SetScreenSize(540, 960); }
    ~UiFixture() override { Input::SetScreenSize(savedScreen_.x, savedScreen_.y); }

    // An overlay canvas scaled from the 1080x1920 portrait reference.
    SceneObject* MakeCanvas(const std::string& name = "Canvas", float match = 0) {
        SceneObject* o = CreateObject(name);
        o->AddComponent<Canvas>();
        CanvasScaler* s = o->AddComponent<CanvasScaler>();
        s->referenceResolution = {1080, 1920};
        s->matchWidthOrHeight = match;
        return o;
    }
    // A rectangle anchored to one point of its parent.
    SceneObject* MakeRect(const std::string& name, SceneObject* parent, glm::vec2 anchor, glm::vec2 pivot,
                          glm::vec2 position, glm::vec2 size) {
        SceneObject* o = CreateObject(name, &parent->transform());
        o->AddComponent<UiRect>()->Place(anchor, pivot, position, size);
        return o;
    }
    // An image button; `clicks` counts its clicks.
    Button* MakeButton(const std::string& name, SceneObject* parent, glm::vec2 position, glm::vec2 size, int* clicks) {
        SceneObject* o = MakeRect(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
        o->AddComponent<Image>()->sprite = Sprites::Get("panel");
        Button* b = o->AddComponent<Button>();
        if (clicks) b->onClick.AddListener([clicks] { ++*clicks; });
        return b;
    }

    Engine engine;
    HeadlessRunner runner{engine};

private:
    glm::ivec2 savedScreen_;
};

// The rider's rule for a hold: the pointer is down and the UI did not take it.
class HoldRecorder : public SceneComponent {
public:
    int framesHeld = 0;
    void OnFrame() override {
        if (Input::GetPointer() && !Input::pointerCapturedByUI()) ++framesHeld;
    }
};

inline void ExpectRectNear(const RectF& actual, const RectF& expected, float tolerance = 0.01f) {
    EXPECT_NEAR(actual.min.x, expected.min.x, tolerance);
    EXPECT_NEAR(actual.min.y, expected.min.y, tolerance);
    EXPECT_NEAR(actual.size.x, expected.size.x, tolerance);
    EXPECT_NEAR(actual.size.y, expected.size.y, tolerance);
}

// Bounds of a draw command's vertices.
inline RectF Bounds(const UiDrawCommand& c) {
    glm::vec2 lo(1e30f), hi(-1e30f);
    for (const UiVertex& v : c.vertices) {
        lo = glm::min(lo, v.pos);
        hi = glm::max(hi, v.pos);
    }
    return RectF::FromMinMax(lo, hi);
}

}  // namespace rf::test
