// The publisher facade: its start-up with the settings asset, the journal of
// what the game sends, and the rewarded and interstitial answers while no ad
// is loaded.
#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/ui/widgets.h"
#include "sdk/vuvavev_azi.h"
#include "tests/hud/hud_rigs.h"
#include "tests/hud/level_fixture.h"
#include "tests/sdk/ads_fixture.h"

namespace rf {

// Readable failures.
void PrintTo(const VuvavevAzi::SentEvent& e, std::ostream* os) {
    *os << "{" << e.kind << ", " << e.name << ", " << e.score << ", " << e.complete << "}";
}

namespace {

using Sent = VuvavevAzi::SentEvent;

// The first scene is loaded before each test, but the facade is left to the test, since it reads
// its settings while starting up and they have to be written first.
class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override { world.Load("Start"); }
    // The facade object of the first scene, with its overlay canvas.
    VuvavevAzi* CreateFacade(int* initializedCount = nullptr) {
        // Start-up runs when the build ends, not when the component is added. That is why a
        // listener added after AddComponent still hears Initialized, and why the count is already
        // 1 when this method returns with ads off.
        world.engine.BeginBuild();
        SceneObject* o = CreateObject("VuvavevAzi");
        SceneObject* overlay = CreateObject("Overlay", &o->transform());
        overlay->AddComponent<Canvas>();
        VuvavevAzi* facade = o->AddComponent<VuvavevAzi>();
        // The listener keeps the caller's pointer, so the counter has to live as long as the event
        // can still fire.
        if (initializedCount) facade->Initialized.AddListener([initializedCount] { ++*initializedCount; });
        world.engine.EndBuild();
        return facade;
    }
    test::LevelWorld world;
};

TEST_F(FacadeTest, FreshRunPlaysAtNormalSpeed) { EXPECT_FLOAT_EQ(VuvavevAzi::timeScale, 1.0f); }

TEST_F(FacadeTest, WithAdsOffInitializedFiresOnceAtStartUp) {
    world.content.Write("DudadurSettings.json", R"({"EnableAds": false})");
    int initialized = 0;
    VuvavevAzi* facade = CreateFacade(&initialized);
    EXPECT_EQ(initialized, 1);
    EXPECT_EQ(VuvavevAzi::Instance(), facade);
    EXPECT_FALSE(VuvavevAzi::adsEnabled);
    EXPECT_TRUE(facade->object().IsPersistent());
    ASSERT_TRUE(VuvavevAzi::overlayGO);
    EXPECT_FALSE(VuvavevAzi::overlayGO.Get()->activeSelf());
    // More frames would expose a second firing; the count has to stay at 1.
    world.runner.RunFrames(3);
    EXPECT_EQ(initialized, 1);
    world.Load("Level1");
    EXPECT_EQ(VuvavevAzi::Instance(), facade) << "the facade survives scene changes";
}

TEST_F(FacadeTest, WithAdsOnInitializedWaitsForTheAdSide) {
    world.content.Write("DudadurSettings.json", R"({"EnableAds": true})");
    int initialized = 0;
    CreateFacade(&initialized);
    // Passing time alone does not complete the start-up with ads on; only the ad side's report
    // does.
    world.runner.RunFrames(3);
    EXPECT_EQ(initialized, 0);
    EXPECT_TRUE(VuvavevAzi::adsEnabled);
    VuvavevAzi::OnDudadurAdsInitialized();
    EXPECT_EQ(initialized, 1);
    // The event is not held to one firing, so a listener has to cope with being called again.
    VuvavevAzi::OnDudadurAdsInitialized();
    EXPECT_EQ(initialized, 2) << "each report of the ad side fires it";
}

TEST_F(FacadeTest, SecondFacadeRemovesItself) {
    world.content.Write("DudadurSettings.json", R"({"EnableAds": false})");
    VuvavevAzi* first = CreateFacade();
    int secondInitialized = 0;
    VuvavevAzi* second = CreateFacade(&secondInitialized);
    // The second facade is destroyed by the end of the next frame, so its raw pointer must not be
    // used after that. The weak pointer can still be asked whether it is gone.
    Weak<VuvavevAzi> weakSecond(second);
    world.runner.RunFrame();
    EXPECT_EQ(VuvavevAzi::Instance(), first);
    EXPECT_FALSE(weakSecond);
    // The duplicate gives way before it announces itself: with ads off a facade that stayed would
    // have counted 1.
    EXPECT_EQ(secondInitialized, 0);
}

TEST_F(FacadeTest, SettingsAreReadAndBadSettingsAreReported) {
    world.content.Write("DudadurSettings.json", R"({
        "EnableAds": false, "Debug": true, "MaxGamesBetweenApiCall": 7,
        "DelayFirstInterstitial": {"varName": "DelayFirstInterstitial", "varType": "float", "varValue": "45"},
        "dudadurVariables": [{"varName": "torquePower", "varType": "float", "varValue": "6",
                              "varScriptName": "PlayerController"}]})");
    CreateFacade();
    ASSERT_TRUE(VuvavevAzi::dudadurSettings);
    EXPECT_EQ(VuvavevAzi::dudadurSettings->DelayFirstInterstitial.GetValue(), "45");
    // This field is absent from the JSON above, so it keeps its built-in default, while
    // DelayFirstInterstitial takes the 45 from the file.
    EXPECT_EQ(VuvavevAzi::dudadurSettings->DelayBetweenInterstitial.GetValue(), "30");
    EXPECT_FLOAT_EQ(VuvavevAzi::dudadurSettings->MaxGamesBetweenApiCall, 7.0f);
    EXPECT_TRUE(VuvavevAzi::DebugOn());
    auto info = VuvavevAzi::getRvInfo("torquePower");
    EXPECT_EQ(info["varScriptName"], "PlayerController");
    EXPECT_EQ(info["varType"], "float");
    auto unknown = VuvavevAzi::getRvInfo("nothing");
    // An unknown name still gives both keys, with empty texts, so a caller can read them without a
    // check. The size is compared before the lookups because [] on a standard map adds a missing
    // key and would hide its absence.
    EXPECT_EQ(unknown.size(), 2u);
    EXPECT_EQ(unknown["varScriptName"], "");
    EXPECT_EQ(unknown["varType"], "");

    struct Bad {
        const char* json;
        const char* where;
    };
    // One row each for a wrong type, an unknown key and a value outside the permitted set. The
    // error gives the path to the field, with array positions counted from 0, as in
    // /dudadurVariables/0/varType.
    for (const Bad& b : {Bad{R"({"EnableAds": "no"})", "/EnableAds"}, Bad{R"({"Debugg": true})", "/Debugg"},
                         Bad{R"({"dudadurVariables": [{"varType": "double"}]})", "/dudadurVariables/0/varType"}}) {
        world.content.Write("DudadurSettings.json", b.json);
        std::string error;
        EXPECT_EQ(DudadurSettings::Load(&error), nullptr) << b.json;
        EXPECT_NE(error.find(std::string("DudadurSettings.json: ") + b.where), std::string::npos) << error;
    }
}

TEST_F(FacadeTest, MissingSettingsAreReportedAndTheDefaultsApply) {
    // The capture has to exist before the facade does, because the error is logged during
    // start-up.
    LogCapture log;
    int initialized = 0;
    CreateFacade(&initialized);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "DudadurSettings"));
    ASSERT_TRUE(VuvavevAzi::dudadurSettings);
    EXPECT_TRUE(VuvavevAzi::dudadurSettings->EnableAds);
    EXPECT_EQ(VuvavevAzi::dudadurSettings->androidRewardedVideoAdUnit,
              VuvavevAzi::dudadurSettings->iosRewardedVideoAdUnit);
    EXPECT_EQ(VuvavevAzi::dudadurSettings->iosRewardedVideoAdUnit.size(), 32u);
    // The default settings have ads on, so Initialized is still waiting for the ad side.
    EXPECT_EQ(initialized, 0);
}

TEST_F(FacadeTest, JournalKeepsEveryReportInOrder) {
    // No facade is created here: the journal is static and records without one. A start has no
    // score and is stored with -1.
    VuvavevAzi::OnGameStarted("level_0007");
    VuvavevAzi::OnGameFinished(false, "level_0007", 3);
    VuvavevAzi::OnGameFinished(true, "level_0007", 12);
    VuvavevAzi::DesignEvent("Rewarded:SkipLevel:Clik", 7);
    const std::vector<Sent> expected{{"OnGameStarted", "level_0007", -1, false},
                                     {"OnGameFinished", "level_0007", 3, false},
                                     {"OnGameFinished", "level_0007", 12, true},
                                     {"DesignEvent", "Rewarded:SkipLevel:Clik", 7, false}};
    EXPECT_EQ(VuvavevAzi::Sent(), expected);
    VuvavevAzi::ClearSent();
    EXPECT_TRUE(VuvavevAzi::Sent().empty());
}

TEST_F(FacadeTest, RewardIsGrantedOnlyWhenItReallyIs) {
    struct Case {
        bool adsOn;
        bool rewarded;
        const char* outcome;
    };
    // The row with ads off has to come first, because AdsOnWithNoFill turns ads on and nothing in
    // the loop turns them off again.
    for (const Case& c : {Case{false, true, "reward_without_ad"}, Case{true, false, "no_ad_ready"}}) {
        if (c.adsOn) test::AdsOnWithNoFill();  // ads on, and no video ever loads
        world.runner.RunFrames(10);
        // Clearing here leaves ShowRewarded's entry as the only one, so the whole journal can be
        // compared below.
        VuvavevAzi::ClearSent();
        int rewards = 0;
        VuvavevAzi::ShowRewarded([&] { ++rewards; });
        // The extra frames give a late or repeated reward time to show up before the count is
        // checked.
        world.runner.RunFrames(10);
        EXPECT_EQ(rewards, c.rewarded ? 1 : 0) << c.outcome;
        EXPECT_EQ(VuvavevAzi::Sent(), (std::vector<Sent>{{"ShowRewarded", c.outcome, 0, c.rewarded}}));
        // The interstitial check adds its own entry after the rewarded one, with the reason no ad
        // was shown: "ads_off" in the first row, "first_game" in the second.
        VuvavevAzi::CheckIfInterstitial();
        EXPECT_EQ(VuvavevAzi::Sent().back(),
                  (Sent{"CheckIfInterstitial", c.adsOn ? "first_game" : "ads_off", 0, false}));
    }
}

TEST_F(FacadeTest, DiagnosticLinesNeedTheDebugFlag) {
    for (bool debug : {false, true}) {
        // The facade survives scene loads, and a second one removes itself beside the first, so
        // the second pass needs the run's state reset before it can create its own with the other
        // Debug value.
        VuvavevAzi::ResetForNewRun();
        // The lines belong to the game-analytics service, which runs when its keys are set.
        world.content.Write("DudadurSettings.json",
                            std::string(R"({"AnalyticsAndroidGameKey": "game", "AnalyticsAndroidSecretKey": "secret", )") +
                                (debug ? R"("Debug": true})" : R"("Debug": false})"));
        CreateFacade();
        LogCapture log;
        // The diagnostic lines are below warning level and would be dropped at the usual minimum,
        // which is put back after the four reports.
        Log::SetMinimumLevel(LogLevel::Info);
        VuvavevAzi::OnGameStarted("level_0003");
        VuvavevAzi::OnGameFinished(true, "level_0003", 9);
        VuvavevAzi::OnGameFinished(false, "level_0003", 2);
        VuvavevAzi::DesignEvent("Shop:BuySkin:Click", 4);
        Log::SetMinimumLevel(LogLevel::Warning);
        // The level and score are joined into the text: finishing level_0003 with 9 gives
        // "NewProgressionEvent_Complete_level_0003_9", while a start carries no score.
        for (const char* line : {"NewProgressionEvent_Start_level_0003", "NewProgressionEvent_Complete_level_0003_9",
                                 "NewProgressionEvent_Fail_level_0003_2", "NewDesignEvent_Shop:BuySkin:Click_4"})
            EXPECT_EQ(log.Contains(line), debug) << line;
        world.Load("Start");
    }
}

// The level controller's reports reach the journal with the level's name.
TEST_F(FacadeTest, LevelReportsCarryTheLevelName) {
    world.content.WriteCatalogue({{{"Level1", {10, false, 0}, {20, false, 0}, {30, false, 0}}}});
    world.Load("Level1");  // build index 2 of 4 scenes
    test::LevelRig rig = test::LevelRig::Build();
    world.runner.RunFrame();
    // Whatever was reported while the level was set up is dropped, so that sent[0] is the defeat.
    VuvavevAzi::ClearSent();
    rig.controller->flipCount = 4;
    rig.controller->OnDead();
    rig.controller->OnFall();
    world.RunSeconds(0.1);
    rig.controller->BeginGame();
    rig.controller->LevelFinish();
    rig.controller->OnSkipButton();
    const std::vector<Sent>& sent = VuvavevAzi::Sent();
    ASSERT_GE(sent.size(), 5u);
    // The name comes from the build index, padded to four digits: 2 gives "level_0002". The score
    // is the flip count of 4, which BeginGame leaves alone, so the win below reports 4 as well.
    EXPECT_EQ(sent[0], (Sent{"OnGameFinished", "level_0002", 4, false})) << "one defeat for a death and a fall";
    EXPECT_EQ(sent[1], (Sent{"OnGameStarted", "level_0002", -1, false}));
    EXPECT_EQ(sent[2], (Sent{"OnGameFinished", "level_0002", 4, true}));
    EXPECT_EQ(sent[3], (Sent{"ShowRewarded", "reward_without_ad", 0, true}));
    // The reward is granted inside ShowRewarded, so its "End" event is recorded before the
    // button's own "Clik", which comes last.
    EXPECT_EQ(sent[4], (Sent{"DesignEvent", "Rewarded:SkipLevel:End", 2, false}));
    EXPECT_EQ(sent.back(), (Sent{"DesignEvent", "Rewarded:SkipLevel:Clik", 2, false}));
}

}  // namespace
}  // namespace rf
