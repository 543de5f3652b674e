// `rodeoflip screenshot --now`: the picture's local date and time. With it
// the day before counts as played, so the daily reward's window is open over
// the level; a value that is not a local date and time is refused.
#include <gtest/gtest.h>
#include <sys/wait.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/command_run.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

using CommandRun = test::CommandRun;

class ScreenshotNowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(binary_)) << binary_ << " is not built"; }
    CommandRun Screenshot(const std::string& args) {
        const std::string command = "'" + binary_ + "' --data-dir '" + dir_.Path().string() +
                                    "' screenshot --level level_01 --frame 40 " + args + " 2>&1";
        return test::RunCommand(command);
    }
    // Mean brightness (0..255) of the picture's rows [fromRow, toRow).
    static double Brightness(const std::filesystem::path& file, int fromRow, int toRow) {
        int w = 0, h = 0, channels = 0;
        std::unique_ptr<unsigned char, void (*)(void*)> px{stbi_load(file.string().c_str(), &w, &h, &channels, 4),
                                                           stbi_image_free};
        if (!px || toRow > h) return -1;
        double sum = 0;
        for (int y = fromRow; y < toRow; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = px.get() + (static_cast<size_t>(y) * static_cast<size_t>(w) + x) * 4;
                sum += (p[0] + p[1] + p[2]) / 3.0;
            }
        return sum / (static_cast<double>(toRow - fromRow) * w);
    }
    // The share of the pixels of rows [fromRow, toRow), middle half of the
    // width, in the collect button's green.
    static double ButtonGreen(const std::filesystem::path& file, int fromRow, int toRow) {
        int w = 0, h = 0, channels = 0;
        std::unique_ptr<unsigned char, void (*)(void*)> px{stbi_load(file.string().c_str(), &w, &h, &channels, 4),
                                                           stbi_image_free};
        if (!px || toRow > h) return -1;
        int green = 0, all = 0;
        for (int y = fromRow; y < toRow; ++y)
            for (int x = w / 4; x < w * 3 / 4; ++x, ++all) {
                const unsigned char* p = px.get() + (static_cast<size_t>(y) * static_cast<size_t>(w) + x) * 4;
                green += p[1] > p[0] + 90 && p[1] > p[2] + 70;
            }
        return static_cast<double>(green) / all;
    }
    std::filesystem::path Out(const char* name) const { return dir_.Path() / name; }

    const std::string binary_ = RF_BINARY_DIR "/rodeoflip";
    test::TempDir dir_;
};

TEST_F(ScreenshotNowTest, ADueDayShowsTheRewardWindowOverTheDimmedLevel) {
    const CommandRun plain = Screenshot("--out '" + Out("plain.png").string() + "'");
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    const CommandRun due = Screenshot("--now 2026-12-31T23:59:00 --out '" + Out("due.png").string() + "'");
    ASSERT_EQ(due.exitCode, 0) << due.output;
    // Below the window (540 x 960: the window ends about 780 pixels down)
    // the level shows through the dimmed backdrop.
    const double bare = Brightness(Out("plain.png"), 800, 950);
    const double dimmed = Brightness(Out("due.png"), 800, 950);
    ASSERT_GT(bare, 0);
    EXPECT_LT(dimmed, bare * 0.6) << "the backdrop dims the level";
    // The collect button's strong green, where the plain picture has sky and hills.
    EXPECT_GT(ButtonGreen(Out("due.png"), 650, 700), 0.5);
    EXPECT_LT(ButtonGreen(Out("plain.png"), 650, 700), 0.05);
}

TEST_F(ScreenshotNowTest, AValueThatIsNotALocalDateAndTimeIsRefused) {
    for (const char* now : {"tomorrow", "2026-12-31", "31/12/2026T23:59:00", "2026-02-30T12:00:00"}) {
        const CommandRun run = Screenshot(std::string("--now '") + now + "' --out '" + Out("x.png").string() + "'");
        EXPECT_EQ(run.exitCode, 1) << now << ": " << run.output;
        EXPECT_NE(run.output.find("--now: \"" + std::string(now) + "\" is not a local date and time"),
                  std::string::npos)
            << run.output;
    }
    EXPECT_FALSE(std::filesystem::exists(Out("x.png")));
}

}  // namespace
}  // namespace rf
