// The publisher services facade. The game talks to the publisher layer only
// through the static entry points of VuvavevAzi (level starts and ends,
// design events, rewarded videos, interstitial checks) and reads its
// `timeScale` as the normal game speed.
//
// Start-up, in order: the settings, the remote variables, the stored cohorts,
// the analytics services (DudadurAnalytics), the cohort fetch, the ad policy
// (InitializeAdPolicy, DudadurAds), the hidden overlay, persistence. Reports
// go on to DudadurAnalytics; the ad entry points go to the ad policy. The
// facade also keeps a journal of what the game sent through it, in order,
// which the sim command prints and tests read; it says what the ad policy
// answered.
//
// Settings come from the data asset "DudadurSettings"; its `Debug` flag turns
// the diagnostic log lines on. Its analytics keys are never logged or shown.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/event_list.h"
#include "platform/core/object.h"
#include "sdk/dudadur_ads.h"
#include "sdk/dudadur_variable_cohort.h"

namespace rf {

class Text;
class JsonReader;

// One remote-tunable variable of the publisher layer.
struct DudadurVariable {
    int varId = 0;  // nothing reads or sets it
    std::string varType;  // "int", "float" or "string"
    std::string varName;  // also the name of the field it tunes
    std::string varValue;
    std::string varScriptName;  // the class whose static field it tunes
    std::string varUpdatedTs;
    Weak<Text> overlayText;      // debug overlay labels; not part of the record's meaning
    Weak<Text> overlayTextOpti;

    DudadurVariable() = default;
    DudadurVariable(std::string name, std::string type, std::string value, std::string scriptName)
        : varType(std::move(type)), varName(std::move(name)), varValue(std::move(value)),
          varScriptName(std::move(scriptName)) {}
    const std::string& GetValue() const { return varValue; }
};

// Reads one variable record: its members, a type of "int", "float" or
// "string", and the overlay's label members, which carry nothing in a file.
void ReadDudadurVariable(JsonReader& r, DudadurVariable& v);

// The publisher layer's settings asset. Every field is optional in the file;
// an absent field keeps the value a new asset has.
struct DudadurSettings {
    static constexpr const char* kAssetName = "DudadurSettings";

    std::string AnalyticsIosGameKey;
    std::string AnalyticsIosSecretKey;
    std::string AnalyticsAndroidGameKey;
    std::string AnalyticsAndroidSecretKey;
    std::string SocialAppId;     // non-empty turns the social service on
    std::string DudadurApiKey;   // non-empty turns publisher tracking on
    std::string AttributionKey;  // 32 upper-case letters and digits
    std::string AppleStoreId;
    float AppRaterDelayAfterLaunchInSeconds = 60.0f;     // seconds
    float AppRaterPostponeCooldownInSeconds = 86400.0f;  // seconds
    int AppRaterMinimumNumberOfGamesPlayed = 5;
    DudadurVariable DelayFirstInterstitial{"DelayFirstInterstitial", "float", "30", ""};    // seconds
    DudadurVariable DelayBetweenInterstitial{"DelayBetweenInterstitial", "float", "30", ""};  // seconds
    DudadurVariable MaxGamesBetweenInterstitial{"MaxGamesBetweenInterstitial", "float", "5", ""};  // games
    DudadurVariable DelayBetweenRewardedAndInterstitial{"DelayBetweenRewardedAndInterstitial", "float", "6",
                                                        ""};  // seconds
    float MaxGamesBetweenApiCall = 5.0f;  // games
    bool EnableAds = true;
    std::string iosBannerAdUnit = "3f1c9e0a7b2d4c58a6e1f0b9d8c7a654";
    std::string iosInterstitialAdUnit = "8a2e6d4c1b9f4e07a3c5d2e1f0b9a876";
    std::string iosRewardedVideoAdUnit = "c4b7a1e9d3f24a6b8e0c1d2f3a4b5c69";
    std::string androidBannerAdUnit = iosBannerAdUnit;
    std::string androidInterstitialAdUnit = iosInterstitialAdUnit;
    std::string androidRewardedVideoAdUnit = iosRewardedVideoAdUnit;
    std::vector<DudadurVariable> dudadurVariables;
    bool Debug = false;  // turns the publisher layer's diagnostic log lines on
    // Where the game-analytics, attribution and social events are sent in
    // batches from their durable outbox ("": nothing is kept or sent).
    std::string AnalyticsCollectorUrl;
    // The publisher's tracking endpoint ("": no tracking posts).
    std::string AnalyticsUrl;
    // The base URL of the publisher's web service: the A/B cohorts are
    // fetched from it and it lists the cross-promotion films ("": neither;
    // the stored cohorts stay in force).
    std::string PublisherServiceUrl;

    // Reads content/DudadurSettings.json. Null on a missing or bad file, with
    // the error logged (and copied to `error`).
    static std::shared_ptr<DudadurSettings> Load(std::string* error = nullptr);
    static void Read(JsonReader& r, DudadurSettings& out);
};

// File names of the publisher layer, relative to the persistent data directory.
struct DudadurPaths {
    static constexpr const char* pathDudadurVariables = "DudadurVariables.json";
    static constexpr const char* pathDudadurVariablesCohort = "DudadurCohort.json";
    static constexpr const char* pathDudadurRealtime = "DudadurRealtime.json";  // reserved
};

class VuvavevAzi : public SceneComponent {
public:
    // One report the game sent through the facade.
    //   kind "OnGameStarted":       name = level name, score = -1 (a start has none)
    //   kind "OnGameFinished":      name = level name, score = flips, complete = won
    //   kind "DesignEvent":         name = event name, score = its value
    //   kind "ShowRewarded":        name = what happened ("reward_without_ad": ads are
    //                               off and the reward was granted at once;
    //                               "no_ad_ready" or "already_showing": nothing shown,
    //                               reward not granted; "ad_shown": a video went up;
    //                               "reward_after_ad": that video was watched to its
    //                               end and the reward was granted),
    //                               complete = the reward callback ran
    //   kind "CheckIfInterstitial": name = "ads_off", "first_game" or the policy's
    //                               state (e.g. "FirstInterstitialTooEarly");
    //                               complete = an interstitial was shown
    struct SentEvent {
        std::string kind, name;
        int score = 0;
        bool complete = false;
        friend bool operator==(const SentEvent&, const SentEvent&) = default;
    };

    // Static state.
    static inline std::shared_ptr<const DudadurSettings> dudadurSettings;
    static inline Weak<SceneObject> overlayGO;
    static inline float timeScale = 1.0f;  // the game's normal global time scale
    static inline bool dudadurAdsInitialized = false;
    static inline bool vuvavevAZIInitialized = false;
    // Ads are on: the ad policy's flag, decided at start-up (false before it).
    static inline bool& adsEnabled = DudadurAds::adsEnabled;
    // Told that a rewarded video is ready.
    static inline EventList<> RewardedLoaded;

    // Editor fields.
    Weak<SceneObject> interstitial;  // placeholder interstitial panel
    Weak<SceneObject> rewarded;      // placeholder rewarded panel
    Weak<SceneObject> banner;        // placeholder banner
    Weak<SceneObject> loadAdScreen;  // covers the game while an ad is on its way
    EventList<> Initialized;         // both the facade and the ad side are initialised

    static VuvavevAzi* Instance() { return instance_.Get(); }
    static void SetInstance(VuvavevAzi* facade) { instance_ = facade; }

    // Entry points the game calls.
    static void OnGameStarted(const std::string& levelName);
    static void OnGameFinished(bool levelComplete, const std::string& levelName, int score);
    static void DesignEvent(const std::string& eventName, int score);
    // An ad event the ad policy sent to analytics itself: journaled as a
    // design event, not sent again.
    static void RecordAdTracking(const std::string& eventName);
    static void CheckIfInterstitial();
    static void ShowRewarded(std::function<void()> RewardedCallback);

    // Called by the ad side when it is ready (at once when ads are off).
    static void OnDudadurAdsInitialized();
    void testAllInitialized();
    // Called by the ad side when a rewarded video has loaded.
    static void RewardedLoadedCallback();
    // Bound to the close controls of the placeholder panels.
    void PlaceholderInterstitialClosed();
    void PlaceholderRewardedClosed();
    // The settings entry of a remote variable: "varScriptName" and "varType",
    // both "" when no variable has that name.
    static std::map<std::string, std::string> getRvInfo(std::string_view varName);

    // The settings' Debug flag (false while no settings are loaded).
    static bool DebugOn();

    // Journal of what the game sent, oldest first.
    static const std::vector<SentEvent>& Sent() { return sent_; }
    static void ClearSent() { sent_.clear(); }
    // Back to the state of a fresh launch (tools and tests that run several
    // launches in one process).
    static void ResetForNewRun();

    void OnCreate() override;

private:
    // Start-up steps 3-8: the remote variables, the stored cohorts (kept for
    // the ad policy), the fetch, the ad policy.
    void InitializeUpdateManager(const DudadurSettings& settings);
    void CheckStoredCohorts();
    void StartCohortFetch();
    // Hands the screen objects to the ad policy and starts it; with ads off
    // it reports the ad side ready at once.
    void InitializeAdPolicy(const DudadurSettings& settings);
    // Step 9's overlay: the variables it lists and their remote values.
    void InitializeDebugOverlay(const DudadurSettings& settings);

    static void Record(std::string kind, std::string name, int score, bool complete);

    static inline Weak<VuvavevAzi> instance_;
    // The cohorts stored on the last run, as they were after the expiry check.
    static inline std::optional<std::vector<DudadurVariableCohort>> storedCohorts_;
    static inline std::vector<SentEvent> sent_;
};

}  // namespace rf
