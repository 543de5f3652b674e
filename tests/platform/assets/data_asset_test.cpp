// Data assets fail loudly at load; the store commits at the end of a frame.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/assets/data_asset.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/headless/headless.h"
#include "platform/store/key_value_store.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

// Runs LoadDataAsset on small JSON files and checks both outcomes: filled fields for good input,
// and one logged error with file, JSON path and reason for bad input. The level tests share
// ReadLevel as their reader, and the fixture points the content directory at a temp dir that Write
// fills. The store tests at the end work across two processes: a forked child writes and ends,
// then the parent opens the same directory and reads what reached the disk.
struct Level {
    std::string name;
    int pads = 0;
    glm::vec3 start{};
    std::vector<float> bounces;
};

// Has no result of its own: whatever goes wrong while reading shows up in what LoadDataAsset
// returns. Each key a level may hold has to be asked for here before Finish, since one nobody
// asked for, such as "colour", is expected to end as an unknown field.
void ReadLevel(JsonReader& r, Level& out) {
    r.Required("name", out.name);
    r.Required("pads", out.pads, Limits{.min = 0, .max = 100});
    r.Optional("start", out.start, limits::kCoordinate);
    // The callback gets a reader for one element, and the element's index becomes part of the
    // error path, as in /bouncers/1/speed for the second one.
    r.Objects("bouncers", [&](JsonReader& b, size_t) {
        float speed = 0;
        b.Required("speed", speed, limits::kSpeed);
        b.Finish();
        out.bounces.push_back(speed);
    });
    r.Finish();
}

// Both texts are looked up as substrings of the message, so a case gives just the part that
// matters to it.
struct BadFileCase {
    const char* json;
    const char* where;   // the JSON path in the message
    const char* reason;
};

// The TEST_F tests on this fixture run without a parameter, so GetParam may be called in the
// TEST_P test only.
class DataAssetTest : public ::testing::TestWithParam<BadFileCase> {
protected:
    void SetUp() override { SetContentDir(dir.Path()); }
    // The content directory is set through a free function and outlives the fixture, so it is
    // reset here before dir is destroyed.
    void TearDown() override { SetContentDir({}); }
    // The temporary stream closes at the end of the statement, so the text is written out before a
    // load follows. Writing the same name again replaces the old text, which the loops below rely
    // on.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / (name + ".json")) << text; }
    test::TempDir dir;
};

TEST_F(DataAssetTest, GoodFileLoads) {
    Write("level", R"({"name": "a", "pads": 3, "start": [1, 2, 0], "bouncers": [{"speed": 4.5}]})");
    Level level;
    ASSERT_TRUE(LoadDataAsset("level", [&](JsonReader& r) { ReadLevel(r, level); }));
    EXPECT_EQ(level.name, "a");
    EXPECT_EQ(level.pads, 3);
    EXPECT_EQ(level.start, glm::vec3(1, 2, 0));
    // 4.5 has an exact float value, so comparing with equality holds.
    EXPECT_EQ(level.bounces, std::vector<float>{4.5f});
}

TEST_P(DataAssetTest, BadFileNamesFilePathAndReason) {
    const BadFileCase c = GetParam();
    Write("level", c.json);
    LogCapture log;
    Level level;
    std::string error;
    EXPECT_FALSE(LoadDataAsset("level", [&](JsonReader& r) { ReadLevel(r, level); }, &error));
    EXPECT_NE(error.find("level.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.where), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // The failure is logged once even though the caller also receives it through the error
    // argument.
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

// The numbers probe different edges. 1e99 fits a double but is no integer, while 1e400 is past the
// largest double, about 1.8e308. 18446744073709551615 is 2^64 - 1, which would turn into -1 if
// narrowed to an int. 1e39 fits a double but not a float, so the range has to be checked before
// narrowing. In the last case the bad "start" comes earlier in the file, yet the repeated "speed"
// is the error expected.
INSTANTIATE_TEST_SUITE_P(
    Files, DataAssetTest,
    ::testing::Values(BadFileCase{R"({"name": "a", "pads": 3, "bouncers": [{"speed": "fast"}]})", "/bouncers/0/speed",
                                  "expected a number"},
                      BadFileCase{R"({"name": "a", "bouncers": []})", "/pads", "missing required field"},
                      BadFileCase{R"({"name": "a", "pads": 1, "bouncers": [], "colour": 3})", "/colour",
                                  "unknown field"},
                      BadFileCase{R"({"name": "a", "pads": 1, "start": [1, 2], "bouncers": []})", "/start",
                                  "expected [x, y, z]"},
                      BadFileCase{R"({"name": "a", "pads": 1e99, "bouncers": []})", "/pads", "expected an integer"},
                      BadFileCase{R"({"name": "a", )", "/", "not valid JSON"},
                      // Numbers a double cannot hold, and numbers outside their field's limits.
                      BadFileCase{R"({"name": "a", "pads": 1e400, "bouncers": []})", "/pads", "number overflow"},
                      BadFileCase{R"({"name": "a", "pads": 1, "bouncers": [{"speed": 1}, {"speed": -1e400}]})",
                                  "/bouncers/1/speed", "number overflow"},
                      BadFileCase{R"({"name": "a", "pads": 101, "bouncers": []})", "/pads", "at most 100"},
                      BadFileCase{R"({"name": "a", "pads": 18446744073709551615, "bouncers": []})", "/pads",
                                  "outside [0, 100]"},
                      BadFileCase{R"({"name": "a", "pads": 1, "bouncers": [{"speed": 0}]})", "/bouncers/0/speed",
                                  "greater than 0"},
                      BadFileCase{R"({"name": "a", "pads": 1, "start": [1, 1e39, 0], "bouncers": []})", "/start/1",
                                  "outside [-10000, 10000]"},
                      BadFileCase{R"({"name": "a", "pads": 1, "start": [1, 2, 1e308], "bouncers": []})", "/start/2",
                                  "outside"},
                      BadFileCase{R"({"name": "a", "pads": 1, "bouncers": [], "pads": 2})", "/pads", "appears twice"},
                      BadFileCase{R"({"name": "a", "pads": 1, "start": [1, [2], 0],
                                      "bouncers": [{"speed": 1}, {"speed": 2, "speed": 3}]})",
                                  "/bouncers/1/speed", "appears twice"}));

TEST_F(DataAssetTest, TheSameKeyInSiblingObjectsIsNoDuplicate) {
    Write("level", R"({"name": "a", "pads": 2, "bouncers": [{"speed": 1}, {"speed": 2}]})");
    Level level;
    ASSERT_TRUE(LoadDataAsset("level", [&](JsonReader& r) { ReadLevel(r, level); }));
    EXPECT_EQ(level.bounces, (std::vector<float>{1, 2}));
}

// Files built to exhaust a reader: nesting, long texts and lists, a huge
// file, a FIFO where a file should be. Each is a clear error, at once.
TEST_F(DataAssetTest, FilesBeyondTheReadersLimitsAreRefused) {
    struct Case {
        std::string name, json, where, reason;
    };
    // The brackets are balanced, so the text is valid JSON and its depth is the only fault.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    // Makes 20001 elements, one to begin with and 20000 appended. They are numbers where ReadLevel
    // wants objects, so the case also shows that the length is reported rather than the wrong
    // element type.
    const std::string longList = "[" + [] {
        std::string items = "1";
        for (int i = 0; i < 20000; ++i) items += ",1";
        return items;
    }() + "]";
    const std::vector<Case> cases = {
        {"deep", R"({"name": "a", "pads": 1, "start": )" + deep + "}", "/start/0/0", "nested deeper than 32"},
        {"longname", R"({"name": ")" + std::string(5000, 'x') + R"(", "pads": 1, "bouncers": []})", "/name",
         "at most 4096"},
        {"manybouncers", R"({"name": "a", "pads": 1, "bouncers": )" + longList + "}", "/bouncers", "at most 10000"},
        {"huge", R"({"name": "a", "pads": 1, "bouncers": []})" + std::string(limits::kMaxFileBytes, ' '), "",
         "bytes, more than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.json);
        LogCapture log;
        Level level;
        std::string error;
        EXPECT_FALSE(LoadDataAsset(c.name, [&](JsonReader& r) { ReadLevel(r, level); }, &error));
        // Joining file name and path pins where the path starts, and the path may go on after it.
        // The printed message is cut at 300 characters because these inputs are long.
        EXPECT_NE(error.find(c.name + ".json: " + c.where), std::string::npos) << error.substr(0, 300);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error.substr(0, 300);
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    }
    // A plain open of a FIFO for reading waits for a writer, and there is none here, so a loader
    // that did that would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir.Path() / "fifo.json").c_str(), 0644), 0);
    std::string error;
    EXPECT_FALSE(LoadDataAsset("fifo", [](JsonReader&) {}, &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

// Keys and texts with control characters in them (a newline inside a key, a
// raw control byte in a string) still give one line, the characters escaped.
TEST_F(DataAssetTest, AnErrorStaysOneLineWhateverTheFileHolds) {
    struct Case {
        std::string json, where;
    };
    // In the raw strings \n is a backslash and an n, so the file holds a JSON escape and the key
    // gets a real newline once parsed; the message must show the two characters again. The last
    // case is an ordinary literal, which puts the byte 0x06 itself into the file.
    const std::vector<Case> cases = {
        {R"({"name": "a", "pads": 1, "bouncers": [], "x\ny": 1})", R"(/x\ny: unknown field)"},
        {R"({"name": "a", "pads": 1, "bouncers": [], "x\ty\u0001": 1})", R"(/x\ty\u0001: unknown field)"},
        {R"({"name": "a", "pa\nds": 1.s})", R"(/pa\nds: not valid JSON)"},
        {"{\"name\": \"Wild\x06 ride\", \"pads\": 1}", "/name: not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Write("level", c.json);
        LogCapture log;
        Level level;
        std::string error;
        EXPECT_FALSE(LoadDataAsset("level", [&](JsonReader& r) { ReadLevel(r, level); }, &error));
        EXPECT_NE(error.find("level.json: " + c.where), std::string::npos) << error;
        // Through the cast, bytes from 0x80 up count as 128 to 255 and pass; what fails is 0x00 to
        // 0x1f, the newline 0x0a included.
        for (const char ch : error) EXPECT_GE(static_cast<unsigned char>(ch), 0x20u) << error;
        // Stops the test here if nothing was logged, because the next line indexes the first
        // entry.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].text, error);
    }
}

TEST(LimitsTest, SayWhatRangeAValueMissed) {
    EXPECT_TRUE(limits::kLength.Contains(1000));
    EXPECT_FALSE(limits::kLength.Contains(0));
    // Ordered comparisons with NaN are false, so even the widest limits have to refuse it.
    EXPECT_FALSE(limits::kAny.Contains(std::nan("")));
    // A round bracket marks an excluded end and reads "greater than"; a square one includes the
    // end and reads "at least" or "at most".
    EXPECT_EQ(limits::kLength.Problem(0), "0 is outside (0, 1000]: must be greater than 0 and at most 1000");
    EXPECT_EQ(limits::kSeconds.Problem(1e30), "1e+30 is outside [0, 600]: must be at least 0 and at most 600");
}

TEST_F(DataAssetTest, MissingFileIsAnError) {
    LogCapture log;
    std::string error;
    EXPECT_FALSE(LoadDataAsset("nothing", [](JsonReader&) {}, &error));
    EXPECT_NE(error.find("nothing.json"), std::string::npos);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot open"));
}

// ---- the store inside the frame loop ------------------------------------------------

struct CoinSetter : SceneComponent {
    void OnFrame() override {
        // The first frame run has count 1, so RunFrames(3) returns right after the frame that sets
        // the key.
        if (Time::frameCount() == 3) KeyValueStore::SetInt("CollectedCoins", 120);
    }
};

TEST(StoreFrameTest, KeySetInAFrameSurvivesAKillRightAfterThatFrame) {
    test::TempDir dir;
    // The child works on its own copy of memory, so its values can reach the parent only through
    // the files in dir.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KeyValueStore::Open(dir.Path());
        KeyValueStore::SetInt("before", 1);
        KeyValueStore::Save();
        {
            Engine engine;
            HeadlessRunner runner(engine);
            CreateObject("setter")->AddComponent<CoinSetter>();
            runner.RunFrames(3);  // the key is set during frame 3
            // SIGKILL cannot be caught and runs no destructors, so the commit at engine shutdown
            // cannot save the key in place of the frame's.
            raise(SIGKILL);       // no quit, no close: only the frame's own commit
        }
        // Reached only if the signal did not end the child; WIFSIGNALED is then false and the
        // parent fails the test.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(KeyValueStore::Open(dir.Path()));
    // The default of -1 tells a key that was never stored from one with a value.
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", -1), 120);
    EXPECT_EQ(KeyValueStore::GetInt("before", -1), 1);
    KeyValueStore::Close();
}

TEST(StoreFrameTest, ValuesSurviveARestartOfTheProcess) {
    test::TempDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KeyValueStore::Open(dir.Path());
        {
            Engine engine;
            HeadlessRunner runner(engine);
            KeyValueStore::SetString("GoFrom", "Map");
            KeyValueStore::SetFloat("volume", 0.25f);
            runner.RunFrame();
            // The scope ends the runner and the engine before the store is closed, so the engine's
            // shutdown still finds the store open.
            engine.Quit();
        }
        KeyValueStore::Close();
        // Leaves without returning into the test framework, which would otherwise go on running
        // tests in the child too.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_TRUE(KeyValueStore::Open(dir.Path()));
    EXPECT_EQ(KeyValueStore::GetString("GoFrom"), "Map");
    EXPECT_FLOAT_EQ(KeyValueStore::GetFloat("volume"), 0.25f);
    KeyValueStore::Close();
}

}  // namespace
}  // namespace rf
