// The house ad service on its own: the order of its notifications for each
// ad kind, always from the frame loop and never inside the call that caused
// them; latency and fill; expiry; the close controls; the settings file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/ads/house_ads.h"
#include "platform/assets/data_asset.h"
#include "platform/core/time.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "tests/platform/ui/ui_fixture.h"
#include "tests/support/temp_dir.h"

namespace rf::test {
namespace {

// Drives the house ad service through simulated frames and compares the notifications it sends
// with the expected list, in order. The fixture builds a service with chosen latency and fill, and
// its listeners turn notifications into text in one shared list. A request or a show goes in,
// frames are run, and the list and the service's state are then checked. Frames have to run
// between a call and its check, because notifications arrive from the frame loop. The last tests
// leave that path and cover the stored consent answer and the reading of the settings file.
const std::string kInterstitial = "inter", kRewarded = "video", kBanner = "banner";

// Adds a key-value store and a notification log to the UI fixture. GoogleTest builds a new fixture
// for each test, so `seen` starts empty every time.
class HouseAdsTest : public UiFixture {
protected:
    // The store lives in memory, so the consent answer can be written and read back without a
    // file. It opens before a test creates its service and closes after the test body.
    HouseAdsTest() { KeyValueStore::OpenInMemory(); }
    ~HouseAdsTest() override { KeyValueStore::Close(); }

    // The service with every kind loading in `latency` seconds, plugins loaded.
    HouseAds* Start(float latency = 1, float fill = 1) {
        AdNetworkSettings s;
        s.sdkInitSeconds = s.interstitialLoadSeconds = s.rewardedLoadSeconds = s.bannerLoadSeconds = latency;
        s.interstitialFillRate = s.rewardedFillRate = s.bannerFillRate = fill;
        s.adExpirySeconds = 60;
        HouseAds* house = HouseAds::Create(&s);
        // Listening starts before InitializeSdk, so the "initialised" entry cannot be missed even
        // when the latency is 0.
        Record(house);
        house->InitializeSdk();
        house->LoadInterstitialPlugins({kInterstitial});
        house->LoadRewardedVideoPlugins({kRewarded});
        house->LoadBannerPlugins({kBanner});
        return house;
    }
    // Every notification, in the order they arrive.
    void Record(HouseAds* h) {
        // Builds a listener that ignores its arguments, so one helper fits events with different
        // parameter lists. The text is captured by value because the parameter `what` is gone by
        // the time the listener runs.
        auto note = [this](std::string what) { return [this, what](auto&&...) { seen.push_back(what); }; };
        h->SdkInitialized.AddListener(note("initialised"));
        h->AdClicked.AddListener(note("banner clicked"));
        h->AdExpanded.AddListener(note("banner expanded"));
        h->InterstitialLoaded.AddListener(note("interstitial loaded"));
        h->InterstitialFailed.AddListener(note("interstitial failed"));
        h->InterstitialShown.AddListener(note("interstitial shown"));
        h->InterstitialClicked.AddListener(note("interstitial clicked"));
        h->InterstitialDismissed.AddListener(note("interstitial dismissed"));
        h->InterstitialExpired.AddListener(note("interstitial expired"));
        h->RewardedVideoLoaded.AddListener(note("rewarded loaded"));
        h->RewardedVideoFailed.AddListener(note("rewarded failed"));
        h->RewardedVideoFailedToPlay.AddListener(note("rewarded failed to play"));
        h->RewardedVideoShown.AddListener(note("rewarded shown"));
        h->RewardedVideoClicked.AddListener(note("rewarded clicked"));
        // This event needs its own listener because its flag decides the text: the same close is
        // logged as watched or as early.
        h->RewardedVideoClosed.AddListener([this](const std::string&, bool watched) {
            seen.push_back(watched ? "rewarded closed, watched" : "rewarded closed early");
        });
        h->RewardedVideoExpired.AddListener(note("rewarded expired"));
        h->ConsentDialogLoaded.AddListener(note("consent loaded"));
        h->ConsentDialogShown.AddListener(note("consent shown"));
        h->ConsentDialogDismissed.AddListener(note("consent answered"));
    }
    // Turns seconds into frames at 60 a second. Adding 0.5 before the cast rounds to the nearest
    // frame, so 1.1 s gives 66 frames and 0.9 s gives 54, even if the product falls a hair short.
    void RunSeconds(double s) { runner.RunFrames(static_cast<int>(s * 60 + 0.5)); }
    using Seen = std::vector<std::string>;
    Seen seen;
};

TEST_F(HouseAdsTest, AnInterstitialLoadsShowsIsClickedAndDismissedInThatOrder) {
    HouseAds* house = Start();
    RunSeconds(1.1);
    ASSERT_TRUE(house->IsSdkInitialized());
    house->RequestInterstitialAd(kInterstitial, "", "");
    // 54 frames of a one-second load leave it unfinished. The 12 frames after the check bring it
    // to 66, or 1.1 s.
    RunSeconds(0.9);
    EXPECT_EQ(seen, (Seen{"initialised"})) << "a load takes its latency";
    RunSeconds(0.2);
    EXPECT_TRUE(house->IsInterstitialReady(kInterstitial));
    house->ShowInterstitialAd(kInterstitial);
    EXPECT_EQ(seen.back(), "interstitial loaded") << "nothing is delivered inside the call";
    // This frame delivers "interstitial shown", which the call above left waiting.
    runner.RunFrame();
    // Clicked too early on purpose. The close is pressed before the action, yet the final list
    // holds a click and no dismissal at this point.
    house->interstitialClose()->Click();
    house->interstitialAction()->Click();
    runner.RunFrame();
    EXPECT_EQ(house->interstitialState(), HouseAds::AdState::Showing) << "the close waits for its countdown";
    EXPECT_EQ(house->interstitialCountdown(), "3");
    // 180 more frames use up the countdown, and the label changes from a number to the X that lets
    // the close work.
    RunSeconds(3);
    EXPECT_EQ(house->interstitialCountdown(), "X");
    house->interstitialClose()->Click();
    // The view goes away inside the click, while its "dismissed" entry still needs the frame
    // below. State and notification are therefore checked separately.
    EXPECT_EQ(house->interstitialClose(), nullptr) << "the advert is gone at once";
    runner.RunFrame();
    EXPECT_EQ(seen, (Seen{"initialised", "interstitial loaded", "interstitial shown", "interstitial clicked",
                          "interstitial dismissed"}));
    EXPECT_EQ(house->interstitialState(), HouseAds::AdState::Empty);
}

TEST_F(HouseAdsTest, ARewardedVideoSaysAtItsCloseWhetherItRanToTheEnd) {
    // The two times lie on either side of the default video length of 15 s, which Start leaves
    // unchanged: 960 frames run past the end, 240 stop early.
    for (double watch : {16.0, 4.0}) {
        seen.clear();
        HouseAds* house = Start(0);
        runner.RunFrame();
        house->RequestRewardedVideo(kRewarded);
        runner.RunFrames(2);
        house->ShowRewardedVideo(kRewarded);
        RunSeconds(watch);
        // Two clicks between frames: both notifications come out in the next frame, in the order
        // of the clicks.
        house->rewardedAction()->Click();
        house->rewardedClose()->Click();
        runner.RunFrame();
        const std::string closed = watch > 15 ? "rewarded closed, watched" : "rewarded closed early";
        EXPECT_EQ(seen, (Seen{"initialised", "rewarded loaded", "rewarded shown", "rewarded clicked", closed}));
        // The service goes before the next pass creates its own, so the second pass does not run
        // beside the first one's service.
        Destroy(&house->object());
    }
}

TEST_F(HouseAdsTest, WithoutFillALoadFailsAndAShowFailsToo) {
    // A fill of 0 makes loads fail, and they do so after the 0.5 s latency; 36 frames cover it.
    HouseAds* house = Start(0.5f, 0);
    RunSeconds(0.6);
    house->RequestInterstitialAd(kInterstitial, "", "");
    house->RequestRewardedVideo(kRewarded);
    RunSeconds(0.6);
    // Nothing is loaded, so both shows fail. The kinds report it differently: the rewarded video
    // has an event of its own for a failed play, while the interstitial repeats its load failure
    // event.
    house->ShowRewardedVideo(kRewarded);
    house->ShowInterstitialAd(kInterstitial);
    runner.RunFrame();
    EXPECT_EQ(seen, (Seen{"initialised", "interstitial failed", "rewarded failed", "rewarded failed to play",
                          "interstitial failed"}));
    EXPECT_EQ(house->rewardedClose(), nullptr);
    // The banner has no failure event in the log, so its missing fill is checked by its not being
    // on screen.
    house->CreateBanner(kBanner, AdMediation::BannerPosition::BottomCenter, 320, 50);
    RunSeconds(1);
    EXPECT_FALSE(house->bannerShown());
}

TEST_F(HouseAdsTest, ALoadedAdThatIsNotShownExpires) {
    HouseAds* house = Start(0);
    runner.RunFrame();
    house->RequestInterstitialAd(kInterstitial, "", "");
    house->RequestRewardedVideo(kRewarded);
    // Expiry is set to 60 s. After 3540 frames both adverts are still held, and 66 more bring the
    // total to 60.1 s, just past the limit.
    RunSeconds(59);
    EXPECT_EQ(seen, (Seen{"initialised", "interstitial loaded", "rewarded loaded"}));
    RunSeconds(1.1);
    EXPECT_EQ(seen, (Seen{"initialised", "interstitial loaded", "rewarded loaded", "interstitial expired",
                          "rewarded expired"}));
    EXPECT_FALSE(house->IsInterstitialReady(kInterstitial));
}

TEST_F(HouseAdsTest, TimersRunOnTheUnscaledClock) {
    HouseAds* house = Start(1);
    // With a scale of 0 scaled time stands still, so the one-second initialisation can finish only
    // on real frame time.
    Time::SetTimeScale(0);
    RunSeconds(1.1);
    EXPECT_TRUE(house->IsSdkInitialized()) << "a paused game does not hold the service up";
    // The scale is static state, so it is put back before other tests run in the same process.
    Time::SetTimeScale(1);
}

TEST_F(HouseAdsTest, TheBannerIsOneBannerAndItsTapIsReported) {
    HouseAds* house = Start(0);
    runner.RunFrame();
    house->CreateBanner(kBanner, AdMediation::BannerPosition::BottomCenter, 320, 50);
    // A repeated request for the same banner must not build a second one; the creation count below
    // stays at 1.
    house->CreateBanner(kBanner, AdMediation::BannerPosition::BottomCenter, 320, 50);
    runner.RunFrames(2);
    ASSERT_TRUE(house->bannerShown());
    EXPECT_EQ(house->bannersCreated(), 1);
    // One tap yields two entries, clicked and then expanded.
    house->bannerAction()->Click();
    runner.RunFrame();
    EXPECT_EQ(seen, (Seen{"initialised", "banner clicked", "banner expanded"}));
}

TEST_F(HouseAdsTest, TheConsentDialogLoadsShowsAndIsAnsweredOnce) {
    // Start is not used here, because the consent settings must be in place at creation. The
    // dialog works without InitializeSdk, so "initialised" is absent from the list.
    AdNetworkSettings s;
    s.consentRegulation = "applies";
    s.consentNeeded = true;
    s.consentLoadSeconds = 0.5f;
    HouseAds* house = HouseAds::Create(&s);
    Record(house);
    EXPECT_EQ(house->IsGdprApplicable(), AdMediation::ConsentRegulation::Applies);
    EXPECT_TRUE(house->ShouldShowConsentDialog());
    house->LoadConsentDialog();
    RunSeconds(0.6);
    house->ShowConsentDialog();
    runner.RunFrame();
    ASSERT_NE(house->consentAccept(), nullptr);
    // Declining counts as an answer too: it sends the same "answered" entry and stores 0. The
    // fallback of -1 in the check tells a stored 0 from no entry.
    house->consentDecline()->Click();
    runner.RunFrame();
    EXPECT_EQ(seen, (Seen{"consent loaded", "consent shown", "consent answered"}));
    EXPECT_EQ(KeyValueStore::GetInt("AdConsentPersonalised", -1), 0) << "the answer itself is kept";
    EXPECT_FALSE(house->ShouldShowConsentDialog());
    Destroy(&house->object());
    runner.RunFrame();
    // A second service with the same settings stands in for a new launch. It can know the answer
    // only through the store.
    EXPECT_FALSE(HouseAds::Create(&s)->ShouldShowConsentDialog()) << "the answer is kept for the next launch";
}

TEST_F(HouseAdsTest, TheSettingsFileIsReadAndABadOneIsReported) {
    TempDir dir;
    SetContentDir(dir.Path());
    std::string error;
    auto defaults = AdNetworkSettings::Load(&error);
    ASSERT_NE(defaults, nullptr) << "no file: the defaults";
    EXPECT_FLOAT_EQ(defaults->rewardedVideoSeconds, 15);
    // The temporary stream closes at the end of the statement, so the text is on disk before Load
    // reads it.
    std::ofstream(dir.Path() / "AdNetworkSettings.json") << R"({"rewardedFillRate": 0.25, "rewardedVideoSeconds": 30})";
    auto read = AdNetworkSettings::Load(&error);
    ASSERT_NE(read, nullptr);
    EXPECT_FLOAT_EQ(read->rewardedFillRate, 0.25f);
    EXPECT_FLOAT_EQ(read->rewardedVideoSeconds, 30);
    // Three kinds of bad content: a rate above 1, an unknown word for the regulation and an
    // unknown key. Each gives a null result and an error that names the file.
    for (const char* bad : {R"({"bannerFillRate": 2})", R"({"consentRegulation": "maybe"})", R"({"fill": 1})"}) {
        std::ofstream(dir.Path() / "AdNetworkSettings.json") << bad;
        LogCapture log;
        EXPECT_EQ(AdNetworkSettings::Load(&error), nullptr) << bad;
        EXPECT_NE(error.find("AdNetworkSettings.json"), std::string::npos) << error;
    }
    // The content directory is set for the whole process, so it is reset before `dir` goes out of
    // scope.
    SetContentDir({});
}

}  // namespace
}  // namespace rf::test
