// The `rodeoflip sim` command, run as the built executable: one headless
// attempt printed as JSON, and clear errors with a failing exit code for bad
// arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/command_run.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

using CommandRun = test::CommandRun;

// Runs the built executable through a shell and checks what a caller would see: the exit code, the
// text or JSON report, and the journal file. GoogleTest makes a new fixture for each test, so the
// TempDir it holds is not shared between tests. Sim puts the command line together, and its
// redirection decides which stream ends up in the captured output. Bad arguments go through a
// table of parameters on top of the same fixture.
class SimCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing executable is
        // reported here and not as a confusing command failure.
        ASSERT_TRUE(std::filesystem::exists(binary_)) << binary_ << " is not built";
    }
    // Runs `rodeoflip --data-dir <temp> <args>`; `streams` picks what is read
    // ("2>/dev/null" for standard output, "2>&1 1>/dev/null" for errors only).
    CommandRun Sim(const std::string& args, const std::string& streams) {
        // The shell reads redirections from left to right. In "2>&1 1>/dev/null" errors are first
        // pointed at the captured output and only then is standard output dropped; the other order
        // would drop both.
        const std::string command =
            "'" + binary_ + "' --data-dir '" + dataDir_.Path().string() + "' " + args + " " + streams;
        return test::RunCommand(command);
    }

    const std::string binary_ = RF_BINARY_DIR "/rodeoflip";
    test::TempDir dataDir_;
};

TEST_F(SimCommandTest, PlaysLevel01ToTheHorseAndPrintsTheAttemptAsJson) {
    const CommandRun run = Sim("sim --level level_01 --json", "2>/dev/null");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // With exceptions turned off, bad JSON gives a discarded value, so the next check can fail
    // with the raw output in its message.
    const auto j = nlohmann::json::parse(run.output, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << run.output;
    EXPECT_EQ(j.value("level", ""), "level_01");
    EXPECT_EQ(j.value("outcome", ""), "finish");
    // The fallback is picked to fail: a report without "flips" yields -1, not the expected 0. The
    // other lookups here do the same.
    EXPECT_EQ(j.value("flips", -1), 0);
    EXPECT_GT(j.value("frames", 0), 60);
    ASSERT_TRUE(j.contains("events") && j["events"].is_array());
    const auto& events = j["events"];
    ASSERT_GE(events.size(), 2u);
    // level_01 sits at build index 2 (after "Start" and "Map").
    EXPECT_EQ(events[0].value("kind", ""), "OnGameStarted");
    EXPECT_EQ(events[0].value("name", ""), "level_0002");
    // Without this flag, a report that has no OnGameFinished event would skip the checks inside
    // the loop and still pass.
    bool finished = false;
    for (const auto& e : events)
        if (e.value("kind", "") == "OnGameFinished") {
            finished = true;
            EXPECT_EQ(e.value("name", ""), "level_0002");
            EXPECT_TRUE(e.value("complete", false));
            EXPECT_EQ(e.value("score", -1), 0);
        }
    EXPECT_TRUE(finished);
}

TEST_F(SimCommandTest, AHoldThatSpinsTheRiderCountsItsFlips) {
    // The hold is START:END in seconds, here a press of 0.8 s.
    const CommandRun run = Sim("sim --level level_01 --hold 1.0:1.8 --json", "2>/dev/null");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto j = nlohmann::json::parse(run.output, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << run.output;
    EXPECT_EQ(j.value("outcome", ""), "finish");
    // Only a lower bound, so the test does not depend on the exact number of turns.
    EXPECT_GE(j.value("flips", 0), 1);
}

TEST_F(SimCommandTest, TheTextReportNamesTheOutcomeAndTheEvents) {
    const CommandRun run = Sim("sim --level level_01", "2>/dev/null");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("level level_01: finish"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("OnGameStarted level_0002"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("OnGameFinished level_0002"), std::string::npos) << run.output;
}

struct BadInputCase {
    const char* name;
    const char* args;
    const char* streams;
    int exitCode;
    const char* says;  // a piece of the error message
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadInputCase; otherwise a failing parameter is printed as raw bytes.
void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.args; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class SimBadInputTest : public SimCommandTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(SimBadInputTest, SaysWhatIsWrongAndFails) {
    const BadInputCase c = GetParam();
    const CommandRun run = Sim(c.args, c.streams);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
}

// The rows hold two kinds of failure: a malformed hold exits with 2 and is explained on the error
// stream, while an unknown level exits with 1 and is reported on standard output, in JSON too. The
// lambda turns each row's name into the test's suffix, so names must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SimBadInputTest,
    ::testing::Values(
        BadInputCase{"HoldEndingBeforeItStarts", "sim --level level_01 --hold 2:1", "2>&1 1>/dev/null", 2,
                     "--hold: hold \"2:1\": needs 0 <= START < END"},
        BadInputCase{"HoldThatIsNotANumber", "sim --level level_01 --hold soon:1", "2>&1 1>/dev/null", 2,
                     "--hold: hold \"soon:1\": START and END must be numbers"},
        BadInputCase{"HoldWithoutColon", "sim --level level_01 --hold 1.5", "2>&1 1>/dev/null", 2,
                     "expected START:END in seconds"},
        BadInputCase{"UnknownLevel", "sim --level nowhere", "2>/dev/null", 1,
                     "no level named \"nowhere\" in the catalogue"},
        BadInputCase{"UnknownLevelAsJson", "sim --level nowhere --json", "2>/dev/null", 1,
                     "\"outcome\": \"error\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimCommandTest, WritesTheAttemptsJournalAsRunDoes) {
    const std::filesystem::path file = dataDir_.Path() / "events.jsonl";
    const CommandRun run = Sim("sim --level level_01 --events '" + file.string() + "'", "2>/dev/null");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(file);
    std::vector<std::string> kinds;
    int storeWrites = 0;
    for (std::string line; std::getline(in, line);) {
        // This parse may throw, which GoogleTest reports as a failure, so one malformed journal
        // line fails the test.
        const auto e = nlohmann::json::parse(line);
        ASSERT_TRUE(e.contains("frame") && e.contains("seconds")) << line;
        if (e["kind"] == "store") {
            EXPECT_TRUE(e.contains("key") && e.contains("from") && e.contains("to")) << line;
            ++storeWrites;
        } else if (e["kind"] != "warning") {
            kinds.push_back(e["kind"]);
        }
    }
    // An exact, ordered comparison: store writes and warnings were left out above, and any other
    // kind would break it. A journal that was not written gives an empty list and fails here.
    EXPECT_EQ(kinds, (std::vector<std::string>{"scene", "OnGameStarted", "OnGameFinished"}));
    EXPECT_GT(storeWrites, 0) << "the attempt's store writes are journalled, as run journals them";
}

TEST_F(SimCommandTest, ALevelIsRequired) {
    const CommandRun run = Sim("sim", "2>&1");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("--level"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace rf
