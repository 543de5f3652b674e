// A scripted session through the whole game on the headless engine: the road
// from launch to the map with its journal, and a step that cannot be played
// (a control that is missing, covered or hidden; a scene never reached; a
// session running too long) stopping with the line that asked for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/store/key_value_store.h"
#include "scenes/level_scene.h"
#include "sdk/vuvavev_azi.h"
#include "tests/support/temp_dir.h"
#include "tools/session/session_runner.h"

namespace rf {
namespace {

class SessionRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { KeyValueStore::Open(dir_.Path()); }
    void TearDown() override { KeyValueStore::Close(); }

    SessionResult PlayAt(const std::string& text, const char* now) {
        moment = LocalDateTime::FromText(now);
        SessionResult r = Play(text);
        moment.reset();
        return r;
    }
    SessionResult Play(const std::string& text, double maxSeconds = 600) {
        SessionScript script;
        std::string error;
        EXPECT_TRUE(ParseSessionScript(text, "s.txt", script, &error)) << error;
        Engine engine;
        HeadlessRunner runner(engine);
        VuvavevAzi::ResetForNewRun();
        EXPECT_TRUE(InstallGameScenes());
        EXPECT_TRUE(engine.scenes().LoadScene(0));
        SessionOptions options;
        options.maxSeconds = maxSeconds;
        options.now = moment;
        options.events = [this](const nlohmann::json& e) { journal.push_back(e); };
        SessionResult r = PlaySession(engine, runner, script, options);
        engine.scenes().UnloadAll();
        return r;
    }
    // The kinds of the journal's entries, leaving out warnings and store writes.
    std::vector<std::string> Kinds() const {
        std::vector<std::string> kinds;
        for (const auto& e : journal)
            if (e["kind"] != "warning" && e["kind"] != "store") kinds.push_back(e["kind"].get<std::string>());
        return kinds;
    }
    // The journal's writes of one store key, in order.
    std::vector<nlohmann::json> Writes(const std::string& key) const {
        std::vector<nlohmann::json> writes;
        for (const auto& e : journal)
            if (e["kind"] == "store" && e["key"] == key) writes.push_back(e);
        return writes;
    }

    test::TempDir dir_;
    std::vector<nlohmann::json> journal;
    std::optional<LocalDateTime> moment;
};

TEST_F(SessionRunnerTest, PlaysFromLaunchToTheMapAndJournalsIt) {
    const SessionResult r = Play(
        "wait-scene level_01\n"
        "wait-for Accept\n"
        "tap Accept\n"  // a new player answers the privacy dialog
        "wait 3.5\n"  // the splash goes
        "tap StartButton\n"
        "holds 0.400:1.783 2.350:3.750 4.217:5.450 6.083:7.933\n"
        "wait 6\n"
        "tap MapButton\n"
        "wait-scene Map 2\n"
        "quit\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.quit);
    EXPECT_EQ(r.scene, "Map");
    // The privacy dialog pauses the game and its answer resumes it.
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"scene", "scene", "timeScale", "timeScale", "OnGameStarted",
                                                  "OnGameFinished", "coins", "coins", "CheckIfInterstitial", "scene"}));
    std::vector<nlohmann::json> scenes;
    for (const auto& e : journal)
        if (e["kind"] == "scene") scenes.push_back(e);
    ASSERT_GE(scenes.size(), 2u);
    EXPECT_EQ(scenes[0]["name"], "Start");
    EXPECT_EQ(scenes[1]["name"], "level_01");
    for (const auto& e : journal)
        if (e["kind"] == "OnGameFinished") {
            EXPECT_TRUE(e["complete"].get<bool>());
        }
    EXPECT_EQ(scenes.back()["name"], "Map");
    EXPECT_EQ(KeyValueStore::GetString("GoFrom"), "level_01") << "the real store was written";
    EXPECT_GT(KeyValueStore::GetInt("CollectedCoins", 0), 0);

    // Every store write is journalled with the value before and after it,
    // each write starting where the one before it ended.
    const std::vector<nlohmann::json> goFrom = Writes("GoFrom");
    ASSERT_FALSE(goFrom.empty());
    EXPECT_EQ(goFrom.back()["to"], "level_01");
    const std::vector<nlohmann::json> coins = Writes("CollectedCoins");
    ASSERT_FALSE(coins.empty());
    EXPECT_TRUE(coins.front()["from"].is_null()) << coins.front() << ": a new install holds no coins";
    for (size_t i = 1; i < coins.size(); ++i) EXPECT_EQ(coins[i]["from"], coins[i - 1]["to"]) << coins[i];
    EXPECT_EQ(coins.back()["to"], KeyValueStore::GetInt("CollectedCoins", 0));
    for (const auto& e : journal)
        if (e["kind"] == "store") {
            EXPECT_TRUE(e.contains("frame") && e.contains("from") && e.contains("to")) << e;
            if (e.contains("length")) {
                EXPECT_EQ(e["to"].get<std::string>().size(), 200u) << "a long text is cut";
            }
        }
    // The best run kept for the ghost is a long text: its journal entry is cut.
    const std::vector<nlohmann::json> ghost = Writes("GhostRun_level_01");
    ASSERT_EQ(ghost.size(), 1u);
    EXPECT_GT(ghost[0]["length"].get<size_t>(), 200u);
}

TEST_F(SessionRunnerTest, TheClockRunsOnWithTheGameAcrossMidnightAndTheYear) {
    const SessionResult r = Play("clock 2026-12-31T23:59:50\nwait 20\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.clock, "2027-01-01T00:00:10");
    EXPECT_FALSE(LocalClock::IsHeld()) << "the device's clock again after the session";
}

TEST_F(SessionRunnerTest, ACollectedDailyRewardIsDueAgainAfterMidnight) {
    // Yesterday's visit: the first day's reward is due today.
    KeyValueStore::SetString("lastDay", "2026-12-30T20:00:00");
    const std::string road =
        "wait-scene level_01\n"
        "wait 4\n"
        "tap GetRewardButton\n"
        "wait 2\n"
        "focus lost\n"
        "quit\n";
    const SessionResult first = PlayAt("wait-for Accept\ntap Accept\n" + road, "2026-12-31T23:58:00");
    ASSERT_TRUE(first.ok) << first.error;
    const int paid = KeyValueStore::GetInt("CollectedCoins", 0);
    EXPECT_GT(paid, 0) << "the first day paid";
    // The next launch, two minutes later: a new calendar day, the next reward.
    const SessionResult second = PlayAt(road, "2027-01-01T00:00:30");
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_GT(KeyValueStore::GetInt("CollectedCoins", 0), paid) << "the second day paid too";
}

TEST_F(SessionRunnerTest, APictureStepDrawsTheNextFrameIntoAPng) {
    const std::filesystem::path png = dir_.Path() / "splash.png";
    const SessionResult r = Play("wait 1\npicture " + png.string() + "\n");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(std::filesystem::exists(png));
    std::ifstream in(png, std::ios::binary);
    std::string head(24, '\0');
    in.read(head.data(), 24);
    EXPECT_EQ(head.substr(1, 3), "PNG");
    // Width and height, big-endian, in the header chunk.
    const auto word = [&](int at) {
        return (static_cast<unsigned char>(head[at]) << 24) | (static_cast<unsigned char>(head[at + 1]) << 16) |
               (static_cast<unsigned char>(head[at + 2]) << 8) | static_cast<unsigned char>(head[at + 3]);
    };
    EXPECT_EQ(word(16), 540);
    EXPECT_EQ(word(20), 960);

    const SessionResult bad = Play("picture " + (dir_.Path() / "no" / "such" / "dir.png").string() + "\n");
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.error.find("s.txt:1: picture"), std::string::npos) << bad.error;
}

TEST_F(SessionRunnerTest, TheShippedScriptsPlayThrough) {
    // The scripts kept beside these tests; their pictures land in a scratch folder.
    const std::filesystem::path folder =
        std::filesystem::path(RF_CONTENT_DIR).parent_path() / "tests" / "tools" / "session" / "scripts";
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    int played = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".txt") continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        KeyValueStore::DeleteAll();
        const SessionResult r = Play(text);
        EXPECT_TRUE(r.ok) << entry.path().filename() << ": " << r.error;
        ++played;
    }
    std::filesystem::current_path(cwd);
    EXPECT_GT(played, 0);
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "ghost.png"));
}

TEST_F(SessionRunnerTest, AStepThatCannotBePlayedStopsTheSessionAtItsLine) {
    struct Case {
        const char* script;
        const char* error;
        double maxSeconds = 10;
    };
    const Case cases[] = {
        {"wait-scene level_01\nwait-for Accept\ntap Accept\ntap StartButton\n",
         "s.txt:4: tap StartButton: the control is covered by SplashPicture"},
        // While the privacy dialog comes up, a "loading" screen covers the game.
        {"wait 1\ntap StartButton\n", "s.txt:2: tap StartButton: the control is covered by Dim"},
        {"wait-scene level_01\nwait-for Accept\ntap Accept\nwait 4\ntap NoSuchButton\n", "s.txt:5: tap NoSuchButton: no object of that name"},
        {"wait-scene level_01\nwait-for Accept\ntap Accept\nwait 4\ntap RestartButton\n",
         "s.txt:5: tap RestartButton: the control is not shown"},
        {"wait-scene level_01\nwait-for Accept\ntap Accept\nwait 4\ntap LevelText\n",
         "s.txt:5: tap LevelText: the object is not a control"},
        {"wait 1\nwait-scene Map 1\n", "s.txt:2: wait-scene Map: still in level_01 after 1"},
        {"wait 3\n", "s.txt:1: the session ran past its 2 game seconds", 2},
        {"wait 1\nholds 0.5:1\n", "s.txt:2: holds: no tap before it to count from"},
        // A check of the store: a key it does not hold, and another value than the one it holds.
        {"expect NoSuchKey 1\n", "s.txt:1: expect NoSuchKey 1: the store holds no NoSuchKey"},
        {"wait 1\nexpect CollectedCoins 5\n", "s.txt:2: expect CollectedCoins 5: the store holds 0"},
        {"wait 1\nexpect CollectedCoins 0\nexpect GoFrom Map\n", "s.txt:3: expect GoFrom Map: the store holds no GoFrom"},
    };
    for (const Case& c : cases) {
        KeyValueStore::DeleteAll();  // a new install each time, asked about ads again
        const SessionResult r = Play(c.script, c.maxSeconds);
        EXPECT_FALSE(r.ok) << c.script;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

}  // namespace
}  // namespace rf
