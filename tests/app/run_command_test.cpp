// `rodeoflip run`, as the built executable: a script played on a real data
// directory with its journal written, and clear errors with their exit
// codes for a script that cannot be read or played.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/store/key_value_store.h"
#include "tests/support/command_run.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

// Runs the built program in a child process and judges it from outside, by its exit code, its
// standard error and the files it leaves. A test writes a script with Write, passes it to Run,
// then reads back the journal or the store, or looks for a message in the collected errors.
// Scripts and journals live in one temporary directory and the player's data in another, so
// neither mixes with the other.
class RunCommandTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(binary_)) << binary_ << " is not built"; }
    std::string Write(const std::string& name, const std::string& text) {
        const std::filesystem::path p = files_.Path() / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a command reads it.
        std::ofstream(p) << text;
        return p.string();
    }
    // Exit code and standard error of `rodeoflip --data-dir D run ARGS`.
    int Run(const std::string& args, std::string* errors) {
        // The order of the redirections matters: standard error takes over the captured output
        // first, then standard output is discarded. Swapped, both would be discarded.
        const std::string command = "'" + binary_ + "' --data-dir '" + data_.Path().string() + "' run " + args +
                                    " 2>&1 1>/dev/null";
        const test::CommandRun run = test::RunCommand(command);
        *errors += run.output;
        return run.exitCode;
    }

    const std::string binary_ = RF_BINARY_DIR "/rodeoflip";
    test::TempDir data_, files_;
};

TEST_F(RunCommandTest, PlaysAScriptOnTheDataDirectoryAndWritesItsJournal) {
    // The four seconds after Accept let the splash go; a tap straight after Accept is refused as
    // covered, as the next test shows.
    const std::string script = Write("s.txt", "wait-scene level_01\nwait-for Accept\ntap Accept\nwait 4\ntap TopMapButton\nwait-scene Map 2\nquit\n");
    const std::string events = (files_.Path() / "events.jsonl").string();
    std::string errors;
    EXPECT_EQ(Run("--script '" + script + "' --events '" + events + "'", &errors), 0) << errors;
    std::ifstream in(events);
    std::vector<std::string> scenes;
    for (std::string line; std::getline(in, line);) {
        const auto e = nlohmann::json::parse(line);
        if (e["kind"] == "scene") scenes.push_back(e["name"]);
    }
    // Comparing the whole list also catches a scene loaded twice or out of order.
    EXPECT_EQ(scenes, (std::vector<std::string>{"Start", "level_01", "Map"}));
    // What the session saved, read back from the data directory's store.
    KeyValueStore::Open(data_.Path());
    EXPECT_EQ(KeyValueStore::GetString("GoFrom"), "level_01");
    KeyValueStore::Close();
}

TEST_F(RunCommandTest, AScriptThatCannotBeReadOrPlayedIsAClearError) {
    struct Case {
        std::string args;
        int code;
        std::string says;
    };
    const std::string bad = Write("bad.txt", "wait 1\nflip twice\n");
    // Without a wait after Accept, the fourth line's tap meets the splash, hence "stuck.txt:4"
    // below.
    const std::string stuck = Write("stuck.txt", "wait-scene level_01\nwait-for Accept\ntap Accept\ntap StartButton\n");
    // Scripts that cannot be read give 2, a step that fails in play gives 1. The empty text in the
    // last case matches any output, so only its code counts.
    const Case cases[] = {
        {"--script '" + (files_.Path() / "none.txt").string() + "'", 2, "none.txt: cannot be read"},
        {"--script '" + bad + "'", 2, "bad.txt:2: unknown step \"flip\""},
        {"--script '" + stuck + "'", 1, "stuck.txt:4: tap StartButton: the control is covered by SplashPicture"},
        {"--script '" + bad + "' --events /nonexistent-dir/e.jsonl", 2, ""},
    };
    for (const Case& c : cases) {
        std::string errors;
        const int code = Run(c.args, &errors);
        EXPECT_EQ(code, c.code) << c.args << "\n" << errors;
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    }
    std::string errors;
    EXPECT_NE(Run("--script '" + stuck + "' --max-seconds nan", &errors), 0) << "refused before anything runs";
}

}  // namespace
}  // namespace rf
