// Remote variables and A/B cohorts through the headless engine against the
// stand-in service: the fetch and its headers, cohorts stored and applied
// through the allow-list, expiry at the current second, merging by id, the
// direct "Class:Field" path, values that do not convert or do not belong,
// the ads switch, and every fault of the service with the stored files kept.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/game_controller.h"
#include "game/player_controller.h"
#include "game/remote_tuning.h"
#include "scenes/level_scene.h"
#include "platform/analytics/install_identity.h"
#include "platform/core/log.h"
#include "sdk/dudadur_ads.h"
#include "sdk/dudadur_cohort.h"
#include "sdk/tunable_fields.h"
#include "tests/sdk/cohort_world.h"

namespace rf {
namespace {

using nlohmann::json;
using test::Cohort;
using test::kNow;

// Reads the game's own record of its reports, not the server, and joins name and score with a
// space. A cohort c-9 that has ended therefore reads "cohort:end:c-9 -1".
std::vector<std::string> DesignEvents() {
    std::vector<std::string> out;
    for (const auto& e : VuvavevAzi::Sent())
        if (e.kind == "DesignEvent") out.push_back(e.name + " " + std::to_string(e.score));
    return out;
}

// Lays the remote values over a default Rider, so it gives that default, 720, as long as no cohort
// has set torquePower.
float SpinRate() { return RemoteTuning::Over(LevelData::Rider{}).torquePower; }

// Each character adds 6 bits, and a byte is taken out as soon as 8 are there. For "dj" the values
// 29 and 35 make 1891 in 12 bits; shifted right by 4 that is 118, the letter v. The text must
// consist of characters of the alphabet, with '=' at the end if at all.
std::string Base64Decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0, value = 0;
    for (char c : text) {
        if (c == '=') break;
        value = (value << 6) | static_cast<int>(alphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // The mask cuts off the bits of bytes already written, because value is not cleared
            // between them.
            out += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return out;
}

TEST(CohortFetch, TheRequestCarriesItsHeadersAndTheAnswerIsStoredAndAppliedThroughTheAllowList) {
    test::CohortWorld w;
    w.server.SetCohorts(json::array({Cohort("c-1", "torquePower", "900"), Cohort("c-2", "adsEnabled", "0")}).dump());
    // The destructor puts the level back even when one of the ASSERTs below leaves the test early.
    struct InfoLines {  // the diagnostic lines too, for this test
        InfoLines() { Log::SetMinimumLevel(LogLevel::Info); }
        ~InfoLines() { Log::SetMinimumLevel(LogLevel::Warning); }
    } info;
    LogCapture log;
    w.Launch();
    // Launch returns before the answer has been handled, so the state without any cohort can still
    // be seen here. The stored file and the new rate come with WaitForFetch.
    EXPECT_FALSE(std::filesystem::exists(w.File(DudadurPaths::pathDudadurVariablesCohort))) << "none stored yet";
    EXPECT_EQ(SpinRate(), 720);
    ASSERT_TRUE(w.WaitForFetch());

    // The request: the bundle's path, active cohorts only, both headers.
    const std::vector<json> requests = w.server.CohortRequests();
    // Asserted because the lines below read the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], "/v1/abtests/" + InstallIdentity::BundleId());
    EXPECT_EQ(requests[0]["query"], "1");
    const std::string auth = requests[0]["Authorization"];
    // rfind with position 0 tests for a prefix. It is asserted because substr(6) then skips
    // exactly the six characters of "Basic ".
    ASSERT_EQ(auth.rfind("Basic ", 0), 0u) << auth;
    // The header holds the time of the request, and the exact comparison works because the world's
    // clock stands at kNow.
    EXPECT_EQ(Base64Decode(auth.substr(6)), "v1:" + std::to_string(kNow));
    EXPECT_EQ(requests[0]["x-device-id"], InstallIdentity::BundleId() + ":" + InstallIdentity::UserId());
    // The client's shared headers are left as they were, and the secret is never logged.
    EXPECT_TRUE(w.client.defaultHeaders().empty());
    // The log is searched for the encoded part of the header, the form in which it was actually
    // sent.
    EXPECT_FALSE(log.Contains(auth.substr(6)));

    // Stored compactly, in the record's member order, and applied.
    EXPECT_EQ(w.Read(DudadurPaths::pathDudadurVariablesCohort),
              DudadurSaveManager::CohortJson(*DudadurCohort::currentDudadurVariableCohort));
    EXPECT_EQ(w.StoredCohorts()[0].dump(), Cohort("c-1", "torquePower", "900").dump());
    EXPECT_EQ(SpinRate(), 900);
    EXPECT_TRUE(log.Contains("STANDART COHORT"));
    EXPECT_TRUE(log.Contains("----+++++"));
    EXPECT_FALSE(log.Contains(LogLevel::Warning, "CAN NOT")) << "adsEnabled names no variable and is not an error";
    // Fetched cohorts decide ads from the next launch; this one started with none.
    EXPECT_FALSE(DudadurAds::adsEnabled);

    // The next launch applies the stored cohorts before any answer comes.
    w.server.SetCohorts("[]");
    // The settings now turn ads on, so the false checked below can come from nowhere but the
    // stored cohort.
    w.WriteSettings(w.Settings({{"EnableAds", true}}));
    w.Relaunch();
    // The server answers with an empty list from here on, so the 900 has to come from the file.
    EXPECT_EQ(SpinRate(), 900);
    EXPECT_FALSE(DudadurAds::adsEnabled) << "the stored \"adsEnabled\" cohort says 0";
    ASSERT_TRUE(w.WaitForFetch());
    EXPECT_EQ(w.StoredCohorts().size(), 2u) << "cohorts the service no longer sends stay until they end";
}

TEST(CohortFetch, ALevelBuiltAfterARemoteSpinRateGivesItsRiderThatRate) {
    test::CohortWorld w;
    // The two cohorts take different ways: the plain name goes through a variable of the settings,
    // and "Class:Field" goes straight to the registered field.
    w.StoreCohorts(json::array({Cohort("c-1", "torquePower", "900"), Cohort("c-2", "PlayerController:acceliration", "2.5")}));
    w.Launch();
    LevelData level;
    // 650 is neither the default 720 nor the remote 900, so each result below shows which source
    // it came from.
    level.rider.torquePower = 650;  // the level file's own value gives way
    EXPECT_EQ(RemoteTuning::Over(level.rider).torquePower, 900);
    EXPECT_EQ(RemoteTuning::Over(level.rider).acceliration, 2.5f);
    EXPECT_EQ(RemoteTuning::Over(level.rider).angleToFlip, level.rider.angleToFlip) << "untouched fields stay";
    // A fresh launch forgets them until its cohorts say so again.
    w.Stop();
    // The level's own 650 comes back, which also shows that Over returned a changed copy and left
    // level.rider alone.
    EXPECT_EQ(RemoteTuning::Over(level.rider).torquePower, 650);
}

TEST(CohortFetch, TheRiderOfALevelLoadedAfterTheStoredCohortsSpinsAtTheRemoteRate) {
    test::CohortWorld w;
    // The game's own levels, with the test's settings.
    const std::filesystem::path own = ContentDir();
    // Setting an empty path makes ContentDir() give the shipped directory. It is read once, and
    // then the test's own directory is put back so that the copy and everything after it work
    // there.
    SetContentDir({});
    const std::filesystem::path shipped = ContentDir();
    SetContentDir(own);
    std::filesystem::copy(shipped, own, std::filesystem::copy_options::recursive |
                                            std::filesystem::copy_options::overwrite_existing);
    // The settings are written after the copy because the copy overwrites files of the same name
    // in the test's directory. With no service address, the stored cohort is the sole source of
    // remote values.
    w.WriteSettings(w.Settings({{"PublisherServiceUrl", ""}}));
    w.StoreCohorts(json::array({Cohort("c-1", "torquePower", "900")}));
    // The launch applies the stored cohorts, and the level is loaded after it. This order matters,
    // because the rider takes the remote rate while the level is being built.
    w.Launch();
    ASSERT_TRUE(InstallGameScenes(LevelSceneOptions::ForLevelTools()));
    ASSERT_TRUE(Engine::Current().scenes().LoadScene("level_01"));
    w.world.runner.RunFrames(30);
    GameController* controller = GameController::instance.Get();
    // These pointers are asserted because the lines after them dereference them, and a null one
    // would end the whole test program.
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->playerController.Get(), nullptr);
    EXPECT_EQ(controller->playerController.Get()->torquePower, 900);
    ASSERT_NE(controller->playerPrefab.Get(), nullptr);
    EXPECT_EQ(controller->playerPrefab.Get()->torquePower, 900) << "every restarted rider is cloned from it";
    EXPECT_EQ(LoadLevelData("level_01")->rider.torquePower, 720) << "the level file itself is untouched";
}

// A cohort is in force while its end lies after the current second. An end equal to kNow is
// already over, and an end that cannot be read is treated the same way.
TEST(CohortExpiry, AStoredCohortEndingAtTheCurrentSecondOrBeforeIsDroppedAndReported) {
    struct Case {
        const char* endTs;
        bool kept;
    };
    // kNow is 2026-06-01T12:00:00Z.
    const Case cases[] = {
        {"2026-06-01T12:00:00+00:00", false},     // this very second: ended
        {"2026-06-01T14:00:00+02:00", false},     // the same second at another offset
        {"2026-06-01T12:00:01Z", true},           // one second on: still in force
        {"2026-06-01T12:00:00.999+00:00", false}, // fractions do not count
        {"2026-06-01T11:59:59+00:00", false},
        {"2026-06-01T12:00:00", false},           // no offset: cannot be read, counts as ended
        {"next week", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endTs);
        // Each case gets a new world, because the previous one has rewritten its cohort file and
        // set cohortDeleted.
        test::CohortWorld w;
        w.WriteSettings(w.Settings({{"PublisherServiceUrl", ""}}));
        // The first cohort ends in 2099 and stands beside the one under test, so the case also
        // shows that dropping one leaves its neighbour in the file and in force.
        w.StoreCohorts(json::array({Cohort("keep", "PlayerController:acceliration", "3", "2099-01-01T00:00:00Z"),
                                    Cohort("c-9", "torquePower", "900", c.endTs)}));
        w.Launch();
        const std::vector<std::string> events = DesignEvents();
        const bool reported = std::find(events.begin(), events.end(), "cohort:end:c-9 -1") != events.end();
        EXPECT_EQ(reported, !c.kept);
        // The flag and the report go together: both appear when a cohort was dropped and neither
        // when it was kept.
        EXPECT_EQ(DudadurCohort::cohortDeleted, !c.kept);
        EXPECT_EQ(SpinRate(), c.kept ? 900 : 720);
        EXPECT_EQ(RemoteTuning::Over(LevelData::Rider{}).acceliration, 3) << "the other cohort stays in force";
        const json stored = w.StoredCohorts();
        EXPECT_EQ(stored.size(), c.kept ? 2u : 1u) << "the file is rewritten without the ended cohort";
        EXPECT_EQ(stored[0]["id"], "keep");
    }
}

// The fetched list is merged one by one into the stored one. For c-1 the value goes from 800 to
// 900 and then to 950, with a report for each step, and "new" is added, which makes three cohorts.
TEST(CohortMerge, TwoFetchedCohortsWithTheIdOfAStoredOneReplaceItInTurnEachReported) {
    test::CohortWorld w;
    w.StoreCohorts(json::array({Cohort("other", "PlayerController:acceliration", "3"), Cohort("c-1", "torquePower", "800")}));
    w.server.SetCohorts(json::array({Cohort("c-1", "torquePower", "900"), Cohort("c-1", "torquePower", "950"),
                                     Cohort("new", "PlayerController:torqueInertion", "4")})
                            .dump());
    w.Launch();
    // Before the answer is handled, the stored value is in force.
    EXPECT_EQ(SpinRate(), 800);
    ASSERT_TRUE(w.WaitForFetch());
    EXPECT_EQ(DesignEvents(), (std::vector<std::string>{"cohort:updated:c-1 -1", "cohort:updated:c-1 -1"}))
        << "a new cohort is added without a report";
    const json stored = w.StoredCohorts();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0]["id"], "other");
    EXPECT_EQ(stored[1]["id"], "c-1");
    EXPECT_EQ(stored[1]["param_value"], "950") << "the second replaced the first";
    EXPECT_EQ(stored[2]["id"], "new");
    // Fetched tuning values take effect within the same launch, unlike the ads switch, which waits
    // for the next one.
    EXPECT_EQ(SpinRate(), 950);
    EXPECT_EQ(RemoteTuning::Over(LevelData::Rider{}).torqueInertion, 4);
}

// One value through updateGameVariable, as a cohort in force applies it.
struct Write {
    const char* name;     // the cohort's param_name
    const char* value;    // its param_value
    const char* logged;   // the warning written, "" for none
    bool changes;         // some tuning changed
};

// A value has to pass several checks: the name must be registered, the field static, the text
// convertible to the field's type, and the number within its limits. Failing one leaves the tuning
// as it was.
TEST(CohortAllowList, OnlyRegisteredStaticFieldsTakeAValueThatConvertsWithinTheirLimits) {
    // Warnings with "DIRECT NAMESPACE" belong to names with a colon. A plain name that does have a
    // variable, such as torquePower, fails with the shorter message, and one without a variable
    // gives no warning.
    const Write cases[] = {
        // The direct path sets a registered float field.
        {"PlayerController:acceliration", "2.5", "", true},
        {"torquePower", "2.5", "", true},  // through the settings' variable
        // A text that is not a number, aimed at an int field: nothing changes.
        {"ObjectRepeater:repeatersCount", "many", "DIRECT NAMESPACE  : CAN NOT access file", false},
        {"ObjectRepeater:repeatersCount", "2.5", "DIRECT NAMESPACE  : CAN NOT access file", false},
        {"torquePower", "fast", "CAN NOT access file", false},
        // Outside the field's limits, as a level file's value would be.
        {"PlayerController:torquePower", "1e30", "DIRECT NAMESPACE  : CAN NOT access file", false},
        {"PlayerController:torquePower", "nan", "DIRECT NAMESPACE  : CAN NOT access file", false},
        // An instance field: known, never set from outside.
        {"Catapult:givenSpeed", "12", "DIRECT NAMESPACE  : ERROR ENABLE_TO_UPDATE_FIELD -- type uncastable or file not found",
         false},
        {"HorseScript:runTime", "1", "DIRECT NAMESPACE  : ERROR ENABLE_TO_UPDATE_FIELD -- type uncastable or file not found",
         false},
        // Names outside the allow-list, whatever the game holds under them.
        {"GameController:coins", "99999", "DIRECT NAMESPACE  : CAN NOT access file", false},
        {"PlayerController:instance", "0", "DIRECT NAMESPACE  : CAN NOT access file", false},
        {"VuvavevAzi:timeScale", "0", "DIRECT NAMESPACE  : CAN NOT access file", false},
        {":", "1", "DIRECT NAMESPACE  : CAN NOT access file", false},
        // A plain name that no variable has changes nothing, quietly.
        {"coins", "99999", "", false},
    };
    for (const Write& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.value);
        test::CohortWorld w;
        w.WriteSettings(w.Settings({{"PublisherServiceUrl", ""}}));
        w.Launch();
        // The values are read after the launch and before the write, so a difference found later
        // comes from the single call in between.
        const LevelData::Rider riderBefore = RemoteTuning::Over(LevelData::Rider{});
        const int blocksBefore = RemoteTuning::Over(LevelData::Scenery{}).repeatersCount;
        const float timeScaleBefore = VuvavevAzi::timeScale;
        // The capture starts after Launch so that warnings from start-up do not count against the
        // cases that expect none.
        LogCapture log;
        DudadurUpdateManager::updateGameVariable(c.name, c.value);
        const LevelData::Rider rider = RemoteTuning::Over(LevelData::Rider{});
        const bool changed = rider.acceliration != riderBefore.acceliration ||
                             rider.torquePower != riderBefore.torquePower ||
                             RemoteTuning::Over(LevelData::Scenery{}).repeatersCount != blocksBefore;
        EXPECT_EQ(changed, c.changes);
        // This holds for every row, but it is aimed at "VuvavevAzi:timeScale", a name that exists
        // in the game and still must not be reachable.
        EXPECT_EQ(VuvavevAzi::timeScale, timeScaleBefore);
        if (c.changes) {
            // Which field takes the value depends on the row. 2.5 has an exact float form, so
            // comparing with == is sound.
            EXPECT_TRUE(rider.acceliration == 2.5f || rider.torquePower == 2.5f);
        }
        // The first character of an empty text is the terminating zero, so this is false for the
        // rows that expect no warning.
        if (*c.logged) {
            EXPECT_TRUE(log.Contains(LogLevel::Warning, c.logged));
        } else {
            EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
        }
    }
}

TEST(CohortAllowList, AVariableThatNamesAnInstanceFieldOrAnUnknownClassIsToldSoAndTheOthersStillApply) {
    test::CohortWorld w;
    // These variables replace those of the default settings. varScriptName names the class to
    // write to: the first leads to an instance field, the second to a class that is not
    // registered, and the third to a field that can be set.
    w.WriteSettings(w.Settings({{"PublisherServiceUrl", ""},
                                {"dudadurVariables",
                                 {{{"varName", "givenSpeed"}, {"varType", "float"}, {"varValue", "10"}, {"varScriptName", "Catapult"}},
                                  {{"varName", "torquePower"}, {"varType", "float"}, {"varValue", "720"}, {"varScriptName", "Nowhere"}},
                                  {{"varName", "torquePower"}, {"varType", "float"}, {"varValue", "720"},
                                   {"varScriptName", "PlayerController"}}}}}));
    // Cohort b matches both variables called torquePower. The one for "Nowhere" fails with a
    // warning, and the one for PlayerController still sets 810.
    w.StoreCohorts(json::array({Cohort("a", "givenSpeed", "12"), Cohort("b", "torquePower", "810"),
                                Cohort("c", "repeatersCount", "3")}));
    LogCapture log;
    w.Launch();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "ERROR ENABLE_TO_UPDATE_FIELD -- type uncastable or file not found"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "CAN NOT access file"));
    EXPECT_EQ(SpinRate(), 810) << "one variable failing does not stop the next";
    EXPECT_EQ(RemoteTuning::Over(LevelData::Scenery{}).repeatersCount, LevelData::Scenery{}.repeatersCount)
        << "a name no variable has changes nothing";
}

// The cohorts are gone through in the file's order, and values other than "0" and "1" are passed
// over. With "0", "1", "maybe" the last valid value is "1", so ads are on although the settings
// say off.
TEST(CohortAdsSwitch, AStoredAdsEnabledCohortOfZeroOrOneDecidesAndAnythingElseLeavesItToTheSettings) {
    struct Case {
        bool settingsOn;
        std::vector<std::string> values;  // the "adsEnabled" cohorts, in the file's order
        bool on;
    };
    const Case cases[] = {
        {true, {"0"}, false},
        {false, {"1"}, true},
        {true, {"yes"}, true},
        {false, {"yes"}, false},
        {true, {"true"}, true},
        {false, {""}, false},
        {true, {"1", "0"}, false},   // the last that says 0 or 1 decides
        {false, {"0", "1", "maybe"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("settings ") + (c.settingsOn ? "on" : "off") + ", last cohort " + c.values.back());
        test::CohortWorld w;
        w.WriteSettings(w.Settings({{"PublisherServiceUrl", ""}, {"EnableAds", c.settingsOn}}));
        json list = json::array();
        // Each cohort gets its own id, ads-0, ads-1 and so on, so that they count as separate
        // cohorts.
        for (size_t i = 0; i < c.values.size(); ++i) list.push_back(Cohort("ads-" + std::to_string(i), "adsEnabled", c.values[i]));
        w.StoreCohorts(list);
        LogCapture log;
        w.Launch();
        EXPECT_EQ(DudadurAds::adsEnabled, c.on);
        EXPECT_EQ(log.Count(LogLevel::Warning), 0u) << "the switch is read by the ad policy, not written by name";
    }
}

TEST(CohortAdsSwitch, TheDirectPathReachesTheAdsSwitchAsARegisteredField) {
    test::CohortWorld w;
    w.WriteSettings(w.Settings({{"PublisherServiceUrl", ""}, {"EnableAds", true}}));
    w.Launch();
    // Ads have to be on at the start, or the switch to off below would show nothing.
    ASSERT_TRUE(DudadurAds::adsEnabled);
    const TunableFields::Field* field = TunableFields::Find("DudadurAds", "adsEnabled");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isStatic());
    // Text that does not convert leaves the switch as it was; it is not read as false.
    DudadurUpdateManager::updateGameVariable("DudadurAds:adsEnabled", "perhaps");
    EXPECT_TRUE(DudadurAds::adsEnabled);
    DudadurUpdateManager::updateGameVariable("DudadurAds:adsEnabled", "0");
    EXPECT_FALSE(DudadurAds::adsEnabled);
    // The check for an interstitial sees the new value at once and reports "ads_off" as its latest
    // event.
    VuvavevAzi::CheckIfInterstitial();
    EXPECT_EQ(VuvavevAzi::Sent().back().name, "ads_off");
}

TEST(CohortFaults, EveryFaultOfTheServiceLeavesTheStoredFilesAndTheGameAsTheyWere) {
    // Each fault gets its own world, so the stored file and the tuning left by one cannot hide
    // what the next one does.
    for (standin::Fault fault : standin::SingleFaults()) {
        SCOPED_TRACE(standin::FaultName(fault));
        test::CohortWorld w;
        const json stored = json::array({Cohort("c-1", "torquePower", "900")});
        w.StoreCohorts(stored);
        // The service offers 500 where the file says 900. If any part of a faulty answer were
        // applied, the rate would show it.
        w.server.SetCohorts(json::array({Cohort("c-1", "torquePower", "500")}).dump());
        w.server.SetFault(fault);
        const std::string before = w.Read(DudadurPaths::pathDudadurVariablesCohort);
        LogCapture log;
        w.Launch();
        // The wait must succeed under a fault too: a failed request still has to bring the fetch
        // to an end and not leave it open.
        ASSERT_TRUE(w.WaitForFetch(1200));
        EXPECT_EQ(w.Read(DudadurPaths::pathDudadurVariablesCohort), before);
        EXPECT_EQ(SpinRate(), 900) << "the stored cohorts stay in force";
        EXPECT_TRUE(log.Contains("cohort")) << "the failure is logged";
        EXPECT_FALSE(log.Contains(LogLevel::Error, "DudadurCohort.json")) << "no stored file was harmed";
        // The game plays on: frames run and the facade is up.
        w.world.RunSeconds(0.5);
        EXPECT_TRUE(VuvavevAzi::vuvavevAZIInitialized);
        ASSERT_NE(Engine::Current().FindObject("VuvavevAzi"), nullptr);
    }
}

TEST(CohortFiles, AMalformedStoredFileIsLoggedWithWhereAndWhyAndLeftAsItIs) {
    struct Case {
        const char* text;
        const char* where;  // in the error line
    };
    // Text that is not valid JSON, or whose top level is not an object, is reported by file name.
    // Valid JSON of the wrong shape is reported by the path of the member, such as /data/0/id for
    // an id that is a number. A member that is not known, here "owner", is an error as well.
    const Case cases[] = {
        {"{\"data\": [", "DudadurCohort.json"},
        {"not json at all", "DudadurCohort.json"},
        {"{\"data\": {}}", "/data"},
        {"{\"data\": [{\"id\": 7}]}", "/data/0/id"},
        {"{\"data\": [{\"id\": \"a\", \"owner\": \"x\"}]}", "owner"},
        {"{\"cohorts\": []}", "/data"},
        {"[]", "DudadurCohort.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test::CohortWorld w;
        w.WriteSettings(w.Settings({{"PublisherServiceUrl", ""}}));
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before Launch reads it.
        std::ofstream(w.File(DudadurPaths::pathDudadurVariablesCohort), std::ios::binary) << c.text;
        LogCapture log;
        w.Launch();
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.where));
        EXPECT_FALSE(DudadurCohort::currentDudadurVariableCohort.has_value());
        EXPECT_EQ(SpinRate(), 720);
        // The file must keep its exact bytes: a bad file is neither repaired nor replaced by an
        // empty list.
        EXPECT_EQ(w.Read(DudadurPaths::pathDudadurVariablesCohort), c.text);
        EXPECT_TRUE(VuvavevAzi::vuvavevAZIInitialized);
    }
}

TEST(CohortFiles, AMalformedAnswerChangesNothingAndNamesWhereItWentWrong) {
    struct Case {
        const char* body;
        const char* where;
    };
    // The service answers with a bare array, whereas the stored file wraps it in "data". The first
    // body is therefore wrong here although it would be a valid file, and the paths start at /0
    // and not at /data/0.
    const Case cases[] = {
        {"{\"data\": []}", "expected an array"},
        {"[{\"id\": \"c-1\", \"param_value\": 900}]", "/0/param_value"},
        {"[1, 2]", "/0"},
        {"[", "cohort answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        test::CohortWorld w;
        const json stored = json::array({Cohort("c-1", "torquePower", "900")});
        w.StoreCohorts(stored);
        const std::string before = w.Read(DudadurPaths::pathDudadurVariablesCohort);
        w.server.SetCohorts(c.body);
        LogCapture log;
        w.Launch();
        // The fetch counts as finished even when the answer cannot be read, so this wait succeeds
        // for each of the bodies.
        ASSERT_TRUE(w.WaitForFetch());
        EXPECT_TRUE(log.Contains(c.where));
        EXPECT_EQ(w.Read(DudadurPaths::pathDudadurVariablesCohort), before);
        EXPECT_EQ(SpinRate(), 900);
    }
}

TEST(CohortFiles, TheVariableDumpIsWrittenOnceAndReadBackStrictly) {
    test::CohortWorld w;
    w.WriteSettings(w.Settings({{"PublisherServiceUrl", ""}}));
    w.Launch();
    const std::shared_ptr<const DudadurSettings> settings = VuvavevAzi::dudadurSettings;
    const std::vector<DudadurVariable> first = DudadurLoadManager::LoadDudadurVariables(*settings);
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0].varName, "DelayFirstInterstitial");
    EXPECT_EQ(first[4].varName, "torquePower");
    // ordered_json keeps the members in the order of the file. Plain json would sort them by name,
    // and the order checked below would be lost.
    const nlohmann::ordered_json dump = nlohmann::ordered_json::parse(w.Read(DudadurPaths::pathDudadurVariables));
    std::vector<std::string> members;
    for (const auto& [key, value] : dump["data"][0].items()) members.push_back(key);
    EXPECT_EQ(members, (std::vector<std::string>{"varId", "varType", "varName", "varValue", "varScriptName",
                                                 "varUpdatedTs", "overlayText", "overlayTextOpti"}));
    // Read back from the file the second time.
    const std::vector<DudadurVariable> again = DudadurLoadManager::LoadDudadurVariables(*settings);
    ASSERT_EQ(again.size(), first.size());
    EXPECT_EQ(again[4].varScriptName, "PlayerController");
    // A bad dump is named and kept; the settings' variables serve.
    std::ofstream(w.File(DudadurPaths::pathDudadurVariables)) << R"({"data": [{"varId": "one"}]})";
    LogCapture log;
    // The count is 5 and not the 1 of the bad file, so the list comes from the settings as a whole
    // and is not mixed with what could be read.
    EXPECT_EQ(DudadurLoadManager::LoadDudadurVariables(*settings).size(), 5u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "/data/0/varId"));
    EXPECT_EQ(w.Read(DudadurPaths::pathDudadurVariables), R"({"data": [{"varId": "one"}]})");
    // The reserved file is never written.
    EXPECT_FALSE(std::filesystem::exists(w.File(DudadurPaths::pathDudadurRealtime)));
}

TEST(CohortRecords, SmallPieces) {
    EXPECT_EQ(DudadurCohort::EncodeTo64(""), "");
    // Four bytes make one full group of three and one byte over, which is padded with "==". The 13
    // bytes of the next text, four groups and one byte, end the same way.
    EXPECT_EQ(DudadurCohort::EncodeTo64("v1:1"), "djE6MQ==");
    EXPECT_EQ(DudadurCohort::EncodeTo64("v1:1780315200"), "djE6MTc4MDMxNTIwMA==");
    // The arguments are the name, the type, the default value and the class, in that order.
    RealtimeVariable v("torquePower", "float", "720", "PlayerController");
    EXPECT_EQ(v.GetValue(), "720") << "the default while no remote value is set";
    v.varOptiVal = "900";
    EXPECT_EQ(v.GetValue(), "900");
    EXPECT_EQ(DudadurCohort::ParseTimestamp("1970-01-01T00:00:00Z"), 0);
    EXPECT_EQ(DudadurCohort::ParseTimestamp("2026-06-01T12:00:00+00:00"), kNow);
    // The offset may be written without a colon: 13:30 less 1:30 is 12:00, which is kNow.
    EXPECT_EQ(DudadurCohort::ParseTimestamp("2026-06-01T13:30:00+0130"), kNow);
    // A day that the month does not have is refused and not carried over into March.
    EXPECT_EQ(DudadurCohort::ParseTimestamp("2026-02-30T00:00:00Z"), std::nullopt);
    // The whole text has to match, so even one space after a valid time makes it unreadable, and a
    // cohort ending at such a time would count as ended.
    EXPECT_EQ(DudadurCohort::ParseTimestamp("2026-06-01T12:00:00+00:00 "), std::nullopt);
}

}  // namespace
}  // namespace rf
