// The ad policy: whether ads are on, when an interstitial may show, the
// rewarded-video flow, the banner, the consent dialog and one design event
// per ad event. It drives the ad-mediation service of platform/ads (the
// house service unless another is running) and reaches the rest of the
// publisher layer only through the facade.
//
// Interstitial rules, on the unscaled clock (seconds since launch):
//  - the first check after start-up never shows one;
//  - no interstitial before `delayFirstInterstitial` has passed since launch;
//  - afterwards one may show once `delayBetweenInterstitial` has passed since
//    the last ad, or earlier once `maxGamesBetweenInterstitial` games have
//    been finished;
//  - with no game finished since the last ad, a check only restarts the timer.
//
// A shown ad pauses the game (global time scale 0) until it is closed; the
// close sets the time scale back to `VuvavevAzi::timeScale`. A rewarded
// video pays its caller once, when it is closed after playing to its end; a
// video closed early or that fails to play pays nothing.
//
// With ads off (the settings or a stored "adsEnabled" cohort say so, or the
// policy was never initialised, as in the level tools) nothing is shown: a
// check returns at once and a rewarded request pays at once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/object.h"

namespace rf {

class AdMediation;
struct DudadurSettings;
struct DudadurVariableCohort;

enum class InterstitialAdConditionState {
    FirstInterstitialReadyToShow = 0,
    FirstInterstitialTooEarly = 1,
    InterstitialTooEarlyAndNotEnoughGamesPlayed = 2,
    EnoughGamesWerePlayed = 3,
    RewardedVideoWasPlayedRecently = 4,  // never produced
    InterstitialReadyToShow = 5,
    FirstGameNoAD = 6,  // never produced
    NotEnoughGamesWerePlayed = 7,
};
const char* ToString(InterstitialAdConditionState state);

class DudadurAds {
public:
    static inline std::shared_ptr<const DudadurSettings> dudadurSettings;
    // Handed over by the facade: placeholder panels (only ever hidden), the
    // banner placeholder (unused) and the screen that covers the game while
    // an ad is on its way.
    static inline Weak<SceneObject> interstitial, banner, rewarded, loadAdScreen;

    static inline bool interstitialEnabled = false, rewardedEnabled = false, bannerEnabled = false;
    static inline float delayFirstInterstitial = 0;               // seconds since launch
    static inline float delayBetweenInterstitial = 0;             // seconds
    static inline float delayBetweenRewardedAndInterstitial = 0;  // seconds; kept, no decision reads it
    static inline float maxGamesBetweenInterstitial = 0;          // games
    static inline std::vector<std::string> bannerAdUnit, interstitialAdUnit, rewardedVideoAdUnit;

    static inline bool firstInterstitialDisplayed = false;
    static inline int gamesPlayedSinceLastInterstitial = 0;  // -1 right after a rewarded video
    static inline double lastInterstitialTime = 0;           // seconds since launch, unscaled
    static inline bool firstGame = false;
    static inline bool adsEnabled = false;
    static inline bool interstitialLoaded = false;
    static inline bool rewardedLoaded = false;
    static inline bool consentDialogueRequested = false;

    // What one interstitial check did: `outcome` is "ads_off", "first_game"
    // or the state's name; `shown` is true when an interstitial went up.
    struct InterstitialCheck {
        std::string outcome;
        bool shown = false;
    };
    // What a rewarded request did: "reward_without_ad" (paid at once),
    // "no_ad_ready" (dropped), "already_showing" (dropped) or "ad_shown".
    using RewardedRequest = const char*;

    static void Initialize(const std::vector<DudadurVariableCohort>* cohorts,
                           std::shared_ptr<const DudadurSettings> settings);
    static bool CheckIfAdsEnabled(const std::vector<DudadurVariableCohort>* cohorts);
    static void LoadAdsVariables(const DudadurSettings& settings);
    static void EnableAds();
    static void InitializeAdSdk();
    static void SetAdSdkCallbacks();
    static void LoadAds();
    static void Showbanner(int delay);  // seconds of real time

    static void OnGameStarted() {}
    static void OnGameFinished();
    static InterstitialCheck CheckIfInterstitial();
    static InterstitialAdConditionState GetInterstitialCurrentConditionState();
    static bool ShowInterstitial();  // true when an interstitial went up
    static void InterstitialClosed(bool adWatched);
    static RewardedRequest ShowRewarded(std::function<void()> RewardedCallback);
    static void RewardedClosed(bool adWatched);
    static void GDPR();

    // Notification handlers.
    static void OnSdkInitializedEvent();
    static void OnAdClickedEvent(const std::string& unit);
    static void OnAdExpandedEvent(const std::string& unit);
    static void OnInterstitialLoadedEvent(const std::string& unit);
    static void OnInterstitialFailedEvent(const std::string& unit, const std::string& error);
    static void OnInterstitialShownEvent(const std::string& unit);
    static void OnInterstitialClickedEvent(const std::string& unit);
    static void OnInterstitialDismissedEvent(const std::string& unit);
    static void OnInterstitialExpiredEvent(const std::string& unit);
    static void OnRewardedVideoLoadedEvent(const std::string& unit);
    static void OnRewardedVideoFailedEvent(const std::string& unit, const std::string& error);
    static void OnRewardedVideoFailedToPlayEvent(const std::string& unit, const std::string& error);
    static void OnRewardedVideoShownEvent(const std::string& unit);
    static void OnRewardedVideoClickedEvent(const std::string& unit);
    static void OnRewardedVideoLeavingApplicationEvent(const std::string& unit);
    static void OnRewardedVideoClosedEvent(const std::string& unit, bool watchedToEnd);
    static void OnRewardedVideoExpiredEvent(const std::string& unit);
    static void OnConsentDialogLoaded();
    static void OnConsentDialogShown();
    static void OnConsentDialogFailed(const std::string& error);
    static void OnConsentDialogDismissed();

    // An advert or the consent dialog is up (the game is paused under it).
    static bool CoversTheGame();
    // The ad-mediation service in use (the running one, else a new house
    // service); null when no engine runs.
    static AdMediation* Sdk();
    // Back to the state of a fresh launch.
    static void ResetForNewRun();

private:
    static void Restore();
    static void AdTracking(const std::string& adType, const std::string& action);
    static void DropPendingReward();

    static inline Weak<AdMediation> subscribed_;  // the service the handlers listen to
    static inline int rewardOneShot_ = 0;         // id of the pending reward's handler, 0 for none
    static inline bool interstitialUp_ = false, rewardedUp_ = false;  // shown and not yet closed
    static inline int consentIds_[4] = {0, 0, 0, 0};  // loaded, shown, failed, dismissed
};

}  // namespace rf
