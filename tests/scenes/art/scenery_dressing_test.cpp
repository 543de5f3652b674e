// The scenery dressing as the level shows it: a block fills the view behind
// the track without touching play, and blocks laid end to end make one strip.
#include <gtest/gtest.h>

#include "platform/physics/physics.h"
#include "scenes/art/scenery_dressing.h"
#include "tests/platform/render/render_fixture.h"

namespace rf {
namespace {

using testing_render::Describe;
using testing_render::IsSky;
using testing_render::Picture;
using testing_render::SameHue;

// The renderer tests' set-up: a fresh engine, a main camera, frames drawn offscreen.
class SceneryDressingTest : public testing_render::RenderTest {};

SceneObject* Block(glm::vec3 position, const SceneryLook& look, int layer = 9) {
    SceneObject* block = CreateObject("SceneryBlock");
    block->SetLayer(layer);
    block->transform().SetPosition(position);
    DressSceneryBlock(*block, look);
    return block;
}

TEST_F(SceneryDressingTest, SceneryBlockFillsTheViewBehindTheTrackWithoutTouchingPlay) {
    // Below the horizon, well behind the track, there is nothing but sky.
    const int row = static_cast<int>(Project({0, 0, -30}).y);
    auto skyInRow = [&](const Picture& pic) {
        int n = 0;
        for (int x = 0; x < kWidth; ++x) n += IsSky(pic.At(x, row));
        return n;
    };
    ASSERT_EQ(skyInRow(Frame()), kWidth);

    SceneryLook look;
    look.colors = {{0.9f, 0.5f, 0.3f}, {0.3f, 0.7f, 0.3f}, {0.5f, 0.7f, 0.9f}};
    SceneObject* block = Block({0, 0, -15}, look);
    const Picture dressed = Frame();
    EXPECT_EQ(skyInRow(dressed), 0) << "meadow, fence, trees and hills there now";
    EXPECT_TRUE(IsSky(dressed.At(kWidth / 2, kHeight - 3))) << "the sky stays above";
    // The near colour shows on the meadow just behind the track.
    const glm::ivec4 grass = dressed.At(Project({0, 0, -10.5f}));
    EXPECT_TRUE(SameHue(grass, {0.3f, 0.7f, 0.3f, 1}, 0.25f)) << Describe(grass);

    // Visuals only: no colliders, and every piece on the block's layer.
    ASSERT_GT(block->transform().childCount(), 5);
    for (Transform* child : block->transform().children()) {
        EXPECT_EQ(child->object().GetComponent<Collider>(), nullptr) << child->object().name();
        EXPECT_EQ(child->object().layer(), 9) << child->object().name();
        EXPECT_NE(child->object().GetComponent<MeshRenderer>(), nullptr) << child->object().name();
    }
    EXPECT_EQ(ScenerySkyColor(look.colors), glm::vec4(0.5f, 0.7f, 0.9f, 1));
    EXPECT_EQ(ScenerySkyColor({}), glm::vec4(0.52f, 0.78f, 0.95f, 1)) << "the prairie's sky by default";
}

TEST_F(SceneryDressingTest, BlocksLaidEndToEndMakeOneStrip) {
    SceneryLook look;
    look.length = 50;
    SceneObject* a = Block({0, 0, -15}, look);
    SceneObject* b = Block({50, 0, -15}, look);
    // The ridges meet at the same height where the blocks touch.
    for (const char* ridge : {"Ridge", "FarRidge"}) {
        SCOPED_TRACE(ridge);
        auto* ra = a->transform().Find(ridge)->object().GetComponent<MeshFilter>();
        auto* rb = b->transform().Find(ridge)->object().GetComponent<MeshFilter>();
        ASSERT_TRUE(ra && rb);
        float rightEdgeOfA = -1, leftEdgeOfB = -2;
        for (const glm::vec3& v : ra->vertices)
            if (v.y > 0 && v.x > 24.9f) rightEdgeOfA = v.y;
        for (const glm::vec3& v : rb->vertices)
            if (v.y > 0 && v.x < -24.9f) leftEdgeOfB = v.y;
        EXPECT_FLOAT_EQ(rightEdgeOfA, leftEdgeOfB);
    }
    // No gap in the meadow at the seam.
    camera->transform().SetPosition({25, 2, 10});
    const Picture pic = Frame();
    const glm::vec2 seam = Project({25, 0, -40});
    EXPECT_FALSE(IsSky(pic.At(seam))) << Describe(pic.At(seam));
}

}  // namespace
}  // namespace rf
