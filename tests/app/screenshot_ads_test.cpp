// `rodeoflip screenshot --ad KIND`, run as the built executable: each advert
// is in the picture where a player sees it (the interstitial and the video
// cover the level, the banner sits on its bottom edge), and an unknown kind
// is refused.
#include <gtest/gtest.h>
#include <sys/wait.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"

namespace rf {
namespace {

// Takes a screenshot through the built program, decodes it and compares single pixels with
// expected colours. Shot writes the picture, Read loads it, and At and Near check each listed
// spot. Every shot goes to the same path, so a picture has to be read before the next one is
// taken.
struct Png {
    int width = 0, height = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};
    // Row 0 is the top of the picture.
    std::array<int, 3> At(int x, int y) const {
        // Four bytes a pixel, row by row: in a picture 540 wide, (20, 30) starts at byte (30 * 540
        // + 20) * 4 = 64880. The point must lie inside the picture.
        const unsigned char* p =
            pixels.get() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {p[0], p[1], p[2]};
    }
};

class ScreenshotAdsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(binary_)) << binary_ << " is not built"; }
    int Shot(const std::string& args) {
        const std::string command = "'" + binary_ + "' --data-dir '" + dir_.Path().string() +
                                    "' screenshot --level level_01 --tap-frame 30 --out '" + Out().string() + "' " +
                                    args + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        // std::system gives a wait status, not the exit code itself, so it is unpacked here; -1
        // stands for a child that did not exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    Png Read() {
        Png png;
        int channels = 0;
        // Asking for 4 channels gives RGBA whatever the file holds, which At relies on. A failed
        // load leaves pixels null.
        png.pixels.reset(stbi_load(Out().string().c_str(), &png.width, &png.height, &channels, 4));
        return png;
    }
    std::filesystem::path Out() const { return dir_.Path() / "shot.png"; }

    const std::string binary_ = RF_BINARY_DIR "/rodeoflip";
    test::TempDir dir_;
};

// The tolerance is inclusive and applies to each channel alone: a wanted 38 accepts 14 to 62.
bool Near(std::array<int, 3> got, std::array<int, 3> want, int tolerance = 24) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > tolerance) return false;
    return true;
}

TEST_F(ScreenshotAdsTest, EachAdvertIsWhereAPlayerSeesIt) {
    struct Case {
        const char* args;
        struct Spot {
            int x, y;
            std::array<int, 3> rgb;
            const char* what;
        };
        std::vector<Spot> spots;
    };
    // Spots are pixels from the top left. The two on row 663 lie near the bar's opposite ends, so
    // together they show it begun but not full.
    const Case cases[] = {
        {"--ad interstitial --ad-frame 160 --frame 170",
         {{20, 30, {255, 204, 38}, "the yellow Ad marker, top left"},
          {20, 940, {18, 23, 43}, "the advert's dark ground over the whole level"}}},
        {"--ad rewarded --ad-frame 160 --frame 400",
         {{20, 30, {255, 204, 38}, "the yellow Ad marker"},
          {4, 663, {255, 204, 38}, "the progress bar under the video, begun"},
          {536, 663, {65, 65, 68}, "the rest of the bar, not yet played"},
          {20, 940, {5, 5, 13}, "the video's black ground"}}},
        {"--ad banner --ad-frame 160 --frame 200",
         {{385, 922, {255, 255, 255}, "the banner's white card on the bottom edge"},
          {10, 930, {}, "the level beside the banner"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ASSERT_EQ(Shot(c.args), 0);
        const Png png = Read();
        // Stops the test before At would read through a null pointer.
        ASSERT_TRUE(png.pixels);
        ASSERT_EQ(png.width, 540);
        for (const auto& s : c.spots) {
            const auto got = png.At(s.x, s.y);
            // An all-zero colour marks a spot that must merely not be white, so pure black cannot
            // be asked for as an exact colour. With the tolerance of 24, one channel below 231 is
            // enough to pass.
            if (s.rgb == std::array<int, 3>{}) {
                EXPECT_FALSE(Near(got, {255, 255, 255})) << s.what;
                continue;
            }
            EXPECT_TRUE(Near(got, s.rgb)) << s.what << ": " << got[0] << "," << got[1] << "," << got[2];
        }
    }
    EXPECT_NE(Shot("--ad popup"), 0) << "an unknown advert is refused";
}

}  // namespace
}  // namespace rf
