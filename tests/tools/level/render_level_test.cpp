// render-level's picture: the level drawn side on from its physics scene,
// every arc as Bouncer::CalcPath gives it (stopping where it meets the next
// piece), in a colour nothing else uses, written to a PNG of the picture's size.
#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cmath>
#include <memory>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "game/level_data.h"
#include "tests/support/temp_dir.h"
#include "tools/level/level_picture.h"

namespace rf {
namespace {

struct Png {
    int width = 0, height = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};
    std::array<uint8_t, 4> At(int x, int y) const {
        const unsigned char* p = pixels.get() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

Png ReadPng(const std::filesystem::path& file) {
    Png png;
    int channels = 0;
    png.pixels.reset(stbi_load(file.string().c_str(), &png.width, &png.height, &channels, 4));
    return png;
}

class RenderLevelTest : public ::testing::TestWithParam<const char*> {
protected:
    test::TempDir dir;
};

TEST_P(RenderLevelTest, WritesEveryArcInTheArcColourAtItsPoints) {
    const std::optional<LevelData> level = LoadLevelData(GetParam());
    ASSERT_TRUE(level);
    RenderOptions options;
    options.pixelsPerUnit = 12;
    std::string error;
    const std::optional<LevelPicture> picture = RenderLevel(*level, options, &error);
    ASSERT_TRUE(picture) << error;
    EXPECT_FALSE(Engine::Exists()) << "the picture's engine is gone again";

    size_t bounces = 0;
    for (const LevelData::Pad& p : level->pads) bounces += p.bounces.size();
    ASSERT_EQ(picture->arcs.size(), bounces + level->ramps.size() + level->catapults.size());

    const auto file = dir / "level.png";
    ASSERT_TRUE(WritePng(*picture, file, &error)) << error;
    const Png png = ReadPng(file);
    ASSERT_TRUE(png.pixels) << stbi_failure_reason();
    EXPECT_EQ(png.width, picture->width);
    EXPECT_EQ(png.height, picture->height);
    // The picture covers the level at the asked scale.
    EXPECT_GE(static_cast<float>(png.width), (level->horse.position.x - level->pads.front().position.x) * 12);

    for (const LevelPicture::Arc& arc : picture->arcs) {
        ASSERT_GE(arc.points.size(), 3u) << arc.label;
        for (const glm::vec2 p : arc.points) {
            const glm::ivec2 px = picture->ToPixel(p);
            if (px.x < 0 || px.y < 0 || px.x >= png.width || px.y >= png.height) continue;
            EXPECT_EQ(png.At(px.x, px.y), kArcColour) << arc.label << " at (" << p.x << ", " << p.y << ")";
        }
    }
    // Away from the arcs there is no arc colour: the top-left corner is sky.
    EXPECT_NE(png.At(0, 0), kArcColour);
}

INSTANTIATE_TEST_SUITE_P(OneOfEachWorld, RenderLevelTest, ::testing::Values("level_01", "level_14", "level_24"));

TEST(RenderLevel, ArcsStopOnThePieceTheyComeDownOn) {
    const std::optional<LevelData> level = LoadLevelData("level_01");
    ASSERT_TRUE(level);
    const std::optional<LevelPicture> picture = RenderLevel(*level);
    ASSERT_TRUE(picture);
    // Each pad's arc ends at the next pad (the pads are made solid for the
    // picture), not on the ground beyond it.
    for (size_t i = 0; i + 1 < level->pads.size(); ++i) {
        const LevelPicture::Arc& arc = picture->arcs[i];
        const LevelData::Pad& next = level->pads[i + 1];
        const glm::vec2 end = arc.points.back();
        EXPECT_NEAR(end.x, next.position.x, next.size.x) << arc.label;
        EXPECT_GT(end.y, level->ground.y + 1) << arc.label;
        EXPECT_LT(end.y, next.TopCentre().y + 0.01f) << arc.label;
    }
}

TEST(RenderLevel, NeedsAnEngineOfItsOwn) {
    const std::optional<LevelData> level = LoadLevelData("level_01");
    ASSERT_TRUE(level);
    Engine engine;
    std::string error;
    EXPECT_FALSE(RenderLevel(*level, {}, &error));
    EXPECT_NE(error.find("engine"), std::string::npos);
}

}  // namespace
}  // namespace rf
