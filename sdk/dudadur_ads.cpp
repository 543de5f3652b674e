/*
 * Turns the settings and the ad service's events into the moments when the game is paused, an ad
 * goes up, a reward is paid and the next ad is requested. Initialize reads the settings, starts
 * the service and subscribes the handlers; from then on calls from the game and events from the
 * service drive the flow. A show call sets an "up" flag and pauses the game; the closing event
 * clears the flag, restores the speed and requests the next ad. The state is static and shared, so
 * order matters: a flag is set before the pause task starts and cleared before Restore runs.
 */
#include "sdk/dudadur_ads.h"

#include <charconv>

#include "platform/ads/ad_mediation.h"
#include "platform/ads/house_ads.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/task.h"
#include "platform/core/time.h"
#include "sdk/dudadur_analytics.h"
#include "sdk/dudadur_variable_cohort.h"
#include "sdk/vuvavev_azi.h"

namespace rf {
namespace {

void DebugLine(const std::string& text) {
    if (VuvavevAzi::DebugOn()) Log::Info(text);
}

// An unset or expired reference is skipped, so the ad flow works the same when a panel was never
// handed over.
void Hide(const Weak<SceneObject>& o) {
    if (SceneObject* obj = o.Get()) obj->SetActive(false);
}

void Show(const Weak<SceneObject>& o) {
    if (SceneObject* obj = o.Get()) obj->SetActive(true);
}

// A whole number from a tuning text; 0 (with a warning) when it is none.
float WholeNumber(const std::string& name, const std::string& text) {
    // The whole text must be consumed: "30" gives 30, while "12.5" stops at the point and gives 0,
    // as do an empty text, a leading space and a number too large for an int.
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        Log::Warning("DudadurAds: " + name + " is \"" + text + "\", not a whole number; using 0");
        return 0;
    }
    return static_cast<float>(value);
}

// Returns a reference into the list, or to a static empty text, so the result must not be kept
// across a change of the list.
const std::string& FirstOrEmpty(const std::vector<std::string>& units) {
    static const std::string empty;
    return units.empty() ? empty : units.front();
}

// The two real-time waits, run on the service's frame loop.
FrameTask LoadAdsAfterWait() {
    // The flags are read after the wait, not before it, so an ad that arrived in those two seconds
    // is not requested again. The service is looked up afresh for the same reason, and with
    // Current rather than Sdk, so that a late task never creates a new service.
    co_await WaitRealSeconds{2};
    AdMediation* sdk = AdMediation::Current();
    if (!sdk) co_return;
    if (!DudadurAds::rewardedLoaded && DudadurAds::rewardedEnabled)
        sdk->RequestRewardedVideo(FirstOrEmpty(DudadurAds::rewardedVideoAdUnit));
    if (!DudadurAds::interstitialLoaded && DudadurAds::interstitialEnabled)
        sdk->RequestInterstitialAd(FirstOrEmpty(DudadurAds::interstitialAdUnit), "", "");
}

// While an advert or the consent dialog covers the game it stays paused,
// even when a scene loaded under it sets the normal speed on its first frame.
FrameTask KeepPausedWhileCovered() {
    // Ends by itself once no cover is left. Each cover starts its own task and they may overlap,
    // which does no harm since each only writes 0. The flags are tested before every write, so the
    // speed set by Restore is not overwritten after the last cover has gone.
    while (DudadurAds::CoversTheGame()) {
        Time::SetTimeScale(0);
        co_await NextFrame{};
    }
}

FrameTask BannerAfterWait(int delay) {
    // A delay of zero or less creates the banner without waiting.
    if (delay > 0) co_await WaitRealSeconds{static_cast<double>(delay)};
    if (AdMediation* sdk = AdMediation::Current())
        sdk->CreateBanner(FirstOrEmpty(DudadurAds::bannerAdUnit), AdMediation::BannerPosition::BottomCenter, 320,
                          50);
}

}  // namespace

const char* ToString(InterstitialAdConditionState state) {
    // These texts are also the `outcome` that CheckIfInterstitial returns, so changing one changes
    // what its callers receive. The "?" is reached only by a value outside the enum.
    switch (state) {
        case InterstitialAdConditionState::FirstInterstitialReadyToShow: return "FirstInterstitialReadyToShow";
        case InterstitialAdConditionState::FirstInterstitialTooEarly: return "FirstInterstitialTooEarly";
        case InterstitialAdConditionState::InterstitialTooEarlyAndNotEnoughGamesPlayed:
            return "InterstitialTooEarlyAndNotEnoughGamesPlayed";
        case InterstitialAdConditionState::EnoughGamesWerePlayed: return "EnoughGamesWerePlayed";
        case InterstitialAdConditionState::RewardedVideoWasPlayedRecently: return "RewardedVideoWasPlayedRecently";
        case InterstitialAdConditionState::InterstitialReadyToShow: return "InterstitialReadyToShow";
        case InterstitialAdConditionState::FirstGameNoAD: return "FirstGameNoAD";
        case InterstitialAdConditionState::NotEnoughGamesWerePlayed: return "NotEnoughGamesWerePlayed";
    }
    return "?";
}

// ---- start-up ---------------------------------------------------------------------------

void DudadurAds::Initialize(const std::vector<DudadurVariableCohort>* cohorts,
                            std::shared_ptr<const DudadurSettings> settings) {
    // Stored first because CheckIfAdsEnabled falls back on it.
    dudadurSettings = std::move(settings);
    adsEnabled = CheckIfAdsEnabled(cohorts);
    if (!adsEnabled) {
        // With ads off no service is started here, so the facade is told at once; with ads on it
        // is told from OnSdkInitializedEvent instead.
        VuvavevAzi::OnDudadurAdsInitialized();
        return;
    }
    LoadAdsVariables(*dudadurSettings);
    firstInterstitialDisplayed = false;
    gamesPlayedSinceLastInterstitial = 0;
    firstGame = true;
}

// Reads the cohorts from the back, so the latest usable entry wins. A value other than "0" or "1"
// is passed over and an older entry may still decide: for "1", "0", "x" the "x" is skipped and "0"
// turns ads off. With no list or no usable entry the settings decide, and without settings ads are
// off.
bool DudadurAds::CheckIfAdsEnabled(const std::vector<DudadurVariableCohort>* cohorts) {
    if (cohorts) {
        for (auto it = cohorts->rbegin(); it != cohorts->rend(); ++it) {
            if (it->param_name != "adsEnabled") continue;
            if (it->param_value == "0") return adsEnabled = false;
            if (it->param_value == "1") return adsEnabled = true;
        }
    }
    return dudadurSettings && dudadurSettings->EnableAds;
}

void DudadurAds::LoadAdsVariables(const DudadurSettings& s) {
    delayFirstInterstitial = WholeNumber("DelayFirstInterstitial", s.DelayFirstInterstitial.varValue);
    delayBetweenInterstitial = WholeNumber("DelayBetweenInterstitial", s.DelayBetweenInterstitial.varValue);
    maxGamesBetweenInterstitial = WholeNumber("MaxGamesBetweenInterstitial", s.MaxGamesBetweenInterstitial.varValue);
    delayBetweenRewardedAndInterstitial =
        WholeNumber("DelayBetweenRewardedAndInterstitial", s.DelayBetweenRewardedAndInterstitial.varValue);
    // Each list gets exactly one entry, even when the setting is empty. EnableAds therefore looks
    // at the text of the first entry and not at the size of the list.
    bannerAdUnit = {s.androidBannerAdUnit};
    interstitialAdUnit = {s.androidInterstitialAdUnit};
    rewardedVideoAdUnit = {s.androidRewardedVideoAdUnit};
    EnableAds();
}

// A format without an ad unit is switched off here. The three flags must be set before
// InitializeAdSdk, which loads plugins only for the enabled formats.
void DudadurAds::EnableAds() {
    interstitialEnabled = !FirstOrEmpty(interstitialAdUnit).empty();
    rewardedEnabled = !FirstOrEmpty(rewardedVideoAdUnit).empty();
    bannerEnabled = !FirstOrEmpty(bannerAdUnit).empty();
    InitializeAdSdk();
    SetAdSdkCallbacks();
}

// May create a service as a side effect, so code that only wants to use a running one calls
// AdMediation::Current.
AdMediation* DudadurAds::Sdk() {
    if (AdMediation* running = AdMediation::Current()) return running;
    if (!Engine::Exists()) return nullptr;
    return HouseAds::Create();
}

void DudadurAds::InitializeAdSdk() {
    AdMediation* sdk = Sdk();
    // Makes repeated calls harmless: both EnableAds and LoadAds come through here, and a service
    // that is already initialised is left as it is.
    if (!sdk || sdk->IsSdkInitialized()) return;
    sdk->InitializeSdk();
    sdk->ReportApplicationOpen();
    sdk->EnableLocationSupport(false);
    if (interstitialEnabled) sdk->LoadInterstitialPlugins(interstitialAdUnit);
    if (rewardedEnabled) sdk->LoadRewardedVideoPlugins(rewardedVideoAdUnit);
    if (bannerEnabled) sdk->LoadBannerPlugins(bannerAdUnit);
}

void DudadurAds::SetAdSdkCallbacks() {
    AdMediation* sdk = Sdk();
    // Without this test a second Initialize on the same service would add each handler again, and
    // every ad event would then be tracked and handled twice.
    if (!sdk || subscribed_.Get() == sdk) return;  // one set of handlers per service
    subscribed_ = sdk;
    sdk->SdkInitialized.AddListener(sdk, [] { OnSdkInitializedEvent(); });
    sdk->AdClicked.AddListener(sdk, OnAdClickedEvent);
    sdk->AdExpanded.AddListener(sdk, OnAdExpandedEvent);
    sdk->InterstitialLoaded.AddListener(sdk, OnInterstitialLoadedEvent);
    sdk->InterstitialFailed.AddListener(sdk, OnInterstitialFailedEvent);
    sdk->InterstitialShown.AddListener(sdk, OnInterstitialShownEvent);
    sdk->InterstitialClicked.AddListener(sdk, OnInterstitialClickedEvent);
    sdk->InterstitialDismissed.AddListener(sdk, OnInterstitialDismissedEvent);
    sdk->InterstitialExpired.AddListener(sdk, OnInterstitialExpiredEvent);
    sdk->RewardedVideoLoaded.AddListener(sdk, OnRewardedVideoLoadedEvent);
    sdk->RewardedVideoFailed.AddListener(sdk, OnRewardedVideoFailedEvent);
    sdk->RewardedVideoFailedToPlay.AddListener(sdk, OnRewardedVideoFailedToPlayEvent);
    sdk->RewardedVideoShown.AddListener(sdk, OnRewardedVideoShownEvent);
    sdk->RewardedVideoClicked.AddListener(sdk, OnRewardedVideoClickedEvent);
    sdk->RewardedVideoLeavingApplication.AddListener(sdk, OnRewardedVideoLeavingApplicationEvent);
    sdk->RewardedVideoClosed.AddListener(sdk, OnRewardedVideoClosedEvent);
    sdk->RewardedVideoExpired.AddListener(sdk, OnRewardedVideoExpiredEvent);
}

// Only starts the wait; the requests go out two seconds later, and only for enabled formats with
// no ad loaded. The close functions clear their loaded flag before calling this, which is what
// gets the next ad requested.
void DudadurAds::LoadAds() {
    AdMediation* sdk = Sdk();
    if (!sdk) return;
    if (!sdk->IsSdkInitialized()) InitializeAdSdk();
    sdk->StartTask(LoadAdsAfterWait());
}

void DudadurAds::Showbanner(int delay) {
    if (!bannerEnabled) return;
    if (AdMediation* sdk = Sdk()) sdk->StartTask(BannerAfterWait(delay));
}

// ---- interstitials ------------------------------------------------------------------------

void DudadurAds::OnGameFinished() { ++gamesPlayedSinceLastInterstitial; }

// Decides without changing anything; CheckIfInterstitial acts on the answer. The game count is
// tested first, so no delay, however long past, allows an ad without a finished game. Before the
// first ad the clock is compared with the delay since launch: with a delay of 90, 89 seconds is
// too early and 90 is ready.
InterstitialAdConditionState DudadurAds::GetInterstitialCurrentConditionState() {
    using S = InterstitialAdConditionState;
    if (gamesPlayedSinceLastInterstitial < 1) return S::NotEnoughGamesWerePlayed;
    const double t = Time::realtimeSinceStartup();
    if (firstInterstitialDisplayed) {
        // With a delay of 60, a limit of 3 games and the last ad at 100, a check at 130 is too
        // early after 2 games but passes after 3, and at 160 one game is enough. A limit of 0,
        // which is also what an unreadable setting gives, lets any finished game pass.
        if (t - lastInterstitialTime >= delayBetweenInterstitial) return S::InterstitialReadyToShow;
        return maxGamesBetweenInterstitial <= static_cast<float>(gamesPlayedSinceLastInterstitial)
                   ? S::EnoughGamesWerePlayed
                   : S::InterstitialTooEarlyAndNotEnoughGamesPlayed;
    }
    return t < delayFirstInterstitial ? S::FirstInterstitialTooEarly : S::FirstInterstitialReadyToShow;
}

DudadurAds::InterstitialCheck DudadurAds::CheckIfInterstitial() {
    using S = InterstitialAdConditionState;
    // Comes before the first-game test, so a check made while ads are off does not use up the free
    // first game.
    if (!interstitialEnabled || !adsEnabled) return {"ads_off", false};
    if (firstGame) {
        // Used up by this one check, which returns before the state is worked out and so leaves
        // the timer and the game count alone.
        firstGame = false;
        DebugLine("first game, no interstitial");
        return {"first_game", false};
    }
    const S state = GetInterstitialCurrentConditionState();
    DebugLine(ToString(state));
    bool shown = false;
    switch (state) {
        case S::FirstInterstitialReadyToShow:
            // Set whether or not an ad goes up, so later checks follow the delay between ads and
            // no longer the delay since launch.
            firstInterstitialDisplayed = true;
            shown = ShowInterstitial();
            break;
        case S::EnoughGamesWerePlayed:
        case S::InterstitialReadyToShow: shown = ShowInterstitial(); break;
        // Pushes the next ad back: with a delay of 60, a check at 150 with no finished game makes
        // the time condition true at 210, whatever the timer held before.
        case S::NotEnoughGamesWerePlayed: lastInterstitialTime = Time::realtimeSinceStartup(); break;
        default: break;
    }
    return {ToString(state), shown};
}

// Shows an ad only when one is already loaded. Otherwise it requests one and returns false at
// once; the caller does not wait, and the loaded ad serves a later check.
bool DudadurAds::ShowInterstitial() {
    AdMediation* sdk = Sdk();
    if (!sdk || !sdk->IsSdkInitialized()) {
        Log::Warning("DudadurAds: the interstitial could not be loaded, the ad SDK is not initialised");
        return false;
    }
    const std::string& unit = FirstOrEmpty(interstitialAdUnit);
    if (interstitialLoaded && adsEnabled) {
        Time::SetTimeScale(0);
        // Must be set before the task starts, because KeepPausedWhileCovered stops as soon as it
        // finds no cover.
        interstitialUp_ = true;
        sdk->StartTask(KeepPausedWhileCovered());
        sdk->ShowInterstitialAd(unit);
        Show(loadAdScreen);
        return true;
    }
    sdk->RequestInterstitialAd(unit, "", "");
    return false;
}

void DudadurAds::InterstitialClosed(bool adWatched) {
    // Cleared before Restore, which would otherwise still see a cover and leave the game paused.
    interstitialUp_ = false;
    Restore();
    Hide(interstitial);
    Hide(loadAdScreen);
    interstitialLoaded = false;
    if (adWatched) {
        // The shown event has already set both values; setting them again at the close makes the
        // delay run from there. An ad shown at 100 and closed at 130 with a delay of 60 allows the
        // next at 190. An expired ad was not watched and changes neither.
        lastInterstitialTime = Time::realtimeSinceStartup();
        gamesPlayedSinceLastInterstitial = 0;
    }
    LoadAds();
}

// ---- rewarded videos ----------------------------------------------------------------------

DudadurAds::RewardedRequest DudadurAds::ShowRewarded(std::function<void()> RewardedCallback) {
    if (!rewardedEnabled || !adsEnabled) {
        if (RewardedCallback) RewardedCallback();
        return "reward_without_ad";
    }
    if (!rewardedLoaded) return "no_ad_ready";
    AdMediation* sdk = Sdk();
    if (!sdk) return "no_ad_ready";
    if (rewardOneShot_ != 0) return "already_showing";  // one video at a time, one reward per video
    Time::SetTimeScale(0);
    rewardedUp_ = true;
    sdk->StartTask(KeepPausedWhileCovered());
    // The reward is paid once, when the video is closed after playing to its end.
    rewardOneShot_ = sdk->RewardedVideoClosed.AddListener(
        sdk, [callback = std::move(RewardedCallback)](const std::string&, bool watchedToEnd) {
            DropPendingReward();
            if (watchedToEnd && callback) callback();
        });
    sdk->ShowRewardedVideo(FirstOrEmpty(rewardedVideoAdUnit));
    // A rewarded video counts as the first ad, so from here interstitials follow the delay between
    // ads rather than the delay since launch.
    if (!firstInterstitialDisplayed) firstInterstitialDisplayed = true;
    Show(loadAdScreen);
    return "ad_shown";
}

// Used both when a video closes and when it fails to play, so that a later video's close cannot
// pay an old request. The id is cleared even if the service is gone, since ShowRewarded refuses
// new requests while it is set.
void DudadurAds::DropPendingReward() {
    if (rewardOneShot_ == 0) return;
    if (AdMediation* sdk = subscribed_.Get()) sdk->RewardedVideoClosed.RemoveListener(rewardOneShot_);
    rewardOneShot_ = 0;
}

void DudadurAds::RewardedClosed(bool adWatched) {
    rewardedUp_ = false;
    Restore();
    Hide(rewarded);
    Hide(loadAdScreen);
    rewardedLoaded = false;
    if (adWatched) {
        lastInterstitialTime = Time::realtimeSinceStartup();
        // Starting at -1 costs one extra game: the first finished game brings the count to 0,
        // which still blocks interstitials, and the second brings it to 1.
        gamesPlayedSinceLastInterstitial = -1;
    }
    LoadAds();
}

// ---- consent --------------------------------------------------------------------------------

void DudadurAds::GDPR() {
    AdMediation* sdk = Sdk();
    if (!sdk || consentDialogueRequested) return;
    if (sdk->IsGdprApplicable() != AdMediation::ConsentRegulation::Applies || !sdk->ShouldShowConsentDialog())
        return;
    Time::SetTimeScale(0);
    Show(loadAdScreen);
    sdk->LoadConsentDialog();
    // Guards against a second request and also counts as a cover, so it has to be true before the
    // pause task starts.
    consentDialogueRequested = true;
    sdk->StartTask(KeepPausedWhileCovered());
    // The ids are kept so that each handler can be removed once its step is over; a later dialog
    // then registers a fresh set.
    consentIds_[0] = sdk->ConsentDialogLoaded.AddListener(sdk, [] { OnConsentDialogLoaded(); });
    consentIds_[1] = sdk->ConsentDialogShown.AddListener(sdk, [] { OnConsentDialogShown(); });
    consentIds_[2] = sdk->ConsentDialogFailed.AddListener(sdk, OnConsentDialogFailed);
    consentIds_[3] = sdk->ConsentDialogDismissed.AddListener(sdk, [] { OnConsentDialogDismissed(); });
}

void DudadurAds::OnConsentDialogLoaded() {
    AdMediation* sdk = AdMediation::Current();
    if (!sdk) return;
    sdk->ConsentDialogLoaded.RemoveListener(consentIds_[0]);
    sdk->ShowConsentDialog();
}

// The dialog is up: the loading screen goes; the game stays paused under it
// until the player answers.
void DudadurAds::OnConsentDialogShown() {
    Hide(loadAdScreen);
    if (AdMediation* sdk = AdMediation::Current()) sdk->ConsentDialogShown.RemoveListener(consentIds_[1]);
}

void DudadurAds::OnConsentDialogFailed(const std::string& error) {
    DebugLine("consent dialog failed: " + error);
    // A failure ends the dialog just as an answer does, so the game does not stay paused behind a
    // dialog that never came.
    OnConsentDialogDismissed();
}

void DudadurAds::OnConsentDialogDismissed() {
    // Lets only the first ending through, so attribution is not initialised twice for one dialog.
    if (!consentDialogueRequested) return;
    Hide(loadAdScreen);
    if (AdMediation* sdk = AdMediation::Current()) {
        sdk->ConsentDialogShown.RemoveListener(consentIds_[1]);
        sdk->ConsentDialogFailed.RemoveListener(consentIds_[2]);
        sdk->ConsentDialogDismissed.RemoveListener(consentIds_[3]);
    }
    // Has to come before Restore, since this flag is one of the covers that keep the game paused.
    consentDialogueRequested = false;
    // Install attribution measures only with the player's answer.
    if (AdMediation* sdk = AdMediation::Current()) AttributionHelpers::InitializeWithConsent(sdk->HasUserConsent());
    Restore();
}

// ---- notification handlers ------------------------------------------------------------------

// The game runs again at its normal speed, unless another advert or the
// consent dialog still covers it (an unshown ad can expire or fail to load
// while a video plays).
bool DudadurAds::CoversTheGame() { return interstitialUp_ || rewardedUp_ || consentDialogueRequested; }

void DudadurAds::Restore() {
    if (CoversTheGame()) return;
    Time::SetTimeScale(VuvavevAzi::timeScale);
}

void DudadurAds::AdTracking(const std::string& adType, const std::string& action) {
    // To game analytics as an ad event (no value), and into the facade's journal.
    AnalyticsSdkHelpers::AdTracking(adType, action);
    // A closed rewarded video, for example, is recorded as "ads:rewarded:closed".
    VuvavevAzi::RecordAdTracking("ads:" + adType + ":" + action);
}

// The consent dialog, where the rules ask for it, comes before the first ads.
void DudadurAds::OnSdkInitializedEvent() {
    VuvavevAzi::OnDudadurAdsInitialized();
    GDPR();
    LoadAds();
    // Five seconds, against the two that LoadAds waits, so the first full-screen requests go out
    // before the banner is created.
    Showbanner(5);
}

void DudadurAds::OnAdClickedEvent(const std::string&) { AdTracking("banner", "clicked"); }
void DudadurAds::OnAdExpandedEvent(const std::string&) { AdTracking("banner", "show"); }

void DudadurAds::OnInterstitialLoadedEvent(const std::string&) {
    Hide(loadAdScreen);
    interstitialLoaded = true;
}

void DudadurAds::OnInterstitialFailedEvent(const std::string&, const std::string&) {
    // Unlike a close, a failed load starts no new request, so a failing service is not asked in a
    // loop. The next request comes from ShowInterstitial at a due check or from LoadAds after
    // another ad. The timer and game count stay as they were.
    interstitialUp_ = false;
    Restore();
    Hide(interstitial);
    Hide(loadAdScreen);
    interstitialLoaded = false;
}

// The interstitial is up and counts as watched from now: the timer restarts
// and the game count is zeroed. The game stays paused until it is dismissed.
void DudadurAds::OnInterstitialShownEvent(const std::string&) {
    AdTracking("interstitial", "show");
    Hide(loadAdScreen);
    lastInterstitialTime = Time::realtimeSinceStartup();
    gamesPlayedSinceLastInterstitial = 0;
}

void DudadurAds::OnInterstitialClickedEvent(const std::string&) { AdTracking("interstitial", "clicked"); }

void DudadurAds::OnInterstitialDismissedEvent(const std::string&) {
    AdTracking("interstitial", "dismissed");
    InterstitialClosed(true);
}

void DudadurAds::OnInterstitialExpiredEvent(const std::string&) { InterstitialClosed(false); }

void DudadurAds::OnRewardedVideoLoadedEvent(const std::string&) {
    // Set before the facade is told, so that a listener which asks for the video at once finds it
    // ready.
    rewardedLoaded = true;
    VuvavevAzi::RewardedLoadedCallback();
}

void DudadurAds::OnRewardedVideoFailedEvent(const std::string&, const std::string&) {
    // Starts no new request either; the next one comes with the next call of LoadAds, since
    // ShowRewarded itself never asks for a video.
    rewardedUp_ = false;
    Restore();
    Hide(rewarded);
    Hide(loadAdScreen);
    rewardedLoaded = false;
}

void DudadurAds::OnRewardedVideoFailedToPlayEvent(const std::string&, const std::string&) {
    DebugLine("rewarded failedtoplay");
    DropPendingReward();  // a video that never played pays nothing, now or later
    RewardedClosed(false);
}

// The video is playing: the loading screen goes, the game stays paused.
void DudadurAds::OnRewardedVideoShownEvent(const std::string&) {
    AdTracking("rewarded", "shown");
    Hide(loadAdScreen);
}

void DudadurAds::OnRewardedVideoClickedEvent(const std::string&) { AdTracking("rewarded", "clicked"); }
void DudadurAds::OnRewardedVideoLeavingApplicationEvent(const std::string&) { AdTracking("rewarded", "leave"); }

void DudadurAds::OnRewardedVideoClosedEvent(const std::string&, bool watchedToEnd) {
    DebugLine("rewarded closed");
    AdTracking("rewarded", "closed");
    // Only the pause, the flags and the timers are settled here; the reward is paid by the
    // separate handler that ShowRewarded adds to the same event.
    RewardedClosed(watchedToEnd);
}

void DudadurAds::OnRewardedVideoExpiredEvent(const std::string&) {
    DebugLine("rewarded expired");
    // Treated as unwatched: the interstitial timer and game count are kept, and a replacement is
    // requested.
    RewardedClosed(false);
}

// ---- runs --------------------------------------------------------------------------------------

void DudadurAds::ResetForNewRun() {
    // Clears only this class's own state and does not touch the time scale. With the settings gone
    // and `adsEnabled` false, checks report "ads_off" and rewarded requests pay at once until
    // Initialize runs again.
    dudadurSettings.reset();
    interstitial.Reset();
    banner.Reset();
    rewarded.Reset();
    loadAdScreen.Reset();
    interstitialEnabled = rewardedEnabled = bannerEnabled = false;
    delayFirstInterstitial = delayBetweenInterstitial = delayBetweenRewardedAndInterstitial = 0;
    maxGamesBetweenInterstitial = 0;
    bannerAdUnit.clear();
    interstitialAdUnit.clear();
    rewardedVideoAdUnit.clear();
    firstInterstitialDisplayed = false;
    gamesPlayedSinceLastInterstitial = 0;
    lastInterstitialTime = 0;
    firstGame = false;
    adsEnabled = false;
    interstitialLoaded = false;
    rewardedLoaded = false;
    consentDialogueRequested = false;
    subscribed_.Reset();
    rewardOneShot_ = 0;
    // With these and the consent flag false, any pause task still running ends at its next test.
    interstitialUp_ = rewardedUp_ = false;
}

}  // namespace rf
