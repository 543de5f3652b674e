// A camera's conversions between the world and its picture: a screen point at
// a depth back to the world, and the ray through a pixel.
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/headless/headless.h"
#include "platform/render/camera.h"

namespace rf {
namespace {

// Fixes the screen at 540 by 960 for each test, because pixel coordinates depend on its size. The
// size is set through static calls on Input, so the destructor puts the old one back for whatever
// test runs next.
class CameraTest : public ::testing::Test {
protected:
    // The initializer reads the old size before the body overwrites it.
    CameraTest() : saved_(Input::screenWidth(), Input::screenHeight()) { Input::SetScreenSize(540, 960); }
    ~CameraTest() override { Input::SetScreenSize(saved_.x, saved_.y); }

    Camera* Make(glm::vec3 position, glm::vec3 euler) {
        SceneObject* o = CreateObject("Camera");
        o->transform().SetPosition(position);
        o->transform().SetEulerAngles(euler);
        return o->AddComponent<Camera>();
    }

    Engine engine;
    // Takes a reference to the engine, so it must stay declared after it.
    HeadlessRunner runner{engine};
    glm::ivec2 saved_;
};

TEST_F(CameraTest, ScreenToWorldPointUndoesWorldToScreenPoint) {
    struct Pose {
        glm::vec3 position, euler;
    };
    // Unturned at the origin, pitched only, then turned about all three axes.
    const Pose poses[] = {{{0, 0, 0}, {0, 0, 0}}, {{0, 21, 0}, {50, 0, 0}}, {{3, -2, 7}, {10, 200, 15}}};
    for (const Pose& pose : poses) {
        Camera* cam = Make(pose.position, pose.euler);
        // Points in the camera's own space, so z is the depth to expect: (2, -1, 12) must give
        // screen.z 12 in every pose.
        for (glm::vec3 local : {glm::vec3(0, 0, 5), glm::vec3(2, -1, 12), glm::vec3(-4, 6, 30)}) {
            const glm::vec3 world = cam->transform().TransformPoint(local);
            const glm::vec3 screen = cam->WorldToScreenPoint(world);
            EXPECT_NEAR(screen.z, local.z, 1e-3f) << "the depth is the distance along the camera's forward axis";
            const glm::vec3 back = cam->ScreenToWorldPoint(screen);
            EXPECT_NEAR(glm::distance(back, world), 0, 2e-3f) << "pose " << pose.euler.x << " point z " << local.z;
        }
        Destroy(&cam->object());
        runner.RunFrame();
    }
}

TEST_F(CameraTest, TheRayThroughAPixelStartsAtTheCameraAndMeetsWhatProjectsThere) {
    Camera* cam = Make({1, 8, -3}, {35, 20, 0});
    // Half of 540 by 960, the middle of the picture.
    const Ray centre = cam->ScreenPointToRay({270, 480});
    EXPECT_NEAR(glm::distance(centre.origin, glm::vec3(1, 8, -3)), 0, 1e-4f);
    EXPECT_NEAR(glm::dot(centre.direction, cam->transform().forward()), 1, 1e-4f) << "the centre looks straight ahead";
    // Two opposite corners, where the ray leans furthest from forward, and one point between.
    for (glm::vec2 pixel : {glm::vec2(0, 0), glm::vec2(540, 960), glm::vec2(100, 700)}) {
        const Ray ray = cam->ScreenPointToRay(pixel);
        EXPECT_NEAR(glm::length(ray.direction), 1, 1e-5f);
        // Every point ahead along the ray projects to the same pixel, so the distance 25 is
        // arbitrary.
        const glm::vec3 screen = cam->WorldToScreenPoint(ray.GetPoint(25));
        EXPECT_NEAR(screen.x, pixel.x, 0.05f);
        EXPECT_NEAR(screen.y, pixel.y, 0.05f);
    }
}

}  // namespace
}  // namespace rf
