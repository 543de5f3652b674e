// The ad policy on the headless engine's fixed clock, through the facade the
// game calls and the house ad service a player sees: the interstitial rules
// over a run of short games, rewarded videos (ads off, watched, closed early,
// no fill), the pause and its end, the banner, the consent dialog, the
// design event of every ad notification and the cohort that turns ads off.
#include <gtest/gtest.h>

#include <memory>

#include <functional>

#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "sdk/dudadur_variable_cohort.h"
#include "platform/analytics/attribution.h"
#include "tests/hud/level_fixture.h"
#include "tests/sdk/ads_fixture.h"

namespace rf {
namespace {

// Each TEST_F gets its own world with "Start" already loaded. The ad service isn't running at that
// point, because a test has to choose its settings and service answers before it calls StartAds.
// Tests that loop over cases keep one world for all of them, which is why each pass stops or
// resets the ads before it sets up the next case.
class AdPolicyTest : public ::testing::Test {
protected:
    void SetUp() override { world.Load("Start"); }

    // The last journal entry of a kind.
    static VuvavevAzi::SentEvent Last(const std::string& kind) {
        // Searches from the newest entry back, so earlier checks in the same test don't hide the
        // latest one.
        for (auto it = VuvavevAzi::Sent().rbegin(); it != VuvavevAzi::Sent().rend(); ++it)
            if (it->kind == kind) return *it;
        // With no entry of that kind the caller gets a default-built event, so a comparison with
        // an expected name fails as an ordinary mismatch.
        return {};
    }
    // Presses the interstitial's close control once it can be pressed.
    void CloseInterstitial(HouseAds* house) {
        // The extra 0.1 s puts the clock past the delay, not on its boundary. The advert's
        // countdown goes on although the game's time scale is 0.
        world.RunSeconds(house->settings.interstitialCloseDelaySeconds + 0.1);
        // A fatal assertion leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_NE(house->interstitialClose(), nullptr);
        house->interstitialClose()->Click();
        world.runner.RunFrame();
    }

    test::LevelWorld world;
};

// One interstitial check: what the policy answered and whether an advert went up.
struct Check {
    // Compared with the name of the journal entry, while `shown` is compared with that entry's
    // `complete` flag.
    std::string outcome;
    bool shown;
};

// Each case is a fresh launch (its own engine, so the clock starts at 0).
// A game is `gameSeconds` of play, the defeat reported, a frame for the
// restart, and the restart's interstitial check; a shown advert is closed
// as soon as its close control can be pressed.
TEST(AdPolicyRunTest, InterstitialsFollowTheDelaysAndTheGameCount) {
    // `checks` holds one entry per game, so its length also sets how many games the run plays.
    struct Case {
        const char* name;
        double gameSeconds;
        std::vector<Check> checks;
    };
    // With 10-second games the checks fall at about 10, 20 and 30 s, so the third meets the 30 s
    // delay. With 4-second games the seventh falls at about 28 s and the eighth at 32 s: five
    // finished games don't shorten the wait for the first advert. After it they do, since the
    // fifth game ends only some 22 s after the close and still shows one as EnoughGamesWerePlayed.
    const Case cases[] = {
        {"10-second games: the delays decide",
         10,
         {{"first_game", false},
          {"FirstInterstitialTooEarly", false},
          {"FirstInterstitialReadyToShow", true},
          {"InterstitialTooEarlyAndNotEnoughGamesPlayed", false},
          {"InterstitialTooEarlyAndNotEnoughGamesPlayed", false},
          {"InterstitialReadyToShow", true}}},
        {"4-second games: five games come before the delay",
         4,
         {{"first_game", false},
          {"FirstInterstitialTooEarly", false},
          {"FirstInterstitialTooEarly", false},
          {"FirstInterstitialTooEarly", false},
          {"FirstInterstitialTooEarly", false},
          {"FirstInterstitialTooEarly", false},
          {"FirstInterstitialTooEarly", false},
          {"FirstInterstitialReadyToShow", true},
          {"InterstitialTooEarlyAndNotEnoughGamesPlayed", false},
          {"InterstitialTooEarlyAndNotEnoughGamesPlayed", false},
          {"InterstitialTooEarlyAndNotEnoughGamesPlayed", false},
          {"InterstitialTooEarlyAndNotEnoughGamesPlayed", false},
          {"EnoughGamesWerePlayed", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LevelWorld world;
        world.Load("Start");
        HouseAds* house = test::StartAds();
        EXPECT_TRUE(DudadurAds::adsEnabled);
        // The expected outcomes are worked out from these three values. If a default changes,
        // these lines fail first and show that the table needs new numbers.
        EXPECT_FLOAT_EQ(DudadurAds::delayFirstInterstitial, 30);
        EXPECT_FLOAT_EQ(DudadurAds::delayBetweenInterstitial, 30);
        EXPECT_FLOAT_EQ(DudadurAds::maxGamesBetweenInterstitial, 5);
        for (size_t i = 0; i < c.checks.size(); ++i) {
            SCOPED_TRACE("check " + std::to_string(i + 1));
            world.RunSeconds(c.gameSeconds);
            // The defeat has to be reported before the check, because the check counts finished
            // games.
            VuvavevAzi::OnGameFinished(false, "level_0001", 0);
            world.runner.RunFrame();
            VuvavevAzi::CheckIfInterstitial();
            // The check's own entry must be the newest one, even when the check puts an advert up.
            // It is copied, so later journal entries can't affect the comparisons below.
            const VuvavevAzi::SentEvent check = VuvavevAzi::Sent().back();
            ASSERT_EQ(check.kind, "CheckIfInterstitial");
            EXPECT_EQ(check.name, c.checks[i].outcome);
            EXPECT_EQ(check.complete, c.checks[i].shown);
            if (!c.checks[i].shown) {
                // A refused check must not use up the loaded advert or pause the game; the same
                // advert serves a later check.
                EXPECT_EQ(house->interstitialState(), HouseAds::AdState::Ready);
                EXPECT_FLOAT_EQ(Time::timeScale(), 1);
                continue;
            }
            // The game waits under the advert until the player closes it.
            world.runner.RunFrame();
            EXPECT_EQ(house->interstitialState(), HouseAds::AdState::Showing);
            EXPECT_FLOAT_EQ(Time::timeScale(), 0);
            // One frame into the advert the countdown still reads its full number, and there is no
            // need to wait for a scaled clock: it runs while the game stands still.
            EXPECT_EQ(house->interstitialCountdown(), "3");
            EXPECT_FALSE(DudadurAds::loadAdScreen.Get()->activeSelf()) << "the advert is up, the loading screen goes";
            world.RunSeconds(house->settings.interstitialCloseDelaySeconds + 0.1);
            ASSERT_NE(house->interstitialClose(), nullptr);
            house->interstitialClose()->Click();
            world.runner.RunFrame();
            // Resuming goes back to the facade's own time scale, not to a fixed 1, so a game speed
            // set there survives an advert.
            EXPECT_FLOAT_EQ(Time::timeScale(), VuvavevAzi::timeScale);
            // The count starts again with the close, which is why the second half of each table
            // needs its full number of games or seconds.
            EXPECT_EQ(DudadurAds::gamesPlayedSinceLastInterstitial, 0);
            // A new interstitial is asked for 2 s later and loads at once.
            world.RunSeconds(2.1);
            // Without a new advert loaded here, the next check that is due would have nothing to
            // show.
            EXPECT_EQ(house->interstitialState(), HouseAds::AdState::Ready);
        }
    }
}

TEST_F(AdPolicyTest, ACheckWithNoGameSinceTheLastAdOnlyRestartsTheTimer) {
    test::StartAds();
    // Both flags are set by hand to get past the first-game and first-interstitial rules, so the
    // check reaches the rules for later adverts.
    DudadurAds::firstGame = false;
    DudadurAds::firstInterstitialDisplayed = true;
    // 40 s is beyond the 30 s delay between interstitials, so only the lack of a finished game can
    // hold the advert back.
    world.RunSeconds(40);
    VuvavevAzi::CheckIfInterstitial();
    EXPECT_EQ(Last("CheckIfInterstitial").name, "NotEnoughGamesWerePlayed");
    // The timer restarts although no advert was shown.
    EXPECT_NEAR(DudadurAds::lastInterstitialTime, Time::realtimeSinceStartup(), 1e-9);
    // One game is now counted but no time has passed since the timer restarted. Had the refused
    // check left the timer alone, the 40 s would still count and an advert would be due.
    VuvavevAzi::OnGameFinished(true, "level_0001", 3);
    VuvavevAzi::CheckIfInterstitial();
    EXPECT_EQ(Last("CheckIfInterstitial").name, "InterstitialTooEarlyAndNotEnoughGamesPlayed")
        << "the timer started again at the last check";
}

TEST_F(AdPolicyTest, TheRewardIsPaidOnceAndOnlyForAVideoWatchedToTheEnd) {
    enum class Ads { Off, On, NoFill };
    struct Case {
        const char* name;
        Ads ads;
        double watchSeconds;  // before the close control is pressed
        int rewards;
        std::vector<std::string> journal;  // names of the ShowRewarded entries
        std::vector<std::string> designEvents;
    };
    // The video pays after 15 s. Watching 15.2 s goes just past that and pays once, while closing
    // at 5 s leaves "Reward in 10" and pays nothing. Both send the same shown and closed design
    // events, so only the journal's "reward_after_ad" tells them apart.
    const Case cases[] = {
        {"ads off: paid at once", Ads::Off, 0, 1, {"reward_without_ad"}, {}},
        {"watched to the end", Ads::On, 15.2, 1, {"ad_shown", "reward_after_ad"},
         {"ads:rewarded:shown", "ads:rewarded:closed"}},
        {"closed early", Ads::On, 5, 0, {"ad_shown"}, {"ads:rewarded:shown", "ads:rewarded:closed"}},
        {"no fill: dropped", Ads::NoFill, 0, 0, {"no_ad_ready"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::StopAds();
        // The file is written before StartAds so that the start picks it up. The other cases write
        // an empty object, which also replaces the "EnableAds": false left by the first case.
        if (c.ads == Ads::Off) world.content.Write("DudadurSettings.json", R"({"EnableAds": false})");
        else world.content.Write("DudadurSettings.json", "{}");
        HouseAds* house = test::StartAds(c.ads == Ads::NoFill ? test::NoFill() : test::InstantAds());
        world.RunSeconds(3);  // the service starts and the first requests are answered
        EXPECT_EQ(DudadurAds::rewardedLoaded, c.ads == Ads::On);
        // Entries from the start of the service are dropped, so the journal and design events
        // compared below belong to this video alone.
        VuvavevAzi::ClearSent();

        int rewards = 0;
        // The callback captures this pass's counter by reference, so a second payment would show
        // up as 2.
        VuvavevAzi::ShowRewarded([&] { ++rewards; });
        if (c.ads == Ads::On) {
            world.runner.RunFrame();
            EXPECT_EQ(house->rewardedState(), HouseAds::AdState::Showing);
            EXPECT_FLOAT_EQ(Time::timeScale(), 0) << "the game is paused under the video";
            EXPECT_EQ(house->rewardedCountdown(), "Reward in 15");
            world.RunSeconds(c.watchSeconds);
            EXPECT_EQ(rewards, 0) << "nothing is paid while the video plays";
            EXPECT_FLOAT_EQ(Time::timeScale(), 0);
            EXPECT_EQ(house->rewardedCountdown(), c.rewards ? "Reward earned!" : "Reward in 10");
            // The control can be pressed before the reward is earned; this is how the "closed
            // early" case gives it up.
            house->rewardedClose()->Click();
        }
        world.RunSeconds(1);
        // With no fill the request is dropped, so the callback isn't kept to be paid when some
        // later video loads.
        EXPECT_EQ(rewards, c.rewards);
        EXPECT_FLOAT_EQ(Time::timeScale(), VuvavevAzi::timeScale);
        std::vector<std::string> journal;
        for (const auto& e : VuvavevAzi::Sent())
            if (e.kind == "ShowRewarded") journal.push_back(e.name);
        EXPECT_EQ(journal, c.journal);
        EXPECT_EQ(test::DesignEvents(), c.designEvents);
        // A later video pays its own caller only.
        world.RunSeconds(3);
        if (c.ads == Ads::On) {
            ASSERT_TRUE(DudadurAds::rewardedLoaded) << "a new video was asked for after the close";
            int later = 0;
            // A second callback shows that the first isn't still held. After an early close,
            // `rewards` must stay 0 even though this later video is watched to the end.
            VuvavevAzi::ShowRewarded([&] { ++later; });
            world.RunSeconds(15.2);
            house->rewardedClose()->Click();
            world.runner.RunFrame();
            EXPECT_EQ(later, 1);
            EXPECT_EQ(rewards, c.rewards);
            EXPECT_EQ(DudadurAds::gamesPlayedSinceLastInterstitial, -1)
                << "after a rewarded video one more game is needed before the count starts";
        }
    }
}

TEST_F(AdPolicyTest, NothingButTheVideosCloseEndsThePauseOfAVideo) {
    HouseAds* house = test::StartAds();
    world.RunSeconds(3);
    // The reward is of no interest here, so the callback is empty; the test follows only the time
    // scale.
    VuvavevAzi::ShowRewarded([] {});
    world.runner.RunFrame();
    // These interstitial notifications arrive while the rewarded video is up. Handling them must
    // not resume the game, since the pause belongs to the video.
    house->InterstitialExpired.Invoke(DudadurAds::interstitialAdUnit.front());
    house->InterstitialFailed.Invoke(DudadurAds::interstitialAdUnit.front(), "no fill");
    EXPECT_FLOAT_EQ(Time::timeScale(), 0) << "the video still covers the game";
    Time::SetTimeScale(VuvavevAzi::timeScale);  // as a level loaded under the video does on its first frame
    // One frame is enough for the pause to be put back after other code has overwritten the time
    // scale.
    world.runner.RunFrame();
    EXPECT_FLOAT_EQ(Time::timeScale(), 0) << "the pause holds while the video is up";
    // The video is closed long before its 15 s are over: the pause ends with the close, whether or
    // not a reward was earned.
    house->rewardedClose()->Click();
    world.runner.RunFrame();
    EXPECT_FLOAT_EQ(Time::timeScale(), VuvavevAzi::timeScale);
}

TEST_F(AdPolicyTest, TheBannerIsCreatedOnceAtTheBottomCentreAfterItsDelay) {
    // A 540-pixel width over 360 units gives a scale of 1.5, so the 320 by 50 banner measures 480
    // by 75 pixels and its centre lies at x = 270.
    Input::SetScreenSize(540, 960);
    HouseAds* house = test::StartAds();
    // 4.5 s is short of the 5 s delay, and the further second takes the clock to 5.5 s, just past
    // it.
    world.RunSeconds(4.5);
    EXPECT_FALSE(house->bannerShown()) << "the banner waits 5 s after the service starts";
    world.RunSeconds(1);
    ASSERT_TRUE(house->bannerShown());
    // Ads come and go; the banner stays the one made first.
    DudadurAds::firstGame = false;
    DudadurAds::gamesPlayedSinceLastInterstitial = 1;
    DudadurAds::ShowInterstitial();
    CloseInterstitial(house);
    // Asks for the banner again with no delay. The 8 s that follow leave time for a second banner
    // to appear, and the count must still be 1.
    DudadurAds::Showbanner(0);
    world.RunSeconds(8);
    EXPECT_EQ(house->bannersCreated(), 1);
    SceneObject* network = world.engine.FindObject("AdNetwork");
    ASSERT_NE(network, nullptr);
    SceneObject* panel = network->FindDescendant("BannerAd")->FindDescendant("Banner");
    ASSERT_NE(panel, nullptr);
    const RectF r = RectOf(panel).screenRect();
    EXPECT_NEAR(r.size.x / r.size.y, 320.0f / 50.0f, 0.01f);
    EXPECT_NEAR(r.center().x, 270, 0.5f) << "centred";
    EXPECT_NEAR(r.min.y, 0, 0.5f) << "on the bottom edge";
    EXPECT_NEAR(r.size.x, 480, 0.5f) << "320 units of a 360-unit-wide screen";
    house->bannerAction()->Click();
    world.runner.RunFrame();
    // Pressing the banner's action is reported as "ads:banner:show", the event that goes with
    // AdExpanded, and not as "ads:banner:clicked".
    EXPECT_EQ(test::DesignEvents().back(), "ads:banner:show");
}

TEST_F(AdPolicyTest, TheConsentDialogPausesTheGameUntilThePlayerAnswers) {
    struct Case {
        const char* regulation;
        bool needed;
        bool asked;
    };
    // The dialog needs both conditions: a regulation that applies and a consent that is still
    // needed. An "unknown" regulation is treated like one that doesn't apply, and the game is not
    // held up.
    for (const Case& c : {Case{"applies", true, true}, Case{"does_not_apply", true, false},
                          Case{"unknown", true, false}, Case{"applies", false, false}}) {
        SCOPED_TRACE(std::string(c.regulation) + (c.needed ? ", needed" : ", not needed"));
        test::StopAds();
        // The answer is kept in the store, so one given in an earlier case would stop the dialog
        // from being asked for in the next.
        KeyValueStore::DeleteAll();
        AdNetworkSettings network = test::InstantAds();
        network.consentRegulation = c.regulation;
        network.consentNeeded = c.needed;
        // Half a second of loading separates the two stages: after two frames the loading screen
        // is up, and 0.6 s later the dialog has taken its place.
        network.consentLoadSeconds = 0.5;
        HouseAds* house = test::StartAds(network);
        world.runner.RunFrames(2);  // the service reports that it started: the policy asks now
        EXPECT_EQ(DudadurAds::consentDialogueRequested, c.asked);
        if (!c.asked) {
            EXPECT_FLOAT_EQ(Time::timeScale(), 1);
            EXPECT_EQ(house->consentAccept(), nullptr);
            continue;
        }
        EXPECT_FLOAT_EQ(Time::timeScale(), 0);
        EXPECT_TRUE(DudadurAds::loadAdScreen.Get()->activeSelf()) << "the loading screen while the dialog loads";
        world.RunSeconds(0.6);
        ASSERT_NE(house->consentAccept(), nullptr);
        EXPECT_FALSE(DudadurAds::loadAdScreen.Get()->activeSelf());
        EXPECT_FLOAT_EQ(Time::timeScale(), 0) << "still paused while the dialog waits for an answer";
        house->consentAccept()->Click();
        world.runner.RunFrame();
        EXPECT_EQ(house->consentAccept(), nullptr);
        EXPECT_FALSE(DudadurAds::consentDialogueRequested);
        EXPECT_FLOAT_EQ(Time::timeScale(), VuvavevAzi::timeScale);
        // Calls the consent step again directly. The stored answer must keep it from opening a
        // second dialog.
        DudadurAds::GDPR();
        EXPECT_FALSE(DudadurAds::consentDialogueRequested) << "answered once, asked once";
        // The default of 0 makes an answer that was never stored fail the check.
        EXPECT_EQ(KeyValueStore::GetInt("AdConsentAnswered", 0), 1) << "and remembered for the next launch";
    }
}

// Install attribution, as the ad policy hands it the player's answer.
struct AttributionProbe : AttributionSdk {
    std::vector<bool> consents;
    int connects = 0;
    void Connect(std::string_view) override { ++connects; }
    void SetConsent(bool optIn) override { consents.push_back(optIn); }
    void TrackEvent(std::string_view) override {}
    bool connected() const override { return connects > 0; }
    // The emptiness test has to come first, as back() on an empty vector is undefined.
    bool optedOut() const override { return !consents.empty() && !consents.back(); }
};

TEST_F(AdPolicyTest, ThePrivacyAnswerDecidesWhetherInstallAttributionMeasures) {
    for (const bool agree : {true, false}) {
        SCOPED_TRACE(agree ? "agreed" : "declined");
        test::StopAds();
        KeyValueStore::DeleteAll();
        auto probe = std::make_unique<AttributionProbe>();
        // Install takes over the unique_ptr, so this raw pointer is the only way left to read the
        // probe. Use it only before ResetToDefault.
        AttributionProbe* seen = probe.get();
        // The probe goes in before the ads start, so a consent sent too early, during the start,
        // would be recorded as well.
        AttributionSdk::Install(std::move(probe));
        AdNetworkSettings network = test::InstantAds();
        network.consentRegulation = "applies";
        network.consentNeeded = true;
        network.consentLoadSeconds = 0.5;
        HouseAds* house = test::StartAds(network);
        // 0.7 s covers the 0.5 s the dialog needs to load, so it is open and waiting by now.
        world.RunSeconds(0.7);
        EXPECT_TRUE(seen->consents.empty()) << "nothing is decided before the answer";
        ASSERT_NE(agree ? house->consentAccept() : house->consentDecline(), nullptr);
        (agree ? house->consentAccept() : house->consentDecline())->Click();
        world.runner.RunFrames(2);
        EXPECT_EQ(house->HasUserConsent(), agree);
        // Compares the whole list: the answer must arrive exactly once and with the right value.
        EXPECT_EQ(seen->consents, std::vector<bool>{agree});
        EXPECT_GE(seen->connects, 1) << "connected with the answer";
        // Puts the default back so the probe doesn't stay installed for the next case or for
        // another test.
        AttributionSdk::ResetToDefault();
    }
}

TEST_F(AdPolicyTest, EachAdNotificationSendsItsDesignEventFirst) {
    HouseAds* house = test::StartAds();
    world.RunSeconds(3);
    // The notifications are raised directly on the service's events, with no advert on screen, so
    // a made-up unit name will do.
    const std::string unit = "unit";
    struct Case {
        const char* notification;
        // The lambdas capture `house` and `unit` by reference, which works because both outlive
        // the loop that calls them.
        std::function<void()> fire;
        const char* designEvent;  // "" for none
    };
    const Case cases[] = {
        {"ad clicked", [&] { house->AdClicked.Invoke(unit); }, "ads:banner:clicked"},
        {"ad expanded", [&] { house->AdExpanded.Invoke(unit); }, "ads:banner:show"},
        {"interstitial loaded", [&] { house->InterstitialLoaded.Invoke(unit); }, ""},
        {"interstitial failed", [&] { house->InterstitialFailed.Invoke(unit, "no fill"); }, ""},
        {"interstitial shown", [&] { house->InterstitialShown.Invoke(unit); }, "ads:interstitial:show"},
        {"interstitial clicked", [&] { house->InterstitialClicked.Invoke(unit); }, "ads:interstitial:clicked"},
        {"interstitial dismissed", [&] { house->InterstitialDismissed.Invoke(unit); }, "ads:interstitial:dismissed"},
        {"interstitial expired", [&] { house->InterstitialExpired.Invoke(unit); }, ""},
        {"rewarded loaded", [&] { house->RewardedVideoLoaded.Invoke(unit); }, ""},
        {"rewarded failed", [&] { house->RewardedVideoFailed.Invoke(unit, "no fill"); }, ""},
        {"rewarded failed to play", [&] { house->RewardedVideoFailedToPlay.Invoke(unit, "gone"); }, ""},
        {"rewarded shown", [&] { house->RewardedVideoShown.Invoke(unit); }, "ads:rewarded:shown"},
        {"rewarded clicked", [&] { house->RewardedVideoClicked.Invoke(unit); }, "ads:rewarded:clicked"},
        {"rewarded leaving", [&] { house->RewardedVideoLeavingApplication.Invoke(unit); }, "ads:rewarded:leave"},
        {"rewarded closed", [&] { house->RewardedVideoClosed.Invoke(unit, true); }, "ads:rewarded:closed"},
        {"rewarded expired", [&] { house->RewardedVideoExpired.Invoke(unit); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notification);
        // Clearing before each notification makes front() the first entry that this notification
        // wrote.
        VuvavevAzi::ClearSent();
        c.fire();
        const std::vector<std::string> expected =
            *c.designEvent ? std::vector<std::string>{c.designEvent} : std::vector<std::string>{};
        // The whole list is compared, so a notification marked "" fails if it sends any design
        // event, and the others fail if they send two.
        EXPECT_EQ(test::DesignEvents(), expected);
        // A notification without a design event may leave the journal empty, and front() must not
        // be called then.
        if (*c.designEvent) {
            EXPECT_EQ(VuvavevAzi::Sent().front().name, c.designEvent) << "before anything else";
        }
    }
}

TEST_F(AdPolicyTest, WithAdsOnTheFacadeIsInitializedWhenTheAdServiceHasStarted) {
    AdNetworkSettings network = test::InstantAds();
    network.sdkInitSeconds = 0.5f;
    // The service is created directly and before the facade, so that its start takes a known 0.5
    // s.
    HouseAds::Create(&network);
    int initialized = 0;
    VuvavevAzi* facade = BuildPublisherFacade();
    // The listener is attached before any frame runs, so it can't miss the event. At 0.4 s the
    // service is still starting, at 0.6 s it has started, and the 10 s after that show that the
    // event isn't raised again.
    facade->Initialized.AddListener([&] { ++initialized; });
    world.RunSeconds(0.4);
    EXPECT_EQ(initialized, 0);
    world.RunSeconds(0.2);
    EXPECT_EQ(initialized, 1);
    world.RunSeconds(10);
    EXPECT_EQ(initialized, 1);
}

TEST_F(AdPolicyTest, ThePlaceholderPanelsCloseControlsCloseTheirAds) {
    test::StartAds();
    world.RunSeconds(3);
    for (const char* panel : {"Interstitial", "Rewarded"}) {
        SCOPED_TRACE(panel);
        // No advert is running, so the pause is set by hand; the close control has to lift it.
        Time::SetTimeScale(0);
        SceneObject* placeholder = world.engine.FindObject("VuvavevAzi");
        ASSERT_NE(placeholder, nullptr);
        SceneObject* o = nullptr;
        // Looks only at the direct children of the VuvavevAzi object, so an object of the same
        // name deeper down or elsewhere in the scene isn't taken for the placeholder.
        for (Transform* child : placeholder->transform().children())
            if (child->object().name() == panel) o = &child->object();
        ASSERT_NE(o, nullptr);
        EXPECT_FALSE(o->activeSelf()) << "a placeholder is only ever hidden";
        // The panel is shown by hand because its close control is what is being tested.
        o->SetActive(true);
        o->FindDescendant("Close")->GetComponent<Button>()->Click();
        EXPECT_FALSE(o->activeSelf());
        EXPECT_FLOAT_EQ(Time::timeScale(), VuvavevAzi::timeScale);
        // Closing the panel restarts the interstitial timer, just as closing a real advert would.
        EXPECT_NEAR(DudadurAds::lastInterstitialTime, Time::realtimeSinceStartup(), 1e-9) << "counted as watched";
    }
}

TEST_F(AdPolicyTest, TheDiagnosticLinesNeedTheDebugFlag) {
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "Debug on" : "Debug off");
        test::StopAds();
        world.content.Write("DudadurSettings.json", debug ? R"({"Debug": true})" : "{}");
        HouseAds* house = test::StartAds();
        world.RunSeconds(3);
        // Capturing begins after the ads have started, so lines logged during the start don't
        // count.
        LogCapture log;
        // The lines are let through at Info level in both passes, so the Debug setting alone
        // decides whether they appear. The level goes back to Warning before the results are read.
        Log::SetMinimumLevel(LogLevel::Info);
        VuvavevAzi::CheckIfInterstitial();
        VuvavevAzi::OnGameFinished(false, "level_0001", 0);
        // The first check meets the first-game rule. After one finished game this second one, only
        // about 3 s in, is too early for the 30 s delay, so each check yields a different line.
        VuvavevAzi::CheckIfInterstitial();
        house->RewardedVideoFailedToPlay.Invoke("unit", "gone");
        house->RewardedVideoClosed.Invoke("unit", false);
        house->RewardedVideoExpired.Invoke("unit");
        Log::SetMinimumLevel(LogLevel::Warning);
        for (const char* line : {"first game, no interstitial", "FirstInterstitialTooEarly", "rewarded failedtoplay",
                                 "rewarded closed", "rewarded expired"})
            EXPECT_EQ(log.Contains(line), debug) << line;
    }
}

TEST_F(AdPolicyTest, AnAdsEnabledCohortDecidesOverTheSettings) {
    // Fills in only the name and the value; the other fields keep their defaults.
    auto cohort = [](std::string name, std::string value) {
        DudadurVariableCohort c;
        c.param_name = std::move(name);
        c.param_value = std::move(value);
        return c;
    };
    struct Case {
        bool settingsOn;
        std::vector<DudadurVariableCohort> cohorts;
        bool on;
    };
    // The settings count only while no cohort has a usable say. In the third row "yes" is skipped,
    // so the "0" before it still turns the ads off; in the last row there are no cohorts and the
    // setting stands.
    const Case cases[] = {
        {true, {cohort("adsEnabled", "0")}, false},
        {false, {cohort("adsEnabled", "1")}, true},
        {true, {cohort("adsEnabled", "0"), cohort("adsEnabled", "yes")}, false},  // only "0" and "1" count
        {true, {cohort("adsEnabled", "1"), cohort("adsEnabled", "0")}, false},    // the last one decides
        {false, {cohort("torquePower", "0")}, false},
        {true, {}, true},
    };
    for (const Case& c : cases) {
        // Initialize is called directly, without a service or a scene, so the static state of the
        // previous case has to be cleared here.
        DudadurAds::ResetForNewRun();
        auto settings = std::make_shared<DudadurSettings>();
        settings->EnableAds = c.settingsOn;
        DudadurAds::Initialize(&c.cohorts, settings);
        EXPECT_EQ(DudadurAds::adsEnabled, c.on) << c.cohorts.size() << " cohorts, settings " << c.settingsOn;
    }
}

}  // namespace
}  // namespace rf
