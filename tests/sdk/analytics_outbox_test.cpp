// The analytics outbox through the facade, against the stand-in service:
// every event reaches the collector exactly once while the collector fails
// in each of its ways and the game plays on, and after the game's process is
// killed in the middle of sending and launched again.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "platform/store/key_value_store.h"
#include "platform/store/outbox.h"
#include "tests/sdk/analytics_world.h"

namespace rf {
namespace {

using nlohmann::json;
using standin::Fault;

// "Start level_0001", "Complete level_0002 3", "design Shop:BuySkin:Click 4" ...
std::string Describe(const json& e) {
    const json& d = e["data"];
    if (e["type"] == "progression")
        return d["status"].get<std::string>() + " " + d["level"].get<std::string>() +
               (d.contains("score") ? " " + std::to_string(d["score"].get<int>()) : "");
    if (e["type"] == "design") return "design " + d["event_id"].get<std::string>();
    return e["sdk"].get<std::string>() + " " + e["type"].get<std::string>();
}

// How often each game-analytics event arrived, and that no id came twice.
std::map<std::string, int> Arrived(const standin::StandIn& server) {
    std::map<std::string, int> count;
    std::set<std::string> ids;
    for (const json& e : server.Events()) {
        EXPECT_TRUE(ids.insert(e["id"].get<std::string>()).second) << "id recorded twice: " << e["id"];
        if (e["sdk"] == "analytics") ++count[Describe(e)];
    }
    return count;
}

// Each fault mode in turn, for two requests each, while the game keeps
// reporting: every event arrives once and the outbox ends empty.
TEST(AnalyticsOutbox, EveryFaultModeLosesNothingAndDoublesNothing) {
    for (Fault fault : standin::SingleFaults()) {
        SCOPED_TRACE(standin::FaultName(fault));
        test::AnalyticsWorld w;
        w.WriteSettings(w.Settings({{"DudadurApiKey", ""}}));
        w.CreateFacade();
        w.server.SetFault(fault, 2);
        std::map<std::string, int> expected;
        int reported = 0;
        auto report = [&] {
            const std::string level = "level_" + std::string(3, '0') + std::to_string(reported + 1);
            VuvavevAzi::OnGameStarted(level);
            VuvavevAzi::OnGameFinished(reported % 2 == 0, level, reported);
            ++expected["Start " + level];
            ++expected[(reported % 2 == 0 ? "Complete " : "Fail ") + level + " " + std::to_string(reported)];
            ++reported;
        };
        report();
        // The game plays on: a level every 40 frames, six in all, while the
        // collector misbehaves and then recovers.
        const uint64_t firstFrame = w.world.runner.frame();
        const bool done = w.Pump([&] {
            if (reported < 6 && (w.world.runner.frame() - firstFrame) % 40 == 0) report();
            return reported == 6 && Outbox::Count() == 0 && !AnalyticsOutbox::stats().sending;
        }, 20000);
        ASSERT_TRUE(done) << AnalyticsOutbox::stats().lastError;
        EXPECT_EQ(w.server.faultsServed(), 2u);
        EXPECT_GE(AnalyticsOutbox::stats().batchesFailed, 2u);
        EXPECT_EQ(AnalyticsOutbox::stats().failuresInARow, 0);
        EXPECT_EQ(Arrived(w.server), expected);
        const bool recordsFirst = fault == Fault::Trickle || fault == Fault::Huge || fault == Fault::Garbage ||
                                  fault == Fault::ContentType;
        if (recordsFirst) EXPECT_GT(w.server.duplicates(), 0u) << "the resend after a lost answer is kept once";
        else EXPECT_EQ(w.server.duplicates(), 0u);
        EXPECT_GT(w.world.runner.frame() - firstFrame, 100u) << "frames ran on throughout";
    }
}

// The killed game's process: a fresh run of this test binary started by the
// test below (a fork of a process whose server and client threads are
// running could inherit a lock one of them held, and hang). It plays as a
// game on the given store, sends, and is killed in the middle of sending.
// Exit codes say where it went wrong; reaching the end means it was never
// killed, which is a failure too.
constexpr const char* kKilledGameData = "RODEOFLIP_KILLED_GAME_DATA";
constexpr const char* kKilledGameSettings = "RODEOFLIP_KILLED_GAME_SETTINGS";

TEST(AnalyticsOutboxKilledGame, PlaysUntilKilled) {
    const char* data = std::getenv(kKilledGameData);
    const char* settings = std::getenv(kKilledGameSettings);
    if (!data || !settings) GTEST_SKIP() << "the game process of AKilledGameSendsEveryEventOnceAfterItsRelaunch";
    test::LevelWorld world;
    world.Load("Start");
    world.content.Write("DudadurSettings.json", settings);
    KeyValueStore::Close();
    KeyValueStore::Open(data);
    HttpClient client(test::QuickClient());
    world.engine.BeginBuild();
    SceneObject* o = CreateObject("VuvavevAzi");
    o->AddComponent<VuvavevAzi>();
    world.engine.EndBuild();
    AnalyticsOutbox::SetClient(&client);
    auto level = [](int i) { return "level_" + std::string(i < 10 ? "000" : "00") + std::to_string(i); };
    for (int i = 1; i <= 4; ++i) VuvavevAzi::OnGameStarted(level(i));
    for (int f = 0; f < 10000 && AnalyticsOutbox::stats().eventsAcknowledged < 4; ++f) {  // a loaded machine answers late
        if (client.pending() > 0) client.WaitForCompletion(std::chrono::milliseconds(20));
        world.runner.RunFrame();
    }
    if (AnalyticsOutbox::stats().eventsAcknowledged < 4) _exit(3);
    for (int i = 5; i <= 8; ++i) VuvavevAzi::OnGameStarted(level(i));
    world.runner.RunFrame();  // sends events 5-8
    if (!AnalyticsOutbox::stats().sending) _exit(4);
    for (int i = 9; i <= 12; ++i) VuvavevAzi::OnGameStarted(level(i));  // queued behind the batch
    raise(SIGKILL);
    _exit(5);
}

// The game is killed (SIGKILL) in the middle of sending, with events
// acknowledged, one batch under way and more waiting; the next launch sends
// what is left, and each event is recorded once.
TEST(AnalyticsOutbox, AKilledGameSendsEveryEventOnceAfterItsRelaunch) {
    test::AnalyticsWorld w;
    const json settings = w.Settings({{"DudadurApiKey", ""}});
    // The store directory outlives the killed process: the relaunch opens it.
    const std::filesystem::path data = w.world.store.Path();
    KeyValueStore::Close();

    std::map<std::string, int> expected;
    for (int i = 1; i <= 12; ++i) ++expected["Start level_" + std::string(i < 10 ? "000" : "00") + std::to_string(i)];

    // Everything the child needs is made before it starts.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=AnalyticsOutboxKilledGame.PlaysUntilKilled";
    const std::string dataVar = std::string(kKilledGameData) + "=" + data.string();
    const std::string settingsVar = std::string(kKilledGameSettings) + "=" + settings.dump();
    std::vector<char*> argv{const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(dataVar.c_str()));
    env.push_back(const_cast<char*>(settingsVar.c_str()));
    env.push_back(nullptr);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the game exited with " << WEXITSTATUS(status) << " instead of being killed";
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    // The relaunch: the same store, a new facade.
    KeyValueStore::Open(data);
    EXPECT_GE(Outbox::Count(), 4u) << "events 9-12 at least wait in the store";
    VuvavevAzi::ResetForNewRun();
    w.WriteSettings(settings);
    w.CreateFacade();
    ASSERT_TRUE(w.Pump([&] { return Outbox::Count() == 0 && !AnalyticsOutbox::stats().sending; }));
    EXPECT_EQ(Arrived(w.server), expected);
}

}  // namespace
}  // namespace rf
