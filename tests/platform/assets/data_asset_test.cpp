// Data assets fail loudly at load; the store commits at the end of a frame.
#include <gtest/gtest.h>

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

struct Level {
    std::string name;
    int pads = 0;
    glm::vec3 start{};
    std::vector<float> bounces;
};

void ReadLevel(JsonReader& r, Level& out) {
    r.Required("name", out.name);
    r.Required("pads", out.pads);
    r.Optional("start", out.start);
    r.Objects("bouncers", [&](JsonReader& b, size_t) {
        float speed = 0;
        b.Required("speed", speed);
        b.Finish();
        out.bounces.push_back(speed);
    });
    r.Finish();
}

struct BadFileCase {
    const char* json;
    const char* where;   // the JSON path in the message
    const char* reason;
};

class DataAssetTest : public ::testing::TestWithParam<BadFileCase> {
protected:
    void SetUp() override { SetContentDir(dir.Path()); }
    void TearDown() override { SetContentDir({}); }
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
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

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
        if (Time::frameCount() == 3) KeyValueStore::SetInt("CollectedCoins", 120);
    }
};

TEST(StoreFrameTest, KeySetInAFrameSurvivesAKillRightAfterThatFrame) {
    test::TempDir dir;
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
            raise(SIGKILL);       // no quit, no close: only the frame's own commit
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(KeyValueStore::Open(dir.Path()));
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
            engine.Quit();
        }
        KeyValueStore::Close();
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
