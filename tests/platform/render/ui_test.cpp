// The UI draw list over the 3D picture: solid and textured triangles in
// screen pixels from the bottom-left, clipping, texture updates.
#include <gtest/gtest.h>

#include "tests/platform/render/render_fixture.h"

namespace rf {
namespace {

using testing_render::Describe;
using testing_render::IsSky;
using testing_render::Picture;
using testing_render::RenderTest;

// Two triangles covering [x0, x1] x [y0, y1], uv 0..1 from the bottom-left.
std::vector<UiVertex> Quad(float x0, float y0, float x1, float y1, glm::vec4 color) {
    const UiVertex a{{x0, y0}, {0, 0}, color}, b{{x1, y0}, {1, 0}, color}, c{{x1, y1}, {1, 1}, color},
        d{{x0, y1}, {0, 1}, color};
    return {a, b, c, a, c, d};
}

UiDrawCommand Command(std::vector<UiVertex> vertices, const UiTexture* texture = nullptr) {
    UiDrawCommand c;
    c.vertices = std::move(vertices);
    c.texture = texture;
    return c;
}

// An RGBA texture at its first version.
UiTexture RgbaTexture(int id, int width, int height, std::vector<uint8_t> rgba) {
    UiTexture t;
    t.id = id;
    t.width = width;
    t.height = height;
    t.rgba = std::move(rgba);
    t.version = 1;
    return t;
}

// The UI becomes one white quad over [0, size]^2 showing `texture`.
void ShowTexturedQuad(const UiTexture& texture, float size) {
    UiDrawList::Current().Clear();
    UiDrawList::Current().Add(Command(Quad(0, 0, size, size, {1, 1, 1, 1}), &texture));
}

TEST_F(RenderTest, UiQuadsDrawOverTheSceneInScreenPixels) {
    UiDrawList::Current().Add(Command(Quad(10, 20, 60, 50, {0.2f, 0.4f, 0.8f, 1})));
    const Picture pic = Frame();
    EXPECT_EQ(pic.At(30, 30), glm::ivec4(51, 102, 204, 255)) << Describe(pic.At(30, 30));
    EXPECT_FALSE(pic.At(30, 55) == glm::ivec4(51, 102, 204, 255)) << "above the quad";
    EXPECT_FALSE(pic.At(65, 30) == glm::ivec4(51, 102, 204, 255)) << "right of the quad";
}

TEST_F(RenderTest, UiAlphaBlendsAndLaterCommandsDrawOnTop) {
    UiDrawList::Current().Add(Command(Quad(0, 0, 100, 100, {1, 1, 1, 1})));
    UiDrawList::Current().Add(Command(Quad(0, 0, 50, 100, {0, 0, 0, 0.5f})));
    UiDrawList::Current().Add(Command(Quad(60, 0, 100, 100, {0.2f, 0.8f, 0.2f, 1})));
    const Picture pic = Frame();
    EXPECT_NEAR(pic.At(20, 50).r, 128, 2) << "half black over white";
    EXPECT_EQ(pic.At(55, 50), glm::ivec4(255, 255, 255, 255));
    EXPECT_EQ(pic.At(80, 50), glm::ivec4(51, 204, 51, 255));
}

TEST_F(RenderTest, UiClipRectCutsACommand) {
    UiDrawCommand c = Command(Quad(0, 0, 100, 100, {0.8f, 0.2f, 0.2f, 1}));
    c.clipRect = {20, 30, 40, 20};  // x 20..60, y 30..50
    UiDrawList::Current().Add(std::move(c));
    const Picture pic = Frame();
    EXPECT_EQ(pic.At(40, 40), glm::ivec4(204, 51, 51, 255));
    for (glm::ivec2 outside : {glm::ivec2(10, 40), glm::ivec2(70, 40), glm::ivec2(40, 25), glm::ivec2(40, 55)})
        EXPECT_TRUE(IsSky(pic.At(outside.x, outside.y))) << outside.x << "," << outside.y;
}

TEST_F(RenderTest, UiTexturesAreSampledAndUploadedAgainWhenTheirVersionChanges) {
    // 2x2 texels: row 0 (uv y = 0, the bottom here) red, green; row 1 blue, white.
    UiTexture tex = RgbaTexture(7, 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    auto draw = [&] {
        ShowTexturedQuad(tex, 80);
        return Frame();
    };
    Picture pic = draw();
    EXPECT_EQ(pic.At(10, 10), glm::ivec4(255, 0, 0, 255)) << Describe(pic.At(10, 10));
    EXPECT_EQ(pic.At(70, 10), glm::ivec4(0, 255, 0, 255)) << Describe(pic.At(70, 10));
    EXPECT_EQ(pic.At(10, 70), glm::ivec4(0, 0, 255, 255)) << Describe(pic.At(10, 70));
    EXPECT_EQ(pic.At(70, 70), glm::ivec4(255, 255, 255, 255)) << Describe(pic.At(70, 70));

    // Same version: the uploaded copy stays. New version: the new texels show.
    tex.rgba[0] = 0;
    tex.rgba[2] = 255;
    pic = draw();
    EXPECT_EQ(pic.At(10, 10), glm::ivec4(255, 0, 0, 255));
    tex.version = 2;
    pic = draw();
    EXPECT_EQ(pic.At(10, 10), glm::ivec4(0, 0, 255, 255)) << Describe(pic.At(10, 10));
}

TEST_F(RenderTest, APaintedUiTextureLetsItsTexelsGoOnceUploadedAndPaintsThemAgainWhenAsked) {
    int paints = 0;
    UiTexture tex = RgbaTexture(9, 1, 1, {});
    tex.painter = [&paints](UiTexture& t) {
        ++paints;
        t.rgba = {0, 0, 255, 255};
    };
    ShowTexturedQuad(tex, 80);
    Picture pic = Frame();
    EXPECT_EQ(pic.At(40, 40), glm::ivec4(0, 0, 255, 255)) << Describe(pic.At(40, 40));
    EXPECT_EQ(paints, 1);
    EXPECT_TRUE(tex.rgba.empty()) << "the GL holds the texels; the texture does not keep a second copy";
    EXPECT_TRUE(tex.PaintPending());

    // Drawn again unchanged: the uploaded copy serves, nothing is painted.
    ShowTexturedQuad(tex, 80);
    pic = Frame();
    EXPECT_EQ(pic.At(40, 40), glm::ivec4(0, 0, 255, 255));
    EXPECT_EQ(paints, 1);

    // Asked for on the CPU, or uploaded again, the painter makes them again.
    EXPECT_EQ(tex.texels(), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(paints, 2);

    // Texels changed by hand after painting (a new version) are kept: the
    // painter could not make them again.
    tex.rgba = {255, 0, 0, 255};
    tex.version = 2;
    ShowTexturedQuad(tex, 80);
    pic = Frame();
    EXPECT_EQ(pic.At(40, 40), glm::ivec4(255, 0, 0, 255)) << Describe(pic.At(40, 40));
    EXPECT_EQ(tex.rgba, (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(paints, 2);
}

TEST_F(RenderTest, UiTextureThatChangesSizeIsDrawnAtItsNewSize) {
    // A glyph atlas grows by rows: the texture keeps its id and gets a new size.
    UiTexture tex = RgbaTexture(8, 1, 1, {255, 0, 0, 255});
    auto draw = [&] {
        ShowTexturedQuad(tex, 80);
        return Frame();
    };
    Picture pic = draw();
    EXPECT_EQ(pic.At(40, 40), glm::ivec4(255, 0, 0, 255)) << Describe(pic.At(40, 40));
    // Now 1x2: red below, green above.
    tex.height = 2;
    tex.rgba = {255, 0, 0, 255, 0, 255, 0, 255};
    tex.version = 2;
    pic = draw();
    EXPECT_EQ(pic.At(40, 10), glm::ivec4(255, 0, 0, 255)) << Describe(pic.At(40, 10));
    EXPECT_EQ(pic.At(40, 70), glm::ivec4(0, 255, 0, 255)) << Describe(pic.At(40, 70));
}

TEST_F(RenderTest, UiCoverageTextureDrawsTheVertexColourWithItsCoverageAsAlpha) {
    // 2x1 coverage texels over white: left fully covered, right not at all;
    // then the same id as an RGBA image, as a texture that changes format.
    UiTexture tex = RgbaTexture(10, 2, 1, {});
    tex.format = UiTextureFormat::Coverage;
    tex.coverage = {255, 0};
    auto draw = [&] {
        UiDrawList::Current().Clear();
        UiDrawList::Current().Add(Command(Quad(0, 0, 80, 80, {1, 1, 1, 1})));
        UiDrawList::Current().Add(Command(Quad(0, 0, 80, 80, {0.2f, 0.4f, 0.8f, 1}), &tex));
        return Frame();
    };
    Picture pic = draw();
    EXPECT_EQ(pic.At(5, 40), glm::ivec4(51, 102, 204, 255)) << Describe(pic.At(5, 40));
    EXPECT_EQ(pic.At(75, 40), glm::ivec4(255, 255, 255, 255)) << Describe(pic.At(75, 40));

    tex.format = UiTextureFormat::Rgba;
    tex.rgba = {0, 0, 0, 255, 255, 255, 255, 255};
    tex.version = 2;
    pic = draw();
    EXPECT_EQ(pic.At(5, 40), glm::ivec4(0, 0, 0, 255)) << Describe(pic.At(5, 40));
    EXPECT_EQ(pic.At(75, 40), glm::ivec4(51, 102, 204, 255)) << Describe(pic.At(75, 40));

    // Too few coverage bytes: drawn white, like an RGBA image.
    tex.format = UiTextureFormat::Coverage;
    tex.coverage = {255};
    tex.version = 3;
    pic = draw();
    EXPECT_EQ(pic.At(75, 40), glm::ivec4(51, 102, 204, 255)) << Describe(pic.At(75, 40));
}

TEST_F(RenderTest, UiTextureWithTooFewBytesDrawsWhite) {
    UiTexture tex = RgbaTexture(9, 4, 4, {1, 2, 3});
    ShowTexturedQuad(tex, 40);
    const Picture pic = Frame();
    EXPECT_EQ(pic.At(20, 20), glm::ivec4(255, 255, 255, 255));
}

}  // namespace
}  // namespace rf
