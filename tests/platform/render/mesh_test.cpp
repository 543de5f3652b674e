// Custom meshes redrawn when their lists change, and multisampled edges.
#include <gtest/gtest.h>

#include "tests/platform/render/render_fixture.h"

namespace rf {
namespace {

using testing_render::IsSky;
using testing_render::RenderTest;
using testing_render::SameHue;

TEST_F(RenderTest, CustomMeshIsRedrawnWhenItsListsChange) {
    SceneObject* o = CreateObject("Flag");
    o->transform().SetPosition({0, 1.5f, 0});
    auto* mf = o->AddComponent<MeshFilter>();
    mf->shape = MeshShape::Custom;
    mf->vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    mf->triangles = {0, 1, 2, 0, 2, 3};
    o->AddComponent<MeshRenderer>()->color = testing_render::kRed;
    const glm::vec2 corner = Project({-0.8f, 2.3f, 0});
    EXPECT_TRUE(SameHue(Frame().At(corner), testing_render::kRed));

    // Edited in place: the new shape shows.
    mf->vertices[3] = {-1, -0.9f, 0};
    EXPECT_TRUE(IsSky(Frame().At(corner)));
    mf->vertices.push_back({-1, 1, 0});
    mf->triangles = {0, 1, 2, 0, 2, 4};
    EXPECT_TRUE(SameHue(Frame().At(corner), testing_render::kRed));
    // Back to the first shape: drawn from the copy kept for it.
    mf->vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    mf->triangles = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(SameHue(Frame().At(corner), testing_render::kRed));
}

TEST_F(RenderTest, MultisamplingSmoothsEdgesWhereItIsOn) {
    Shape("Box", MeshShape::Box, {0, 1.5f, 0}, {2, 2, 2}, {0, 0, 0, 1})
        ->GetComponent<MeshRenderer>()
        ->silhouette = true;
    camera->transform().SetEulerAngles({0, 180, 12});  // a slanted edge
    auto intermediate = [&](GlRendererOptions options) {
        std::string error;
        auto gl = OffscreenGl::Create(&error, options);
        EXPECT_TRUE(gl) << error;
        if (!gl) return -1;
        std::vector<uint8_t> px;
        EXPECT_TRUE(gl->RenderFrame(kWidth, kHeight, &px, &error)) << error;
        // Pixels neither black (box) nor sky-bright along the edges.
        int n = 0;
        for (size_t i = 0; i + 3 < px.size(); i += 4) {
            const int sum = px[i] + px[i + 1] + px[i + 2];
            n += sum > 30 && sum < 640;
        }
        return n;
    };
    GlRendererOptions off;
    off.msaaSamples = 0;
    GlRendererOptions on;
    on.msaaSamples = 4;
    on.msaaOnSoftwareGl = true;
    const int hard = intermediate(off), smooth = intermediate(on);
    EXPECT_GT(smooth, hard + 50) << "hard " << hard << ", smooth " << smooth;
}

}  // namespace
}  // namespace rf
