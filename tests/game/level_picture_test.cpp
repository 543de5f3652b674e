// An offscreen frame of a real level shows the ground, the pads, the rider
// and, at the finish, the horse where they project.
#include <gtest/gtest.h>

#include "game/bouncer.h"
#include "game/game_controller.h"
#include "game/horse.h"
#include "game/level_generator.h"
#include "game/player_controller.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "tests/game/game_fixture.h"
#include "tests/platform/render/render_fixture.h"

namespace rf {
namespace {

using testing_render::Describe;
using testing_render::Picture;
using testing_render::SameHue;

class LevelPictureTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 270;   // pixels
    static constexpr int kHeight = 480;  // pixels
    void SetUp() override {
        Input::SetScreenSize(kWidth, kHeight);
        VuvavevAzi::ResetForNewRun();
        ASSERT_TRUE(InstallGameScenes(LevelSceneOptions::ForLevelTools()));
        ASSERT_TRUE(engine.scenes().LoadScene("level_01"));
        runner.RunFrames(20);
        ASSERT_NE(GameController::instance.Get(), nullptr);
    }
    void TearDown() override { Input::SetScreenSize(540, 960); }
    Picture Frame() { return testing_render::CaptureFrame(kWidth, kHeight); }
    // True when some pixel within `radius` of `at` has the hue of one of `colours`
    // (the rider's parts are only a few pixels wide at this size).
    static bool Near(const Picture& pic, glm::vec2 at, std::initializer_list<glm::vec4> colours, int radius = 4) {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                for (const glm::vec4& c : colours)
                    if (SameHue(pic.At(at + glm::vec2(dx, dy)), c, 0.25f)) return true;
        return false;
    }
    glm::vec2 Project(glm::vec3 p) const {
        const glm::vec3 s = Camera::main()->WorldToScreenPoint(p);
        return {s.x, s.y};
    }

    test::StoreScope store;
    Engine engine;
    HeadlessRunner runner{engine};
};

TEST_F(LevelPictureTest, GroundPadsAndRiderShowWhereTheyProject) {
    const Picture pic = Frame();
    LevelGenerator* gen = LevelGenerator::instance.Get();
    ASSERT_NE(gen, nullptr);
    Bouncer* start = gen->startBouncer.Get();
    ASSERT_NE(start, nullptr);
    // The start pad's cushion, its front face beside the rider's feet (the
    // springs below it leave gaps).
    const glm::vec3 startFace = start->transform().position() + glm::vec3(1.0f, 0.14f, 1.0f);
    EXPECT_TRUE(SameHue(pic.At(Project(startFace)), {0.35f, 0.7f, 0.95f, 1})) << Describe(pic.At(Project(startFace)));
    // The ground in front of the track.
    const glm::vec3 ground{start->transform().position().x + 3, -0.05f, 8};
    const glm::ivec4 g = pic.At(Project(ground));
    EXPECT_GT(g.g, g.b) << Describe(g);
    EXPECT_GT(g.g, g.r) << Describe(g);
    // The rider: its pelvis (jeans) stands on the start pad.
    PlayerController* rider = GameController::instance.Get()->playerController.Get();
    const glm::vec3 pelvis = rider->baseRigidbody->transform().position();
    EXPECT_TRUE(Near(pic, Project(pelvis), {{0.2f, 0.35f, 0.7f, 1}, {0.95f, 0.55f, 0.15f, 1}}))
        << Describe(pic.At(Project(pelvis)));
    // Beside the rider, well clear of it, no rider colour.
    EXPECT_FALSE(Near(pic, Project(pelvis + glm::vec3(0, 3.5f, 0)), {{0.2f, 0.35f, 0.7f, 1}}));

    // The next pad, once the rider comes down toward it (the camera follows the rider).
    Bouncer* next = gen->bouncers.size() > 1 ? gen->bouncers[1].bouncer.Get() : nullptr;
    ASSERT_NE(next, nullptr);
    GameController::instance.Get()->startJumpButton->Click();
    const float nextX = next->transform().position().x;
    ASSERT_TRUE(runner.RunUntil([&] { return rider->baseRigidbody->transform().position().x > nextX - 4; }, 300));
    const Picture approach = Frame();
    const glm::vec3 nextFace = next->transform().position() + glm::vec3(0.8f, 0.14f, 1.0f);
    EXPECT_TRUE(SameHue(approach.At(Project(nextFace)), {0.95f, 0.35f, 0.45f, 1}))
        << Describe(approach.At(Project(nextFace)));
}

TEST_F(LevelPictureTest, TheHorseIsInViewOnceTheRiderHasMountedIt) {
    GameController::instance.Get()->startJumpButton->Click();
    ASSERT_TRUE(runner.RunUntil([] { return GameController::instance.Get()->state() == AttemptState::Finished; }, 900));
    runner.RunFrames(2);
    const Picture pic = Frame();
    HorseScript* horse = HorseScript::instance.Get();
    ASSERT_NE(horse, nullptr);
    // The horse's flank: the body bone, a metre above the hooves.
    const glm::vec3 flank = horse->transform().position() + glm::vec3(0, 1.15f, 0.3f);
    const glm::ivec4 h = pic.At(Project(flank));
    EXPECT_TRUE(SameHue(h, {0.55f, 0.33f, 0.18f, 1}, 0.25f) || SameHue(h, {0.2f, 0.35f, 0.7f, 1}, 0.25f) ||
                SameHue(h, {0.95f, 0.55f, 0.15f, 1}, 0.25f))
        << "horse or its rider expected, got " << Describe(h);
}

}  // namespace
}  // namespace rf
