// One played session against the stand-in service: real level scenes built
// by the game's builders, started with the start control, spun with holds,
// won and lost, a level skipped with the skip control, while the stand-in
// fails in each of its ways for part of the session. Its record lists every
// progression and design event the game reported exactly once, in order.
// RODEOFLIP_SESSION_RECORD=<file> keeps the record (JSON lines) for reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "game/game_controller.h"
#include "platform/analytics/analytics_outbox.h"
#include "platform/assets/data_asset.h"
#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/http/http_client.h"
#include "platform/store/key_value_store.h"
#include "platform/store/outbox.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "sdk/vuvavev_azi.h"
#include "tests/support/temp_dir.h"
#include "tools/standin/standin.h"

namespace rf {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kGameKey = "5c6b3a2d1e0f4a9b8c7d6e5f4a3b2c1d";
constexpr const char* kSecretKey = "f00dfeedc0ffee00badc0de5eedbeef0a1b2c3d4";

// The journal's reports as the collector names them.
std::string Describe(const VuvavevAzi::SentEvent& e) {
    if (e.kind == "OnGameStarted") return "Start " + e.name;
    if (e.kind == "OnGameFinished") return (e.complete ? "Complete " : "Fail ") + e.name + " " + std::to_string(e.score);
    if (e.kind == "DesignEvent") return "design " + e.name + " " + std::to_string(e.score);
    return "";
}

std::string Describe(const json& e) {
    const json& d = e["data"];
    if (e["type"] == "progression")
        return d["status"].get<std::string>() + " " + d["level"].get<std::string>() +
               (d.contains("score") ? " " + std::to_string(d["score"].get<int>()) : "");
    return "design " + d["event_id"].get<std::string>() + " " + std::to_string(static_cast<int>(d["value"].get<double>()));
}

TEST(PlayedSession, TheStandInRecordsEveryEventOfASessionOnceThroughItsFaults) {
    const char* keep = std::getenv("RODEOFLIP_SESSION_RECORD");
    test::TempDir scratch;
    const fs::path record = keep ? fs::path(keep) : scratch / "record.jsonl";
    fs::remove(record);
    standin::StandIn server({"127.0.0.1", 0, record.string(), kSecretKey});
    ASSERT_TRUE(server.Start());

    // The game's content, with settings that point the analytics at the stand-in.
    test::TempDir content;
    fs::copy(ContentDir(), content.Path(), fs::copy_options::recursive);
    const json settings = {{"EnableAds", false},
                           {"AnalyticsAndroidGameKey", kGameKey},
                           {"AnalyticsAndroidSecretKey", kSecretKey},
                           {"AnalyticsCollectorUrl", server.baseUrl() + "/v1/collect"}};
    { std::ofstream(content / "DudadurSettings.json") << settings.dump(2); }
    SetContentDir(content.Path());

    test::TempDir data;
    KeyValueStore::Open(data.Path());
    VuvavevAzi::ResetForNewRun();
    HttpClientOptions quick;
    quick.totalTimeout = std::chrono::milliseconds(700);
    quick.maxResponseBytes = 64 * 1024;
    {
        HttpClient client(quick);
        Engine engine;
        HeadlessRunner runner(engine);
        ASSERT_TRUE(InstallGameScenes());
        engine.BeginBuild();
        SceneObject* facadeObject = CreateObject("VuvavevAzi");
        CreateObject("Overlay", &facadeObject->transform())->AddComponent<Canvas>();
        facadeObject->AddComponent<VuvavevAzi>();
        engine.EndBuild();
        AnalyticsOutbox::SetClient(&client);

        auto frame = [&] {
            if (client.pending() > 0) client.WaitForCompletion(std::chrono::milliseconds(20));
            runner.RunFrame();
        };
        auto finishedCount = [] {
            size_t n = 0;
            for (const auto& e : VuvavevAzi::Sent()) n += e.kind == "OnGameFinished";
            return n;
        };
        // One attempt: the level's scene, the start tap, the holds, until the outcome.
        struct Attempt {
            const char* level;
            std::vector<std::pair<double, double>> holds;  // seconds after the tap
            bool skipAfter = false;                        // then the skip control
        };
        const Attempt attempts[] = {
            {"level_01", {{1.0, 1.8}}},
            {"level_01", {}},
            {"level_02", {{0.8, 1.6}, {2.4, 3.0}}},
            {"level_02", {{2.85, 3.0}}, true},
            {"level_03", {{1.0, 2.0}}},
            {"level_01", {{1.0, 1.8}}},
        };
        int played = 0;
        for (const Attempt& a : attempts) {
            SCOPED_TRACE(a.level);
            // Part of the session goes through every fault in turn.
            if (played == 2) server.SetFault(standin::Fault::All, 7);
            ASSERT_TRUE(engine.scenes().LoadScene(a.level));
            for (int i = 0; i < 31; ++i) frame();
            GameController* gc = GameController::instance.Get();
            ASSERT_NE(gc, nullptr);
            const uint64_t tap = runner.frame() + 1;
            for (const auto& [start, end] : a.holds)
                runner.input().HoldFrames(tap + static_cast<uint64_t>(start * 60), tap + static_cast<uint64_t>(end * 60));
            const size_t before = finishedCount();
            gc->startJumpButton->Click();
            for (int i = 0; i < 60 * 60 && finishedCount() == before; ++i) frame();
            ASSERT_EQ(finishedCount(), before + 1) << "the attempt ended";
            for (int i = 0; i < 30; ++i) frame();
            if (a.skipAfter) {
                GameController::instance.Get()->OnSkipButton();
                for (int i = 0; i < 30; ++i) frame();
            }
            runner.input().Clear();
            ++played;
        }
        // The session's end: everything still waiting goes out.
        for (int i = 0; i < 20000 && (Outbox::Count() > 0 || AnalyticsOutbox::stats().sending); ++i) frame();
        EXPECT_EQ(Outbox::Count(), 0u) << AnalyticsOutbox::stats().lastError;
        EXPECT_EQ(server.faultsServed(), 7u);
    }

    std::vector<std::string> reported, recorded;
    for (const auto& e : VuvavevAzi::Sent())
        if (std::string d = Describe(e); !d.empty()) reported.push_back(d);
    for (const json& e : server.Events())
        if (e["sdk"] == "analytics") recorded.push_back(Describe(e));
    EXPECT_EQ(recorded, reported);
    EXPECT_GE(reported.size(), 14u);
    EXPECT_NE(std::find(reported.begin(), reported.end(), "design Rewarded:SkipLevel:Clik 3"), reported.end());

    VuvavevAzi::ResetForNewRun();
    KeyValueStore::Close();
    SetContentDir({});
    server.Stop();
}

}  // namespace
}  // namespace rf
