// The publisher analytics against the stand-in service: the progression and
// design events of the game-analytics service and the tracking maps posted to
// the publisher's endpoint, the stored counters across launches, the keys
// kept to the settings, and the attribution and social calls.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "platform/analytics/attribution.h"
#include "platform/analytics/game_analytics.h"
#include "platform/analytics/install_identity.h"
#include "platform/analytics/social.h"
#include "platform/core/log.h"
#include "platform/store/key_value_store.h"
#include "platform/store/outbox.h"
#include "sdk/dudadur_analytics.h"
#include "sdk/dudadur_user.h"
#include "tests/sdk/analytics_world.h"

namespace rf {
namespace {

using nlohmann::json;

// The collector events of one sdk and type, oldest first.
std::vector<json> Of(const std::vector<json>& events, const std::string& sdk, const std::string& type = "") {
    // An empty type matches every type, so Of(events, "analytics") returns progression and design
    // events together. The order of the input is kept, which lets a test compare the result index
    // by index.
    std::vector<json> out;
    for (const json& e : events)
        if (e["sdk"] == sdk && (type.empty() || e["type"] == type)) out.push_back(e);
    return out;
}

// gtest constructs a new fixture object for each TEST_F, so a test starts with its own world and
// may compare absolute counts of events and tracks.
class AnalyticsTest : public ::testing::Test {
protected:
    test::AnalyticsWorld w;
};

// What each report becomes: the game-analytics event and the tracking map.
TEST_F(AnalyticsTest, ReportsBecomeTheProgressionAndDesignEventsAndTrackingMaps) {
    // The settings are written before CreateFacade in each test of this fixture. The services come
    // up according to what is stored at that moment, so writing them afterwards would test the
    // wrong configuration.
    w.WriteSettings(w.Settings());
    w.CreateFacade();
    ASSERT_TRUE(DudadurAnalytics::useAnalyticsSdk);
    ASSERT_TRUE(DudadurAnalytics::useDudadurAnalytics);

    VuvavevAzi::OnGameStarted("level_0001");
    VuvavevAzi::OnGameFinished(true, "level_0001", 0);
    VuvavevAzi::OnGameFinished(false, "level_0002", 3);
    VuvavevAzi::DesignEvent("Shop:BuySkin:Click", 4);
    AnalyticsSdkHelpers::AdTracking("banner", "clicked");
    // Five reports were made, but the ad report adds a design event without a tracking post. That
    // is why the wait ends at 4 tracks and 5 events.
    ASSERT_TRUE(w.Pump([&] { return w.server.Tracks().size() == 4 && Of(w.server.Events(), "analytics").size() == 5; }));

    const std::string user = InstallIdentity::UserId();
    const std::string bundle = InstallIdentity::BundleId();
    // Tracking posts run side by side, so they may arrive in any order; a
    // start has no score, a score of 0 is "0".
    std::multiset<std::string> tracks;
    // A json object keeps its keys sorted, so dump() gives equal text for equal content whatever
    // order the members came in. The multiset then ignores the order of arrival but still notices
    // a duplicate.
    for (const json& t : w.server.Tracks()) tracks.insert(t.dump());
    // The tracking maps carry scores as text, "0" and "3", while the collector events further down
    // carry them as numbers.
    const std::multiset<std::string> expectedTracks = {
        json{{"session_id", user}, {"bundle_id", bundle}, {"start", "level_0001"}}.dump(),
        json{{"session_id", user}, {"bundle_id", bundle}, {"complete", "level_0001"}, {"score", "0"}}.dump(),
        json{{"session_id", user}, {"bundle_id", bundle}, {"fail", "level_0002"}, {"score", "3"}}.dump(),
        json{{"session_id", user}, {"bundle_id", bundle}, {"Shop:BuySkin:Click", "4"}}.dump()};
    EXPECT_EQ(tracks, expectedTracks);
    // The map's own order: session_id, then bundle_id, then the event.
    const StringMap info = DudadurAnalytics::GetUserInfo();
    // The size is asserted rather than expected because the next two lines index into the entries.
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info.entries()[0].first, "session_id");
    EXPECT_EQ(info.entries()[1].first, "bundle_id");

    // The events are compared by position, so they must arrive in the order of the calls, unlike
    // the tracking posts above.
    const std::vector<json> events = Of(w.server.Events(), "analytics");
    struct Expected {
        const char* type;
        json data;
    };
    // The data leaves out what a report did not give: a start has no score and the ad event has no
    // value, whereas a finish with score 0 does carry the 0.
    const Expected expected[] = {
        {"progression", {{"status", "Start"}, {"level", "level_0001"}}},
        {"progression", {{"status", "Complete"}, {"level", "level_0001"}, {"score", 0}}},
        {"progression", {{"status", "Fail"}, {"level", "level_0002"}, {"score", 3}}},
        {"design", {{"event_id", "Shop:BuySkin:Click"}, {"value", 4.0}}},
        {"design", {{"event_id", "ads:banner:clicked"}}},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i]["type"], expected[i].type);
        // The data is copied so that the build can be checked and then erased. What remains must
        // equal the expected object exactly, so an additional member fails the test as much as a
        // missing one.
        json data = events[i]["data"];
        EXPECT_EQ(data["build"], RF_VERSION);
        data.erase("build");
        EXPECT_EQ(data, expected[i].data);
        EXPECT_EQ(events[i]["user_id"], user);
    }
    // The collector records a batch before its answer reaches the game.
    EXPECT_TRUE(w.Pump([] { return Outbox::Count() == 0 && !AnalyticsOutbox::stats().sending; }))
        << "acknowledged events leave the outbox (" << Outbox::Count() << " left)";
}

// The cases share one world and one outbox, so the rows depend on their order. The record that the
// third row leaves waiting is the 1 that the fourth row still finds.
TEST_F(AnalyticsTest, WhichServicesRunFollowsTheSettings) {
    struct Case {
        const char* what;
        json settings;
        size_t tracks;       // tracking posts for the three reports
        size_t sdkEvents;    // game-analytics events
        bool anyNetwork;     // a request was made at all
        size_t left;         // records left in the outbox
    };
    const Case cases[] = {
        {"everything on", w.Settings(), 3, 3, true, 0},
        {"no publisher API key: no tracking, the service still hears", w.Settings({{"DudadurApiKey", ""}}), 0, 3, true,
         0},
        // Without the game's keys the attribution record cannot be signed, and
        // the collector (which checks signatures) refuses it: it waits.
        {"no game keys: tracking only", w.Settings({{"AnalyticsAndroidGameKey", ""}, {"AnalyticsAndroidSecretKey", ""}}),
         3, 0, true, 1},
        {"no endpoints: nothing leaves, nothing new is kept",
         w.Settings({{"AnalyticsCollectorUrl", ""}, {"AnalyticsUrl", ""}}), 0, 0, false, 1},
    };
    // Each round stands for a new run of the game: the run's state is reset and the scene loaded
    // before the new settings are written and the facade is created from them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VuvavevAzi::ResetForNewRun();
        w.world.Load("Start");
        // The server's lists keep growing over the rounds, so the counts are taken here and
        // compared as differences. In the second round, for instance, three tracks are already
        // there and none may be added.
        const size_t tracksBefore = w.server.Tracks().size();
        const size_t eventsBefore = Of(w.server.Events(), "analytics").size();
        const size_t requestsBefore = w.server.requests();
        w.WriteSettings(c.settings);
        w.CreateFacade();
        VuvavevAzi::OnGameStarted("level_0004");
        VuvavevAzi::OnGameFinished(true, "level_0004", 7);
        VuvavevAzi::DesignEvent("Rewarded:SkipLevel:Clik", 4);
        // The result is not checked here. If the wait runs out, the expectations below say which
        // count is off. SharedExists() is asked first so that the wait does not call Shared()
        // while there is no shared client, which is what the last row expects.
        w.Pump([&] {
            return w.server.Tracks().size() - tracksBefore == c.tracks &&
                   Of(w.server.Events(), "analytics").size() - eventsBefore == c.sdkEvents &&
                   Outbox::Count() == c.left && w.client.pending() == 0 &&
                   (!HttpClient::SharedExists() || HttpClient::Shared().pending() == 0);
        }, 600);
        EXPECT_EQ(w.server.Tracks().size() - tracksBefore, c.tracks);
        EXPECT_EQ(Of(w.server.Events(), "analytics").size() - eventsBefore, c.sdkEvents);
        EXPECT_EQ(Outbox::Count(), c.left);
        if (!c.anyNetwork) {
            // Comparing the total number of requests also catches one that is neither a track nor
            // an event, such as a request that was refused.
            EXPECT_EQ(w.server.requests(), requestsBefore);
            EXPECT_FALSE(HttpClient::SharedExists()) << "no endpoint: no client, no thread";
            EXPECT_EQ(w.client.pending(), 0u);
        }
    }
}

// The stored counters survive a relaunch (the store closed and opened again).
TEST(AnalyticsCounters, CountersLiveInTheStoreAcrossLaunches) {
    // The directory outlives the launches below, so each Open finds what the previous launch
    // stored.
    test::TempDir data;
    // One launch opens the store, resets the run's state in memory, plays, and reads the counters
    // before closing. The values are returned in a map because the store can no longer be asked
    // after Close.
    auto launch = [&](int gamesToStart) {
        KeyValueStore::Open(data.Path());
        VuvavevAzi::ResetForNewRun();
        for (int i = 0; i < gamesToStart; ++i) VuvavevAzi::OnGameStarted("level_0001");
        std::map<std::string, int> seen;
        // The default of -99 tells a key that is absent from one that holds 0.
        for (const char* key : {"DudaduRdk_GameCount", "DudaduRdk_GameCountCurrentSession", "VuvavevAzi_AppLaunch",
                                "DudaduRdk_AppLaunch"})
            seen[key] = KeyValueStore::GetInt(key, -99);
        KeyValueStore::Close();
        return seen;
    };
    // Two starts give 2, and the single start of the next launch continues from there to 3.
    auto first = launch(2);
    EXPECT_EQ(first["DudaduRdk_GameCount"], 2);
    EXPECT_EQ(first["DudaduRdk_GameCountCurrentSession"], 2);
    auto second = launch(1);
    EXPECT_EQ(second["DudaduRdk_GameCount"], 3);
    EXPECT_EQ(second["DudaduRdk_GameCountCurrentSession"], 3) << "nothing resets the session count";

    // The launch counter and the default counters, which are different keys.
    KeyValueStore::Open(data.Path());
    DudadurAnalytics::RegisterAppLaunch();
    EXPECT_EQ(KeyValueStore::GetInt("VuvavevAzi_AppLaunch"), 1);
    // This count read 3 at the end of the second launch and reads 0 once RegisterAppLaunch has
    // run. The launch helper above does not call it, which is why the count carried over there.
    EXPECT_EQ(KeyValueStore::GetInt("DudaduRdk_GameCountCurrentSession"), 0);
    // Called for its side effect: it creates the default counters that are missing, each under the
    // "DudaduRdk_" prefix, as the loop below checks.
    DudadurUser::IsFirstTimeAppLaunched();
    for (const char* name : DudadurUser::DefaultCounterNames) {
        const std::string key = std::string("DudaduRdk_") + name;
        EXPECT_TRUE(KeyValueStore::HasKey(key)) << key;
    }
    EXPECT_EQ(KeyValueStore::GetInt("DudaduRdk_GameCount"), 3) << "creating keeps what is there";
    EXPECT_EQ(KeyValueStore::GetInt("DudaduRdk_AppLaunch"), 0);
    KeyValueStore::Close();
    KeyValueStore::Open(data.Path());
    DudadurAnalytics::RegisterAppLaunch();
    EXPECT_EQ(KeyValueStore::GetInt("VuvavevAzi_AppLaunch"), 2);
    // RegisterAppLaunch counts under the other prefix, so this default counter stays at the 0 it
    // was created with even after a second launch.
    EXPECT_EQ(KeyValueStore::GetInt("DudaduRdk_AppLaunch"), 0);
    KeyValueStore::Close();
}

TEST(AnalyticsCounters, TypedStoredValues) {
    test::StoreScope store;
    // A missing number reads as "0" and a missing string as "". The type "bool" is not handled as
    // a number and gives "" as well.
    EXPECT_EQ(DudadurUser::GetStoredValue("absent", "int"), "0");
    EXPECT_EQ(DudadurUser::GetStoredValue("absent", "float"), "0");
    EXPECT_EQ(DudadurUser::GetStoredValue("absent", "string"), "");
    EXPECT_EQ(DudadurUser::GetStoredValue("absent", "bool"), "");
    DudadurUser::IncrementStoredValue("fresh");
    EXPECT_EQ(KeyValueStore::GetInt("fresh"), 1) << "the first increment stores 1";
    // The result tells whether the value was created. A second call for the same key returns false
    // and leaves 2.5 in place instead of writing 9.
    EXPECT_TRUE(DudadurUser::CreateStoredValue("made", "float", "2.5"));
    EXPECT_FALSE(DudadurUser::CreateStoredValue("made", "float", "9"));
    EXPECT_FLOAT_EQ(KeyValueStore::GetFloat("made"), 2.5f) << "the old value is kept";
    // "bool" is no type that can be created: the call returns false and leaves no key behind.
    EXPECT_FALSE(DudadurUser::CreateStoredValue("odd", "bool", "1"));
    EXPECT_FALSE(KeyValueStore::HasKey("odd"));
    // Updating needs no earlier create; "name" was not stored before this line.
    DudadurUser::UpdateStoredValue("name", "string", "Rider");
    EXPECT_EQ(DudadurUser::GetStoredValue("name", "string"), "Rider");
    // Resetting removes the key altogether instead of storing an empty string or a zero.
    DudadurUser::ResetStoredValue("name");
    EXPECT_FALSE(DudadurUser::HasStoredValue("name"));

    struct Type {
        const char* text;
        const char* type;
    };
    // A number is reported as "float" even when it is whole, as "5" is, so "int" has to be asked
    // for explicitly. Empty text counts as a string.
    for (const Type& t : {Type{"5", "float"}, Type{"-2.5", "float"}, Type{"abc", "string"}, Type{"", "string"}})
        EXPECT_EQ(DudadurUser::GetVariableType(t.text), t.type) << t.text;

    // The pair with the empty name is left out of the query text, and values are joined as they
    // stand, so "a&b" appears unchanged.
    StringMap params;
    params.Add("level", "level_0003");
    params.Add("", "skipped");
    params.Add("score", "a&b");
    EXPECT_EQ(DudadurUser::ToString("start", params), "?event_name=start&level=level_0003&score=a&b");
    EXPECT_EQ(DudadurUser::ToString("", {}), "?");
    // The three given pairs stay in front, including the one with the empty name, and three more
    // follow: 3 + 3 = 6. Here bundle_id comes before session_id, the reverse of
    // DudadurAnalytics::GetUserInfo.
    const StringMap info = DudadurUser::GetUserInfo(params);
    ASSERT_EQ(info.size(), 6u);
    EXPECT_EQ(info.entries()[3].first, "bundle_id");
    EXPECT_EQ(info.entries()[4].first, "session_id");
    EXPECT_EQ(info.entries()[5].first, "ts");
    // The capture starts after the first call, so the 3 errors belong to the second one: one each
    // for bundle_id, session_id and ts. The old ts stays too, or the maps would differ.
    LogCapture log;
    const StringMap twice = DudadurUser::GetUserInfo(info);
    EXPECT_EQ(twice, info) << "keys already present are not added again";
    EXPECT_EQ(log.Count(LogLevel::Error), 3u);
}

// The keys are settings: the secret signs batches and is never sent, logged
// or written; the game key travels only in the batch's header.
TEST_F(AnalyticsTest, KeysStayInTheSettings) {
    // Debug and the Info level together bring out the most talkative log, which gives the search
    // for keys below something to look through.
    w.WriteSettings(w.Settings({{"Debug", true}}));
    // The capture is opened before the facade is created so that the lines written during start-up
    // are searched as well.
    LogCapture log;
    Log::SetMinimumLevel(LogLevel::Info);
    w.CreateFacade();
    VuvavevAzi::OnGameStarted("level_0009");
    VuvavevAzi::DesignEvent("Rewarded:Shop:Click", 9);
    const bool delivered = w.Pump([&] { return Of(w.server.Events(), "analytics").size() == 2 && Outbox::Count() == 0; });
    // The level is put back before the ASSERT because a failing ASSERT leaves the function at
    // once, and the Info level would then stay on for the tests that follow.
    Log::SetMinimumLevel(LogLevel::Warning);
    ASSERT_TRUE(delivered) << "the stand-in checks each batch's signature with its copy of the secret";
    // This proves that the informational lines were captured. Without it, the loop below would
    // pass on an empty log.
    EXPECT_TRUE(log.Contains("NewProgressionEvent_Start_level_0009"));
    for (const LogLine& line : log.Lines()) {
        EXPECT_EQ(line.text.find(test::kSecretKey), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(test::kGameKey), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(test::kAttributionKey), std::string::npos) << line.text;
    }
    for (const json& e : w.server.Events()) EXPECT_EQ(e.dump().find(test::kSecretKey), std::string::npos);

    // While a batch waits (the collector down), what is stored holds no key.
    w.server.SetFault(standin::Fault::Status500);
    VuvavevAzi::OnGameFinished(true, "level_0009", 5);
    // One recorded failure shows that the batch was tried and refused, so the record counted next
    // is kept after a failed send and is not merely unsent.
    w.Pump([&] { return AnalyticsOutbox::stats().failuresInARow > 0; }, 600);
    ASSERT_EQ(Outbox::Count(), 1u);
    KeyValueStore::Save();
    std::string stored;
    // With SQLite's write-ahead log, recent commits may still be in the -wal file and not in the
    // main one, so both are searched. A file that does not exist adds nothing to the text.
    for (const char* name : {"store.sqlite3", "store.sqlite3-wal"}) {
        std::ifstream in(w.world.store.Path() / name, std::ios::binary);
        stored.append(std::istreambuf_iterator<char>(in), {});
    }
    // The event must be found first: it shows that the right files were read, so finding no key in
    // them means something.
    EXPECT_NE(stored.find("level_0009"), std::string::npos) << "the waiting event is in the store file";
    for (const char* key : {test::kSecretKey, test::kGameKey, test::kAttributionKey})
        EXPECT_EQ(stored.find(key), std::string::npos) << key;
    w.server.SetFault(standin::Fault::None);
}

TEST_F(AnalyticsTest, AttributionAndSocialCallsGoThroughTheSameOutbox) {
    w.WriteSettings(w.Settings({{"SocialAppId", "480123456"}}));
    w.CreateFacade();
    EXPECT_TRUE(DudadurAnalytics::useAttribution);
    EXPECT_TRUE(DudadurAnalytics::useSocial);
    AttributionHelpers::TrackCustomEvent("first_win");
    // Withdrawing consent records an "opt_out" itself and drops what is tracked after it. Giving
    // consent again adds an "opt_in" but no second "session_start".
    AttributionHelpers::SetConsent(false);
    AttributionHelpers::TrackCustomEvent("after_opt_out");  // not recorded
    AttributionHelpers::InitializeWithConsent(true);
    SocialHelpers::Initialize();  // already initialised: an activation
    // Creating the facade accounts for "init" and the first "activate_app", and the repeated
    // Initialize for the second, which makes three social events.
    ASSERT_TRUE(w.Pump([&] { return Outbox::Count() == 0 && Of(w.server.Events(), "social").size() == 3; }));
    std::vector<std::string> attribution, social;
    for (const json& e : Of(w.server.Events(), "attribution")) attribution.push_back(e["type"]);
    for (const json& e : Of(w.server.Events(), "social")) social.push_back(e["type"]);
    EXPECT_EQ(attribution, (std::vector<std::string>{"session_start", "event", "opt_out", "opt_in"}));
    EXPECT_EQ(Of(w.server.Events(), "attribution", "event")[0]["data"]["name"], "first_win");
    EXPECT_EQ(social, (std::vector<std::string>{"init", "activate_app", "activate_app"}));

    // The social service hiding the game pauses it; showing it resumes at the normal speed.
    SocialHelpers::OnHideGame(false);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
    SocialHelpers::OnHideGame(true);
    // The expected speed is the game's own VuvavevAzi::timeScale, not a fixed 1, because resuming
    // goes back to that value.
    EXPECT_FLOAT_EQ(Time::timeScale(), VuvavevAzi::timeScale);
}

TEST_F(AnalyticsTest, BadKeysAndAHandPlacedServiceObjectAreRefused) {
    // An attribution key that is not 32 upper-case letters and digits, a social id that is no number.
    w.WriteSettings(w.Settings({{"AttributionKey", "lower-case-key"}, {"SocialAppId", "not-a-number"}}));
    // A service object someone put into the scene by hand.
    w.world.engine.BeginBuild();
    // The object has to be in the scene before CreateFacade runs, since the check for it is made
    // while the services start.
    CreateObject("GameAnalytics")->AddComponent<GameAnalyticsObject>();
    w.world.engine.EndBuild();
    LogCapture log;
    w.CreateFacade();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "added by hand"));
    EXPECT_FALSE(GameAnalyticsSdk::Get().started());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Attribution not connected"));
    EXPECT_FALSE(AttributionSdk::Get().connected());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Failed to Initialize the social SDK"));
    // The refusal is logged without quoting the key that was refused.
    for (const LogLine& line : log.Lines()) EXPECT_EQ(line.text.find("lower-case-key"), std::string::npos);
    VuvavevAzi::OnGameStarted("level_0001");
    // An empty event list could also mean that nothing has been sent yet. Waiting for an empty
    // outbox and no pending request first makes the two checks below conclusive.
    w.Pump([&] { return Outbox::Count() == 0 && w.client.pending() == 0; }, 300);
    EXPECT_TRUE(Of(w.server.Events(), "analytics").empty());
    EXPECT_TRUE(Of(w.server.Events(), "attribution").empty());
}

}  // namespace
}  // namespace rf
