// Where the executable finds its content: installed with `cmake --install`
// (and moved afterwards), beside the executable, from RODEOFLIP_CONTENT_DIR
// and from --content-dir, in that order of precedence from last to first.
// Each place gets a content folder whose level_05 is spoilt in its own way,
// so `check-level` says which folder it read; and the stand-in service's own
// executable, installed beside the game, which `rodeoflip standin` hands over to.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/command_run.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

namespace fs = std::filesystem;

struct Ran {
    int status = -1;
    std::string output;
};

Ran Shell(const std::string& command) {
    const test::CommandRun run = test::RunCommand(command + " 2>&1");
    return {run.exitCode, run.output};
}

// A copy of the game's content whose level_05 starts its first pad at `x`,
// a value outside the range a position may take: check-level names it.
void SpoiltContent(const fs::path& dir, const std::string& x) {
    fs::create_directories(dir.parent_path());
    fs::copy(RF_CONTENT_DIR, dir, fs::copy_options::recursive);
    const fs::path level = dir / "levels" / "level_05.json";
    std::ifstream in(level);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t at = text.find("\"position\": [");
    ASSERT_NE(at, std::string::npos);
    const size_t from = at + std::string("\"position\": [").size();
    text.replace(from, text.find(',', from) - from, x);
    std::ofstream(level, std::ios::trunc) << text;
}

TEST(ContentDirTest, AnInstalledGameFindsItsContentWhereverItIsMovedAndTheOverridesWin) {
    test::TempDir tmp;
    const fs::path prefix = tmp / "installed";
    const Ran install = Shell("cmake --install '" RF_BINARY_DIR "' --prefix '" + prefix.string() + "'");
    ASSERT_EQ(install.status, 0) << install.output;
    ASSERT_TRUE(fs::exists(prefix / "bin" / "rodeoflip"));
    ASSERT_TRUE(fs::exists(prefix / "bin" / "rodeoflip-standin"));
    ASSERT_TRUE(fs::exists(prefix / "share" / "rodeoflip" / "content" / "LevelsInfo.json"));

    // Moved after installing: the content is found from the executable's folder.
    const fs::path moved = tmp / "moved";
    fs::rename(prefix, moved);
    const fs::path installed = moved / "share" / "rodeoflip" / "content";
    fs::remove_all(installed);
    SpoiltContent(installed, "1e20");
    const std::string game = "'" + (moved / "bin" / "rodeoflip").string() + "' --data-dir '" + (tmp / "data").string() + "'";
    const std::string level = "/levels/level_05.json: /pads/0/position/0: ";
    const std::string noEnv = "env -u RODEOFLIP_CONTENT_DIR ";

    Ran r = Shell(noEnv + game + " check-level");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(installed.string() + level + "1e+20 is outside"), std::string::npos) << r.output;

    // content/ beside the executable comes first.
    SpoiltContent(moved / "bin" / "content", "2e20");
    r = Shell(noEnv + game + " check-level");
    EXPECT_NE(r.output.find((moved / "bin" / "content").string() + level + "2e+20"), std::string::npos) << r.output;

    // Then the variable, then the option.
    SpoiltContent(tmp / "from-env", "3e20");
    SpoiltContent(tmp / "from-option", "4e20");
    const std::string env = "RODEOFLIP_CONTENT_DIR='" + (tmp / "from-env").string() + "' ";
    r = Shell(env + game + " check-level");
    EXPECT_NE(r.output.find((tmp / "from-env").string() + level + "3e+20"), std::string::npos) << r.output;
    r = Shell(env + game + " --content-dir '" + (tmp / "from-option").string() + "' check-level");
    EXPECT_NE(r.output.find((tmp / "from-option").string() + level + "4e+20"), std::string::npos) << r.output;

    // `standin` hands its arguments to the stand-in's executable beside the game's.
    r = Shell(game + " standin --fault bogus");
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("unknown fault mode \"bogus\""), std::string::npos) << r.output;
    r = Shell(game + " standin --help");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("--check-signatures"), std::string::npos) << r.output;
    fs::remove(moved / "bin" / "rodeoflip-standin");
    r = Shell(game + " standin");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("rodeoflip-standin cannot be started"), std::string::npos) << r.output;

    // A content folder that is not there is a clear error, not a crash.
    r = Shell(game + " --content-dir '" + (tmp / "nowhere").string() + "' play --headless --seconds 1");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find((tmp / "nowhere" / "LevelsInfo.json").string() + ": cannot open the file"),
              std::string::npos)
        << r.output;
}

}  // namespace
}  // namespace rf
