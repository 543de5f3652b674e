// Offscreen frames of small scenes: the colours a player sees where objects
// project, the sky where nothing is, layers hidden by a camera's culling
// mask, render textures, camera order, lines and particles.
#include <gtest/gtest.h>

#include "platform/physics/physics.h"
#include "platform/render/render_texture.h"
#include "tests/platform/render/render_fixture.h"

namespace rf {
namespace {

using testing_render::Describe;
using testing_render::IsSky;
using testing_render::kGroundGreen;
using testing_render::kRed;
using testing_render::kYellow;
using testing_render::Picture;
using testing_render::RenderTest;
using testing_render::SameHue;

// The probe points lie on surfaces the camera can see: the ground's top is at y -0.5 + 0.5 = 0,
// and the box's near face at z 1.4 / 2 = 0.7. Colours are compared by hue because light and shade
// change their brightness.
TEST_F(RenderTest, ObjectsShowTheirColoursWhereTheyProjectAndSkyElsewhere) {
    Ground();
    Shape("RedBox", MeshShape::Box, {-1.5f, 1, 0}, {1.4f, 1.4f, 1.4f}, kRed);
    // A capsule drawn from its collider: a muscle of the ragdoll looks like this.
    PhysicsWorld::Ensure(engine);
    // This object has no MeshFilter, so the collider's radius and height are the only source for
    // the drawn shape.
    SceneObject* muscle = CreateObject("Muscle");
    muscle->transform().SetPosition({1.5f, 1.2f, 0});
    auto* cap = muscle->AddComponent<CapsuleCollider>();
    cap->radius = 0.5f;
    cap->height = 2;
    muscle->AddComponent<MeshRenderer>()->color = kYellow;
    runner.RunFrame();

    const Picture pic = Frame();
    const glm::ivec4 ground = pic.At(Project({0, 0, 4}));
    const glm::ivec4 box = pic.At(Project({-1.5f, 1, 0.7f}));
    const glm::ivec4 capsule = pic.At(Project({1.5f, 1.2f, 0.5f}));
    // Rows count from the bottom, so kHeight - 4 = 316 is close to the top edge, above all three
    // objects.
    const glm::ivec4 sky = pic.At(kWidth / 2, kHeight - 4);
    EXPECT_TRUE(SameHue(ground, kGroundGreen)) << "ground " << Describe(ground);
    EXPECT_TRUE(SameHue(box, kRed)) << "box " << Describe(box);
    EXPECT_TRUE(SameHue(capsule, kYellow)) << "capsule " << Describe(capsule);
    EXPECT_TRUE(IsSky(sky)) << "sky " << Describe(sky);
    // The capsule is round: just beside its side, level with its middle, is sky.
    const glm::ivec4 beside = pic.At(Project({1.5f + 0.75f, 1.9f, 0}));
    // The capsule's side is at x 1.5 + 0.5 = 2, so the probe at x 2.25 is 0.25 clear of it. A box
    // or an oversized capsule would show yellow here.
    EXPECT_TRUE(IsSky(beside)) << "beside the capsule " << Describe(beside);
}

TEST_F(RenderTest, EveryShapeIsDrawnAtItsPlace) {
    struct Case {
        MeshShape shape;
        glm::vec3 size;
        glm::vec3 inside;  // a point inside the shape, relative to its centre
    };
    // Each point is on the side facing the camera: half of a depth of 1 gives z 0.5, while the
    // capsule uses its first size number, 0.4, as for a radius. The wedge's point is moved towards
    // the lower left, away from the centre.
    const Case cases[] = {
        {MeshShape::Box, {1, 1, 1}, {0, 0, 0.5f}},
        {MeshShape::Sphere, {1, 1, 1}, {0, 0, 0.5f}},
        {MeshShape::Cylinder, {1, 1, 1}, {0, 0, 0.5f}},
        {MeshShape::Capsule, {0.4f, 1.4f, 0}, {0, 0, 0.4f}},
        {MeshShape::Wedge, {1, 1, 1}, {-0.25f, -0.25f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        SceneObject* o = Shape("Shape", c.shape, {0, 1.5f, 0}, c.size, kRed);
        const Picture pic = Frame();
        const glm::ivec4 inside = pic.At(Project(glm::vec3(0, 1.5f, 0) + c.inside));
        EXPECT_TRUE(SameHue(inside, kRed)) << Describe(inside);
        // The unit shapes reach 0.5 to the side, so x 1.2 is well outside them. The ground is left
        // out of this test, so sky is what shows there.
        const glm::ivec4 outside = pic.At(Project({1.2f, 1.5f, 0}));
        EXPECT_TRUE(IsSky(outside)) << Describe(outside);
        // Every case uses the same position, so the shape must be hidden before the next one is
        // drawn. Otherwise an earlier red shape could make a missing one pass.
        o->SetActive(false);
    }
}

TEST_F(RenderTest, CustomTrianglesAreDrawnFromEitherSide) {
    SceneObject* o = CreateObject("Sail");
    o->transform().SetPosition({0, 1.5f, 0});
    auto* mf = o->AddComponent<MeshFilter>();
    mf->shape = MeshShape::Custom;
    mf->vertices = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    auto* r = o->AddComponent<MeshRenderer>();
    r->color = kYellow;
    // The second list names the same corners in reverse order. If back faces were culled, one of
    // the two windings would leave sky at the probe.
    for (std::vector<int> winding : {std::vector<int>{0, 1, 2}, std::vector<int>{0, 2, 1}}) {
        mf->triangles = winding;
        const Picture pic = Frame();
        // World y 1.2 is local y -0.3, where the triangle is still 0.65 wide on each side of the
        // middle.
        const glm::ivec4 p = pic.At(Project({0, 1.2f, 0}));
        EXPECT_TRUE(SameHue(p, kYellow)) << Describe(p);
    }
    // Indices out of range are skipped, not read.
    mf->triangles = {0, 1, 7};
    // Three vertices allow indices 0 to 2, so 7 drops the whole triangle. Sky here also shows that
    // the mesh drawn in the loop is not reused after its list changes.
    const Picture pic = Frame();
    EXPECT_TRUE(IsSky(pic.At(Project({0, 1.2f, 0}))));
}

// Exact channel values are checked, not SameHue, because a shaded sphere keeps its hue and would
// pass that test. Unlit, the colour is 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153.
TEST_F(RenderTest, SilhouetteIsFlatAndUnlit) {
    SceneObject* o = Shape("Locked", MeshShape::Sphere, {0, 1.5f, 0}, {1.5f, 1.5f, 1.5f}, {0.2f, 0.4f, 0.6f, 1});
    o->GetComponent<MeshRenderer>()->silhouette = true;
    const Picture pic = Frame();
    // Top, front and side of the sphere come out the very same colour.
    for (glm::vec3 p : {glm::vec3(0, 1.5f, 0.74f), glm::vec3(0, 2.1f, 0.3f), glm::vec3(-0.55f, 1.4f, 0.4f)}) {
        const glm::ivec4 px = pic.At(Project(p));
        EXPECT_NEAR(px.r, 51, 2) << Describe(px);
        EXPECT_NEAR(px.g, 102, 2) << Describe(px);
        EXPECT_NEAR(px.b, 153, 2) << Describe(px);
    }
}

// A camera draws a layer when the bit of that number is set in its mask: layer 5 is 1 << 5 = 32,
// and the ground is on the default layer 0, bit 0.
TEST_F(RenderTest, CullingMaskHidesLayers) {
    Ground();
    Shape("OnLayer5", MeshShape::Box, {0, 1.5f, 0}, {1.5f, 1.5f, 1.5f}, kRed, 5);
    struct Case {
        uint32_t mask;
        bool boxShown;
        bool groundShown;
    };
    const Case cases[] = {
        {0xffffffffu, true, true},
        {~(1u << 5), false, true},
        {1u << 5, true, false},
        {0u, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        camera->cullingMask = c.mask;
        const Picture pic = Frame();
        const glm::ivec4 box = pic.At(Project({0, 1.5f, 0.75f}));
        const glm::ivec4 ground = pic.At(Project({0, 0, 4}));
        EXPECT_EQ(SameHue(box, kRed), c.boxShown) << Describe(box);
        EXPECT_EQ(SameHue(ground, kGroundGreen), c.groundShown) << Describe(ground);
        // With the box hidden, the line of sight through this point passes over the ground's far
        // edge at z -15, so sky is expected whether or not the ground is drawn. Even mask 0 still
        // gets its sky painted.
        if (!c.boxShown) {
            EXPECT_TRUE(IsSky(box)) << Describe(box);
        }
    }
}

TEST_F(RenderTest, RenderTextureGetsThePixelsOfItsCamera) {
    // The box stands at x 50, far outside the main camera's view, so yellow can only reach the
    // texture through the second camera.
    Shape("Preview", MeshShape::Box, {50, 1, 0}, {1.5f, 1.5f, 1.5f}, kYellow, 7);
    RenderTexture texture(64, 48);
    Camera* shop = MakeCamera("PreviewCamera", {50, 1, 5}, {0, 180, 0});
    shop->targetTexture = &texture;
    shop->cullingMask = 1u << 7;
    shop->clearFlags = Camera::ClearFlags::SolidColor;
    shop->backgroundColor = {0, 0, 0, 0};
    // One Frame() call draws the screen and fills the texture, so the texels must be read after
    // it.
    const Picture pic = Frame();

    // Each texel is packed with red in the lowest byte and alpha in the highest, in rows of
    // texture.width.
    auto texel = [&](int x, int y) {
        const uint32_t v = texture.pixels.at(static_cast<size_t>(y * texture.width + x));
        return glm::ivec4(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >> 24);
    };
    ASSERT_EQ(texture.pixels.size(), 64u * 48u);
    EXPECT_TRUE(SameHue(texel(32, 24), kYellow)) << Describe(texel(32, 24));
    EXPECT_EQ(texel(1, 1), glm::ivec4(0, 0, 0, 0)) << "the clear colour around it";
    // Projected through the texture camera, the box's corner lands where WorldToScreenPoint says.
    const glm::vec3 corner = shop->WorldToScreenPoint({50.6f, 1.6f, 0.75f});
    // The projected point is 0.15 inside the box's real corner at (50.75, 1.75). One texel back
    // stays on the box and three texels outwards pass the corner, which holds only if screen x and
    // y grow along with world x and y.
    EXPECT_TRUE(SameHue(texel(static_cast<int>(corner.x) - 1, static_cast<int>(corner.y) - 1), kYellow));
    EXPECT_EQ(texel(static_cast<int>(corner.x) + 3, static_cast<int>(corner.y) + 3), glm::ivec4(0, 0, 0, 0));
    // It does not draw on the screen.
    EXPECT_TRUE(IsSky(pic.At(kWidth / 2, kHeight / 2))) << Describe(pic.At(kWidth / 2, kHeight / 2));
}

// The overlay camera has mask 0 and draws no objects, so its clear colour alone tells which camera
// painted last: 0.8 * 255 = 204 and 0.2 * 255 = 51. The higher depth draws later and covers the
// lower one.
TEST_F(RenderTest, CamerasDrawInDepthOrder) {
    Shape("Box", MeshShape::Box, {0, 2, 0}, {1.5f, 1.5f, 1.5f}, kRed);
    Camera* overlay = MakeCamera("Overlay", {0, 2, 10}, {0, 180, 0});
    overlay->clearFlags = Camera::ClearFlags::SolidColor;
    overlay->backgroundColor = {0.8f, 0.2f, 0.8f, 1};
    overlay->cullingMask = 0;
    struct Case {
        int overlayDepth;
        bool overlayOnTop;
    };
    for (const Case c : {Case{1, true}, Case{-1, false}}) {
        overlay->depth = c.overlayDepth;
        const Picture pic = Frame();
        const glm::ivec4 p = pic.At(kWidth / 2, kHeight - 4);
        EXPECT_EQ(p == glm::ivec4(204, 51, 204, 255), c.overlayOnTop) << Describe(p);
    }
    // A depth-only camera draws over the one before it without painting the sky.
    overlay->depth = 1;
    // Clearing depth only keeps the main camera's colours, so the sky at the top must survive
    // although the overlay now draws last.
    overlay->clearFlags = Camera::ClearFlags::Depth;
    overlay->cullingMask = 0xffffffffu;
    const Picture pic = Frame();
    EXPECT_TRUE(IsSky(pic.At(kWidth / 2, kHeight - 4)));
    EXPECT_TRUE(SameHue(pic.At(Project({0, 2, 0.75f})), kRed));
}

TEST_F(RenderTest, NoCameraLeavesADarkScreen) {
    camera->SetEnabled(false);
    const Picture pic = Frame();
    const glm::ivec4 p = pic.At(kWidth / 2, kHeight / 2);
    // The sky needs blue above 120, so a sum below 90 rules it out.
    EXPECT_LT(p.r + p.g + p.b, 90) << Describe(p);
}

TEST_F(RenderTest, LineRendererDrawsAWideRibbon) {
    SceneObject* o = CreateObject("Arc");
    auto* line = o->AddComponent<LineRenderer>();
    line->positions = {{-3, 3, 0}, {0, 3.5f, 0}, {3, 3, 0}};
    line->width = 0.3f;
    line->color = {0.1f, 0.2f, 0.95f, 1};
    const Picture pic = Frame();
    // The probe is the middle of the first segment, (-3, 3) to (0, 3.5). The near-exact values,
    // 0.1 * 255 = 25.5 and 0.95 * 255 = 242, mean the ribbon is unlit.
    const glm::ivec4 on = pic.At(Project({-1.5f, 3.25f, 0}));
    EXPECT_NEAR(on.r, 26, 3) << Describe(on);
    EXPECT_NEAR(on.b, 242, 3) << Describe(on);
    // The ribbon reaches only about 0.15 from its centre line, and y 4 is 0.75 above it.
    EXPECT_TRUE(IsSky(pic.At(Project({-1.5f, 4, 0}))));
}

TEST_F(RenderTest, ParticlesShowWhilePlayingAndFadeAfterTheBurst) {
    SceneObject* o = CreateObject("HitParticles");
    o->transform().SetPosition({0, 2, 0});
    auto* ps = o->AddComponent<ParticleSystem>();
    ps->color = {1, 0.1f, 0.1f, 1};
    ps->burstCount = 40;
    ps->startSize = 0.5f;
    // A frame runs before Play(), so the zero count below shows that the burst does not start by
    // itself.
    runner.RunFrame();

    auto redPixels = [&](const Picture& pic) {
        int n = 0;
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x) {
                const glm::ivec4 p = pic.At(x, y);
                // The particle colour is about (255, 26, 26), which passes these limits; sky, with
                // blue above 120, cannot be counted.
                n += p.r > 150 && p.g < 90 && p.b < 90;
            }
        return n;
    };
    EXPECT_EQ(redPixels(Frame()), 0) << "not played yet";
    ps->Play();
    runner.RunFrames(6);
    EXPECT_GT(redPixels(Frame()), 50) << "a tenth of a second into the burst";
    // Sixty more frames outlast the burst, so both the playing state and the picture must be clear
    // of it.
    runner.RunFrames(60);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_EQ(redPixels(Frame()), 0) << "after the burst";
}

TEST_F(RenderTest, SkinnedRendererDrawsBonesWithoutTheirOwnRenderer) {
    SceneObject* horse = CreateObject("Preset");
    horse->transform().SetPosition({0, 1.5f, 0});
    // The parent has a colour but no mesh of its own. A child with a MeshFilter and no
    // MeshRenderer takes that colour, and a child with its own MeshRenderer keeps its own.
    horse->AddComponent<SkinnedMeshRenderer>()->color = {0.55f, 0.33f, 0.18f, 1};
    SceneObject* bone = CreateObject("Body", &horse->transform());
    auto* mf = bone->AddComponent<MeshFilter>();
    mf->size = {2, 1, 1};
    SceneObject* painted = CreateObject("Mane", &horse->transform());
    // The local offset of 1 adds to the parent's 1.5, which puts this box's centre at y 2.5, where
    // the last check looks.
    painted->transform().SetLocalPosition({0, 1, 0});
    auto* mf2 = painted->AddComponent<MeshFilter>();
    mf2->size = {0.8f, 0.5f, 0.5f};
    painted->AddComponent<MeshRenderer>()->color = kYellow;
    const Picture pic = Frame();
    EXPECT_TRUE(SameHue(pic.At(Project({0.5f, 1.5f, 0.5f})), {0.55f, 0.33f, 0.18f, 1}));
    EXPECT_TRUE(SameHue(pic.At(Project({0, 2.5f, 0.25f})), kYellow));
}

TEST_F(RenderTest, InactiveObjectsAndDisabledRenderersAreNotDrawn) {
    SceneObject* a = Shape("A", MeshShape::Box, {-1.2f, 1.5f, 0}, glm::vec3(1), kRed);
    SceneObject* b = Shape("B", MeshShape::Box, {1.2f, 1.5f, 0}, glm::vec3(1), kRed);
    // The two boxes are hidden in different ways, one by its whole object and one by its renderer
    // alone, so each path is checked separately.
    a->SetActive(false);
    b->GetComponent<MeshRenderer>()->SetEnabled(false);
    const Picture pic = Frame();
    EXPECT_TRUE(IsSky(pic.At(Project({-1.2f, 1.5f, 0.5f}))));
    EXPECT_TRUE(IsSky(pic.At(Project({1.2f, 1.5f, 0.5f}))));
}

}  // namespace
}  // namespace rf
