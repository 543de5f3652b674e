// A scripted session against the stand-in service, from launch: the level's
// map button, the map's MORE GAMES control, a film over the paused map and
// its close control; and the same session while the service fails the list
// in each of its ways, the game going on from the map back into the level.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/assets/data_asset.h"
#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/http/http_client.h"
#include "platform/store/key_value_store.h"
#include "scenes/level_scene.h"
#include "sdk/crosspromo.h"
#include "sdk/vuvavev_azi.h"
#include "tests/support/temp_dir.h"
#include "tools/session/session_runner.h"
#include "tools/standin/sample_film.h"
#include "tools/standin/standin.h"

namespace rf {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class CrosspromoSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        for (const std::string& name : standin::SampleFilmNames()) ASSERT_FALSE(standin::SampleFilm(name).empty());
        // The settings file is rewritten below, so the session reads a copy and the real content
        // stays as it is.
        fs::copy(ContentDir(), content.Path(), fs::copy_options::recursive);
        const json settings = {{"EnableAds", false},
                               {"PublisherServiceUrl", server.baseUrl()},
                               {"AppleStoreId", "1234567890"}};
        // The unnamed stream closes at the end of this statement, so the settings are on disk
        // before the game is pointed at the folder.
        std::ofstream(content / "DudadurSettings.json") << settings.dump(2);
        SetContentDir(content.Path());
        KeyValueStore::Open(data.Path());
        HttpClientOptions quick;
        // The whole request gets 700 ms and a reply 64 * 1024 = 65536 bytes, so the Stall and Huge
        // faults end as failed requests instead of holding up the test.
        quick.totalTimeout = std::chrono::milliseconds(700);
        quick.maxResponseBytes = 64 * 1024;
        client = std::make_unique<HttpClient>(quick);
        CrosspromoController::client = client.get();
    }
    void TearDown() override {
        // The controller holds a plain pointer to the client the fixture owns, so it is cleared
        // before the client is destroyed.
        CrosspromoController::client = nullptr;
        client.reset();
        KeyValueStore::Close();
        SetContentDir({});
        VuvavevAzi::ResetForNewRun();
    }

    // Plays one script from launch on a fresh engine. The checks are EXPECT because ASSERT cannot
    // be used in a function that returns a value. The store and the journal outlive the call: a
    // test that plays twice finds the earlier entries unless it clears them.
    SessionResult Play(const std::string& text) {
        SessionScript script;
        std::string error;
        EXPECT_TRUE(ParseSessionScript(text, "promo.txt", script, &error)) << error;
        Engine engine;
        HeadlessRunner runner(engine);
        VuvavevAzi::ResetForNewRun();
        EXPECT_TRUE(InstallGameScenes());
        EXPECT_TRUE(engine.scenes().LoadScene(0));
        SessionOptions options;
        options.maxSeconds = 120;
        options.events = [this](const json& e) { journal.push_back(e); };
        SessionResult r = PlaySession(engine, runner, script, options);
        engine.scenes().UnloadAll();
        return r;
    }
    // The time-scale changes of the journal, as "from>to".
    std::vector<std::string> Pauses() const {
        // std::to_string writes six decimals, so 1.0 becomes "1.000000" and is cut to "1.0"; a
        // scale of 0.25 would read "0.2".
        std::vector<std::string> out;
        for (const json& e : journal)
            if (e["kind"] == "timeScale")
                out.push_back(std::to_string(e["from"].get<float>()).substr(0, 3) + ">" +
                              std::to_string(e["to"].get<float>()).substr(0, 3));
        return out;
    }

    standin::StandIn server;
    test::TempDir content, data;
    std::unique_ptr<HttpClient> client;
    std::vector<json> journal;
};

// The wait lets the splash go, since a covered control cannot be tapped. The last line ends with a
// newline so a test can append its own steps.
constexpr const char* kToTheMap =
    "wait-scene level_01\n"
    "wait 3.5\n"
    "tap TopMapButton\n"
    "wait-scene Map 5\n"
    "tap MoreGamesButton\n";

TEST_F(CrosspromoSessionTest, MoreGamesOnTheMapPlaysAFilmOverThePausedMapUntilItIsClosed) {
    const SessionResult r = Play(std::string(kToTheMap) +
                                 "wait-for Close 10\n"
                                 "wait 1.5\n"
                                 "tap Close\n"
                                 "wait 0.5\n"
                                 "tap BackButton\n"
                                 "wait-scene level_01 5\n"
                                 "quit\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.scene, "level_01");
    // One pause as the film comes up and one resume as it closes; an extra change of either kind
    // would fail the comparison.
    EXPECT_EQ(Pauses(), (std::vector<std::string>{"1.0>0.0", "0.0>1.0"}));
    EXPECT_EQ(server.CrosspromoAuthorizations(), std::vector<std::string>{"valid"});
    for (const json& e : journal) EXPECT_NE(e["kind"], "error") << e.dump();
}

TEST_F(CrosspromoSessionTest, EachFaultOfTheListLeavesTheMapPlayable) {
    for (const standin::Fault fault : {standin::Fault::Status500, standin::Fault::Stall, standin::Fault::Garbage,
                                       standin::Fault::Huge}) {
        SCOPED_TRACE(standin::FaultName(fault));
        // The launch's cohort fetch takes the first fault, the list the second.
        server.SetFault(fault, 2);
        // Pauses() reads the whole journal, so entries of the previous fault must not count for
        // this one.
        journal.clear();
        const SessionResult r = Play(std::string(kToTheMap) +
                                     "wait 2\n"
                                     "tap BackButton\n"
                                     "wait-scene level_01 5\n"
                                     "wait 1\n"
                                     "quit\n");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.scene, "level_01");
        EXPECT_TRUE(Pauses().empty());  // no film came up
    }
    // Four faults served twice each make 8; a smaller count would mean a session went on without
    // meeting its fault.
    EXPECT_EQ(server.faultsServed(), 8u);
}

}  // namespace
}  // namespace rf
