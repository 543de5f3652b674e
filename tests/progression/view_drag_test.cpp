// The map's drag view: a drag moves the camera along the path with the
// anchor trailing the finger, a press without movement stays a tap, taps are
// blocked for a moment after a drag, the glide fades after release, a press
// on a control never drags, and the view switched off keeps still.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/progression/map_fixture.h"

namespace rf {
namespace {

using test::MapTest;

TEST_F(MapTest, APressWithoutMovementIsATapAndSelects) {
    OpenMap({{"LevelIndex", 7}});
    const float z = CameraZ();
    Tap(PixelOf(stages[5]), 20);
    EXPECT_FALSE(Drag()->isMoving);
    EXPECT_LE(Drag()->afterMoveTimer, 0) << "no drag, no tap block";
    EXPECT_NEAR(CameraZ(), z, 1e-5f);
    EXPECT_EQ(SelectedStages(), std::vector<int>{5});
}

TEST_F(MapTest, TheDragThresholdIsAVerticalWorldDistance) {
    OpenMap({{"LevelIndex", 7}});
    // The finger jumps down the screen one frame after the press; the gap
    // between anchor and finger decides.
    struct Case {
        float pixels;  // the finger's move down the screen in the press's first frame
        bool drags;
    };
    // After one frame the anchor has caught up dt * inertia of the move; the
    // rest is the gap, measured at the camera's height in depth.
    const float ahead = camera->transform().position().y;
    const float worldPerPixel = 2 * ahead * std::tan(glm::radians(camera->fieldOfView) * 0.5f) / 960.0f;
    const float keep = 1 - Time::deltaTime() * Drag()->inertia;
    for (const Case& c : {Case{4, false}, Case{12, false}, Case{40, true}, Case{120, true}}) {
        world.runner.input().SetHeld(true, {270, 600});
        world.runner.RunFrame();
        world.runner.input().SetHeld(true, {270, 600 - c.pixels});
        world.runner.RunFrame();
        const float gap = std::abs(Drag()->direction.y / Drag()->moveSpeed);
        EXPECT_EQ(Drag()->isMoving, gap > Drag()->startMoveY) << c.pixels;
        EXPECT_EQ(Drag()->isMoving, c.drags) << c.pixels << " px, gap " << gap << " world units";
        EXPECT_LE(gap, c.pixels * keep * worldPerPixel * 1.01f) << "the gap's height is at most the screen-up move";
        // Held still, the drag stays a drag while the button is held.
        world.runner.RunFrames(30);
        EXPECT_EQ(Drag()->isMoving, c.drags);
        world.runner.input().SetHeld(false, {270, 600 - c.pixels});
        world.runner.RunFrames(60);
    }
}

TEST_F(MapTest, DraggingDownMovesAlongThePathAndBlocksTapsForHalfASecond) {
    OpenMap({{"LevelIndex", 0}});
    const float z = CameraZ();
    DragBy({270, 700}, {0, -12}, 12);
    EXPECT_GT(CameraZ(), z + 1) << "pulling the map down brings the stages ahead nearer";
    EXPECT_FALSE(Drag()->isMoving);
    EXPECT_NEAR(Drag()->afterMoveTimer, Drag()->afterMoveTimeCantClick - Time::deltaTime(), 1e-4f);

    // A tap inside the block does not select, one after it does.
    world.runner.RunFrames(10);
    Tap(PixelOf(stages[3]));
    EXPECT_EQ(SelectedStages(), std::vector<int>{0}) << "blocked " << Drag()->afterMoveTimer;
    world.runner.RunFrames(30);
    EXPECT_LE(Drag()->afterMoveTimer, 0);
    Tap(PixelOf(stages[3]));
    EXPECT_EQ(SelectedStages(), std::vector<int>{3});
}

TEST_F(MapTest, DraggingUpGoesBackAndTheCameraStopsAtTheFirstStage) {
    OpenMap({{"LevelIndex", 12}});
    const float z = CameraZ();
    DragBy({270, 300}, {0, 14}, 10);
    world.runner.RunFrames(40);
    EXPECT_LT(CameraZ(), z - 1);
    DragBy({270, 200}, {0, 30}, 20);
    world.runner.RunFrames(80);
    EXPECT_NEAR(CameraZ(), map->cameraMinZ(), 1e-4f);
}

TEST_F(MapTest, AfterReleaseTheGlideFadesByTheInertiaEveryFrame) {
    OpenMap({{"LevelIndex", 0}});
    DragBy({270, 800}, {0, -20}, 8);
    const float keep = 1 - Time::deltaTime() * Drag()->inertia;
    float previous = Drag()->direction.y;
    ASSERT_GT(previous, 0.05f);
    for (int frame = 0; frame < 20; ++frame) {
        const float before = CameraZ();
        world.runner.RunFrame();
        const float now = Drag()->direction.y;
        EXPECT_NEAR(now, previous * keep, 1e-5f) << "frame " << frame;
        EXPECT_NEAR(CameraZ() - before, now, 1e-4f) << "the view moves by the glide";
        previous = now;
    }
}

TEST_F(MapTest, SwitchedOffTheDragViewKeepsItsStateAndResumesFromIt) {
    OpenMap({{"LevelIndex", 0}});
    DragBy({270, 800}, {0, -20}, 8);
    world.runner.RunFrames(3);
    ViewDrag* drag = Drag();
    const glm::vec3 direction = drag->direction;
    const float timer = drag->afterMoveTimer;
    drag->SetEnabled(false);
    const float z = CameraZ();
    world.runner.input().SetHeld(true, {270, 500});
    world.runner.RunFrames(10);
    world.runner.input().SetHeld(false);
    world.runner.RunFrames(10);
    EXPECT_NEAR(CameraZ(), z, 1e-5f);
    EXPECT_EQ(drag->direction, direction);
    EXPECT_EQ(drag->afterMoveTimer, timer);
    drag->SetEnabled(true);
    world.runner.RunFrame();
    EXPECT_NEAR(drag->direction.y, direction.y * (1 - Time::deltaTime() * drag->inertia), 1e-5f);
    EXPECT_GT(CameraZ(), z);
}

TEST_F(MapTest, APressOnAControlNeverDragsTheMap) {
    OpenMap({{"LevelIndex", 3}, {"GoFrom", std::string("L2")}});
    const float z = CameraZ();
    DragBy(PixelOf(PlayButton()), {0, 25}, 10);
    world.runner.RunFrames(30);
    EXPECT_NEAR(CameraZ(), z, 1e-5f);
    EXPECT_FALSE(Drag()->isMoving);
    EXPECT_EQ(Active(), "Map") << "the press slid off the button: no click";
}

}  // namespace
}  // namespace rf
