// The pointer picker: a camera ray from the pointer into the physics world,
// telling the component on the collider it hit of the press, the release and
// the tap (pressed and released on the same collider).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/headless/headless.h"
#include "platform/physics/physics.h"
#include "platform/picking/pointer_picker.h"
#include "platform/render/camera.h"

namespace rf {
namespace {

class Target : public PointerTarget {
public:
    std::vector<std::string>* journal = nullptr;
    void OnPointerDown() override { journal->push_back(name() + " down"); }
    void OnPointerUp() override { journal->push_back(name() + " up"); }
    void OnPointerUpAsButton() override { journal->push_back(name() + " tap"); }
};

class PointerPickerTest : public ::testing::Test {
protected:
    PointerPickerTest() : saved_(Input::screenWidth(), Input::screenHeight()) {
        Input::SetScreenSize(540, 960);
        SceneObject* cam = CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->AddComponent<Camera>();  // at the origin, looking along +Z
        picker = cam->AddComponent<PointerPicker>();
    }
    ~PointerPickerTest() override { Input::SetScreenSize(saved_.x, saved_.y); }

    // A box `z` ahead of the camera, at `x` to the side.
    SceneObject* Box(const std::string& name, float x, float z, int layer = 0) {
        SceneObject* o = CreateObject(name);
        o->SetLayer(layer);
        o->transform().SetPosition({x, 0, z});
        o->AddComponent<BoxCollider>()->size = {2, 2, 2};
        o->AddComponent<Target>()->journal = &journal;
        return o;
    }
    glm::vec2 PixelOf(SceneObject* o) const { return glm::vec2(Camera::main()->WorldToScreenPoint(o->transform().position())); }
    // Held for `frames` frames at `at`, slid to `to` and released there (a
    // release is where the pointer last was).
    void Press(glm::vec2 at, int frames, glm::vec2 to) {
        for (int i = 0; i < frames; ++i) {
            runner.input().SetHeld(true, at);
            runner.RunFrame();
        }
        runner.input().SetHeld(true, to);
        runner.RunFrame();
        runner.input().SetHeld(false);
        runner.RunFrame();
    }

    Engine engine;
    HeadlessRunner runner{engine};
    PhysicsWorld& world = PhysicsWorld::Ensure(engine);
    PointerPicker* picker = nullptr;
    std::vector<std::string> journal;
    glm::ivec2 saved_;
};

TEST_F(PointerPickerTest, PressAndReleaseOnOneColliderIsATap) {
    SceneObject* near = Box("near", 0, 6);
    Box("behind", 0, 12);  // hidden behind the near box
    SceneObject* side = Box("side", 2.2f, 10);
    struct Case {
        const char* what;
        SceneObject* pressOn;
        SceneObject* releaseOn;  // null: released over nothing
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"tap", near, near, {"near down", "near up", "near tap"}},
        {"slid off", near, nullptr, {"near down", "near up"}},
        {"slid onto another", near, side, {"near down", "near up"}},
        {"slid on from nothing", nullptr, side, {}},
        {"side tap", side, side, {"side down", "side up", "side tap"}},
    };
    const glm::vec2 nothing{30, 930};
    for (const Case& c : cases) {
        journal.clear();
        Press(c.pressOn ? PixelOf(c.pressOn) : nothing, 3, c.releaseOn ? PixelOf(c.releaseOn) : nothing);
        EXPECT_EQ(journal, c.calls) << c.what;
    }
}

TEST_F(PointerPickerTest, AHeldPointerSendsNothingUntilItIsReleased) {
    SceneObject* box = Box("box", 0, 6);
    runner.input().SetHeld(true, PixelOf(box));
    runner.RunFrames(20);
    EXPECT_EQ(journal, (std::vector<std::string>{"box down"}));
    runner.input().SetHeld(false, PixelOf(box));
    runner.RunFrames(3);
    EXPECT_EQ(journal, (std::vector<std::string>{"box down", "box up", "box tap"}));
}

TEST_F(PointerPickerTest, TheTargetOfACollidersBodyAndTheLayerMask) {
    // A collider on a child of a body with the target: the body's object hears.
    SceneObject* body = CreateObject("body");
    body->transform().SetPosition({0, 0, 8});
    body->AddComponent<Rigidbody>()->SetKinematic(true);
    body->AddComponent<Target>()->journal = &journal;
    SceneObject* part = CreateObject("part", &body->transform());
    part->AddComponent<BoxCollider>()->size = {2, 2, 2};
    Press(PixelOf(body), 2, PixelOf(body));
    EXPECT_EQ(journal, (std::vector<std::string>{"body down", "body up", "body tap"}));

    journal.clear();
    Destroy(body);
    runner.RunFrame();
    SceneObject* masked = Box("masked", 0, 6, 5);
    picker->layerMask = ~(1u << 5);
    Press(PixelOf(masked), 2, PixelOf(masked));
    EXPECT_TRUE(journal.empty()) << "a layer left out of the mask is not picked";
}

TEST_F(PointerPickerTest, ADestroyedTargetHearsNoRelease) {
    SceneObject* box = Box("box", 0, 6);
    runner.input().SetHeld(true, PixelOf(box));
    runner.RunFrame();
    Destroy(box);
    runner.RunFrame();
    runner.input().SetHeld(false);
    runner.RunFrame();
    EXPECT_EQ(journal, (std::vector<std::string>{"box down"}));
}

}  // namespace
}  // namespace rf
