// The `rodeoflip screenshot` command's scene and store options, run as the
// built executable: a named scene drawn with entries written into the store
// first, and clear errors for what it cannot do.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/command_run.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

using ShotRun = test::CommandRun;

class ScreenshotCommandTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(binary_)) << binary_ << " is not built"; }
    // Runs `rodeoflip --data-dir <temp> screenshot <args>`, standard output and errors together.
    ShotRun Shot(const std::string& args) {
        const std::string command = "'" + binary_ + "' --data-dir '" + dir_.Path().string() + "' screenshot " + args + " 2>&1";
        return test::RunCommand(command);
    }
    std::string Out(const char* name) const { return (dir_.Path() / name).string(); }

    const std::string binary_ = RF_BINARY_DIR "/rodeoflip";
    test::TempDir dir_;
};

TEST_F(ScreenshotCommandTest, DrawsANamedSceneWithStoreEntriesAndNeedsNoLevel) {
    const ShotRun run = Shot("--scene Map --set LevelIndex=7 --set Stage3place=2 --set GoFrom=level_05 --frame 3 --out '" +
                         Out("map.png") + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("scene Map"), std::string::npos) << run.output;
    EXPECT_GT(std::filesystem::file_size(Out("map.png")), 1000u);
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "store.sqlite3")) << "the player's store is never touched";
}

TEST_F(ScreenshotCommandTest, ReportsWhatItCannotDo) {
    struct Case {
        std::string args;
        const char* says;
    };
    const Case cases[] = {
        {"--frame 2", "--level or --scene is required"},
        {"--scene Nowhere --frame 2", "no scene named \"Nowhere\""},
        {"--scene Map --set =3 --frame 2", "--set takes KEY=VALUE"},
        {"--scene Map --set LevelIndex --frame 2", "--set takes KEY=VALUE"},
        {"--scene Map --level level_01 --frame 2", "excludes"},
    };
    for (const Case& c : cases) {
        const ShotRun run = Shot(c.args + " --out '" + Out("x.png") + "'");
        EXPECT_NE(run.exitCode, 0) << c.args;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.args << ": " << run.output;
        EXPECT_FALSE(std::filesystem::exists(Out("x.png"))) << c.args;
    }
}

}  // namespace
}  // namespace rf
