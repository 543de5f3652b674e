// `rodeoflip replay`, as the built executable: an attempt recorded by `run
// --record` plays back as recorded; a file that is not a replay, a level that
// changed and a playback that ends otherwise each exit non-zero saying so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/command_run.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

// Records a scripted win with the built executable, then replays it against altered recordings and
// altered content, judging each run by its exit code and its text. Every test gets its own data
// folder and a second folder for input files; Write fills the latter and returns the path to put
// in a command, and Rodeoflip runs one command to its end with both output streams merged. The
// recording has to come first, because the altered replay is derived from its text. The changed
// level is put in place last, because an earlier case still needs that content folder to match the
// recording.
class ReplayCommandTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(binary_)) << binary_ << " is not built"; }
    std::string Write(const std::string& name, const std::string& text) {
        const std::filesystem::path p = files_.Path() / name;
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before a command reads it.
        std::ofstream(p) << text;
        return p.string();
    }
    test::CommandRun Rodeoflip(const std::string& args) {
        // Only the binary and the data folder are quoted here; callers quote the paths inside args
        // themselves.
        return test::RunCommand("'" + binary_ + "' --data-dir '" + data_.Path().string() + "' " + args + " 2>&1");
    }

    const std::string binary_ = RF_BINARY_DIR "/rodeoflip";
    test::TempDir data_, files_;
};

TEST_F(ReplayCommandTest, ARecordedAttemptPlaysBackAndABadOneSaysWhy) {
    // The data folder is fresh, so the Accept dialog has to be answered before play. The holds are
    // start:end pairs in seconds, the first lasting from 0.467 to 1.933.
    const std::string script = Write("s.txt",
                                     "wait-scene level_01\nwait-for Accept\ntap Accept\nwait 3.5\ntap StartButton\n"
                                     "holds 0.467:1.933 2.233:3.783 4.250:5.850 6.133:7.617\nwait 2\nquit\n");
    const std::string recorded = (files_.Path() / "win.replay").string();
    const test::CommandRun run = Rodeoflip("run --script '" + script + "' --record '" + recorded + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("recorded " + recorded), std::string::npos) << run.output;
    // Besides the file named by --record, the run keeps a replay of the level's last attempt in
    // the data folder.
    ASSERT_TRUE(std::filesystem::exists(data_.Path() / "replays" / "level_01.last.replay"));

    const test::CommandRun same = Rodeoflip("replay '" + recorded + "'");
    EXPECT_EQ(same.exitCode, 0) << same.output;
    EXPECT_NE(same.output.find("level level_01, win, 12 flips"), std::string::npos) << same.output;
    EXPECT_NE(same.output.find(": as recorded"), std::string::npos) << same.output;

    // The recording, altered: the level it names changed (its content in a
    // folder of its own), and holds that were never played.
    std::ifstream in(recorded);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    test::TempDir content;
    std::filesystem::copy(RF_CONTENT_DIR, content.Path(), std::filesystem::copy_options::recursive);
    {
        // Appending changes the file's bytes but not its JSON. The block closes the stream, so the
        // newline is on disk before the file is read again.
        std::ofstream level(content.Path() / "levels" / "level_01.json", std::ios::app);
        level << "\n";  // the same content: still the same level
    }
    std::string moved;
    {
        // The changed text is only prepared here and stays in memory until the table of cases has
        // run.
        std::ifstream level(content.Path() / "levels" / "level_01.json");
        moved.assign(std::istreambuf_iterator<char>(level), std::istreambuf_iterator<char>());
        // The 7 is the length of "[10, 4]". Only the first match changes, and replace throws if
        // the level no longer contains that text.
        moved.replace(moved.find("[10, 4]"), 7, "[10, 4.5]");
    }
    const std::string otherHolds = Write("other.replay", [&] {
        // Every frames line's HELD, the last word, to 0.
        std::string t;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            // Only the last character is replaced, which is enough while HELD is a single digit.
            // The other lines, the level hash among them, stay as recorded, so the replay gets
            // past the level check and differs in its playback.
            if (line.rfind("frames ", 0) == 0) line.back() = '0';
            t += line + "\n";
        }
        return t;
    }());
    struct Case {
        std::string args;
        int code;
        std::string says;
    };
    // The codes tell the outcomes apart: 0 for a match, 1 for a playback that differs, 2 for a
    // file that cannot be used and 106 for a missing argument. The bad hash is on the fourth line
    // of its file, hence "bad.replay:4".
    const Case cases[] = {
        {"--content-dir '" + content.Path().string() + "' replay '" + recorded + "'", 0, ": as recorded"},
        {"replay '" + Write("bad.replay", "rodeoflip-replay 1\nbuild 0.1.0\nlevel level_01\nlevel-hash xyz\n") + "'", 2,
         "bad.replay:4: level-hash is not 16 hex digits"},
        {"replay '" + Write("empty.replay", "") + "'", 2, "empty.replay:1: the file is empty"},
        {"replay '" + (files_.Path() / "none.replay").string() + "'", 2, "none.replay"},
        {"replay '" + otherHolds + "'", 1, "the playback differs from the recording: the playback ended"},
        {"replay", 106, "file is required"},
    };
    for (const Case& c : cases) {
        const test::CommandRun r = Rodeoflip(c.args);
        EXPECT_EQ(r.exitCode, c.code) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    }
    // Overwrites the level only now, since the first case above replays from this same folder and
    // expects a match. A changed level has its own code, 3.
    std::ofstream(content.Path() / "levels" / "level_01.json") << moved;
    const test::CommandRun changed = Rodeoflip("--content-dir '" + content.Path().string() + "' replay '" + recorded + "'");
    EXPECT_EQ(changed.exitCode, 3) << changed.output;
    EXPECT_NE(changed.output.find("level level_01 has changed since the replay was recorded"), std::string::npos)
        << changed.output;
}

TEST_F(ReplayCommandTest, TheHelpNamesTheCommandsAndTheKeptReplays) {
    const test::CommandRun help = Rodeoflip("--help");
    EXPECT_NE(help.output.find("replay"), std::string::npos) << help.output;
    const test::CommandRun replayHelp = Rodeoflip("replay --help");
    EXPECT_NE(replayHelp.output.find("--window"), std::string::npos) << replayHelp.output;
    EXPECT_NE(replayHelp.output.find("replays/<level>.last.replay"), std::string::npos) << replayHelp.output;
    const test::CommandRun runHelp = Rodeoflip("run --help");
    EXPECT_NE(runHelp.output.find("--record"), std::string::npos) << runHelp.output;
    EXPECT_NE(runHelp.output.find("expect KEY VALUE"), std::string::npos) << runHelp.output;
}

}  // namespace
}  // namespace rf
