/*
 * Brings the publisher layer up in a fixed order, then relays what the game reports to it.
 * OnCreate publishes the settings in the static `dudadurSettings`, which the later steps read, and
 * hands the stored cohorts to the ad policy and the debug overlay. `Initialized` is raised once
 * both the facade and the ad side have set their flags. The static entry points write to the
 * journal and call analytics or the ad policy, with no facade object needed. Because the run's
 * state is static, ResetForNewRun has to clear it explicitly.
 */
#include "sdk/vuvavev_azi.h"

#include "platform/assets/data_asset.h"
#include "platform/core/log.h"
#include "platform/ui/widgets.h"
#include "sdk/dudadur_analytics.h"
#include "sdk/dudadur_cohort.h"
#include "sdk/dudadur_debug.h"
#include "sdk/dudadur_variable_cohort.h"
#include "sdk/tunable_fields.h"

namespace rf {

void ReadDudadurVariable(JsonReader& r, DudadurVariable& v) {
    r.Optional("varId", v.varId);
    r.Optional("varType", v.varType);
    r.Optional("varName", v.varName);
    r.Optional("varValue", v.varValue);
    r.Optional("varScriptName", v.varScriptName);
    r.Optional("varUpdatedTs", v.varUpdatedTs);
    // An empty type passes, so a record may leave it out; "bool", for example, is refused.
    if (!v.varType.empty() && v.varType != "int" && v.varType != "float" && v.varType != "string")
        r.Fail("varType", "\"" + v.varType + "\" is not one of \"int\", \"float\", \"string\"");
    r.Object("overlayText", [](JsonReader&) {}, false);
    r.Object("overlayTextOpti", [](JsonReader&) {}, false);
    r.Finish();
}

namespace {

void DebugLine(const std::string& text) {
    if (VuvavevAzi::DebugOn()) Log::Info(text);
}

}  // namespace

// ---- settings ----------------------------------------------------------------

void DudadurSettings::Read(JsonReader& r, DudadurSettings& out) {
    r.Optional("AnalyticsIosGameKey", out.AnalyticsIosGameKey);
    r.Optional("AnalyticsIosSecretKey", out.AnalyticsIosSecretKey);
    r.Optional("AnalyticsAndroidGameKey", out.AnalyticsAndroidGameKey);
    r.Optional("AnalyticsAndroidSecretKey", out.AnalyticsAndroidSecretKey);
    r.Optional("SocialAppId", out.SocialAppId);
    r.Optional("DudadurApiKey", out.DudadurApiKey);
    r.Optional("AttributionKey", out.AttributionKey);
    r.Optional("AppleStoreId", out.AppleStoreId);
    r.Optional("AppRaterDelayAfterLaunchInSeconds", out.AppRaterDelayAfterLaunchInSeconds);
    r.Optional("AppRaterPostponeCooldownInSeconds", out.AppRaterPostponeCooldownInSeconds);
    r.Optional("AppRaterMinimumNumberOfGamesPlayed", out.AppRaterMinimumNumberOfGamesPlayed);
    // Each of these four members is read over its built-in default. A file that gives only a
    // varValue of "45" here keeps the name "DelayFirstInterstitial" and the type "float".
    r.Object("DelayFirstInterstitial", [&](JsonReader& v) { ReadDudadurVariable(v, out.DelayFirstInterstitial); }, false);
    r.Object("DelayBetweenInterstitial", [&](JsonReader& v) { ReadDudadurVariable(v, out.DelayBetweenInterstitial); },
             false);
    r.Object("MaxGamesBetweenInterstitial",
             [&](JsonReader& v) { ReadDudadurVariable(v, out.MaxGamesBetweenInterstitial); }, false);
    r.Object("DelayBetweenRewardedAndInterstitial",
             [&](JsonReader& v) { ReadDudadurVariable(v, out.DelayBetweenRewardedAndInterstitial); }, false);
    r.Optional("MaxGamesBetweenApiCall", out.MaxGamesBetweenApiCall);
    r.Optional("EnableAds", out.EnableAds);
    r.Optional("iosBannerAdUnit", out.iosBannerAdUnit);
    r.Optional("iosInterstitialAdUnit", out.iosInterstitialAdUnit);
    r.Optional("iosRewardedVideoAdUnit", out.iosRewardedVideoAdUnit);
    r.Optional("androidBannerAdUnit", out.androidBannerAdUnit);
    r.Optional("androidInterstitialAdUnit", out.androidInterstitialAdUnit);
    r.Optional("androidRewardedVideoAdUnit", out.androidRewardedVideoAdUnit);
    r.Objects(
        "dudadurVariables",
        [&](JsonReader& v, size_t) {
            // Unlike the four members above, a list entry starts blank, so a name or type the file
            // omits stays empty. Entries are appended in file order, which decides which of two
            // equal names getRvInfo finds.
            DudadurVariable variable;
            ReadDudadurVariable(v, variable);
            out.dudadurVariables.push_back(std::move(variable));
        },
        false);
    r.Optional("Debug", out.Debug);
    r.Optional("AnalyticsCollectorUrl", out.AnalyticsCollectorUrl);
    r.Optional("AnalyticsUrl", out.AnalyticsUrl);
    r.Optional("PublisherServiceUrl", out.PublisherServiceUrl);
    r.Finish();
}

std::shared_ptr<DudadurSettings> DudadurSettings::Load(std::string* error) {
    auto settings = std::make_shared<DudadurSettings>();
    // The read fills a fresh object that is dropped on failure, so a half-read asset never reaches
    // the caller.
    if (!LoadDataAsset(kAssetName, [&](JsonReader& r) { Read(r, *settings); }, error)) return nullptr;
    return settings;
}

// ---- start-up ----------------------------------------------------------------

void VuvavevAzi::OnCreate() {
    // 1. One facade per run: a later copy removes itself and touches nothing.
    if (VuvavevAzi* first = Instance(); first && first != this) {
        Destroy(&object());
        return;
    }
    SetInstance(this);

    // 2. Settings. The start-up cannot do without them; a missing or bad file
    // has been logged, and the facade carries on with the values of a new asset.
    std::shared_ptr<DudadurSettings> settings = DudadurSettings::Load();
    if (!settings) {
        Log::Error("VuvavevAzi: no usable \"DudadurSettings\", running with the default settings");
        settings = std::make_shared<DudadurSettings>();
    }
    // This must come before the steps below: they use the static pointer, not only the reference
    // they are passed, and StartCohortFetch dereferences it without a check.
    dudadurSettings = settings;

    // 3-6. Remote variables, stored cohorts, the analytics services, the
    // cohort fetch.
    InitializeUpdateManager(*settings);
    // The result is kept in `storedCohorts_`, so this has to run before the ad policy and the
    // overlay are initialised, as both read it.
    CheckStoredCohorts();
    DudadurAnalytics::Initialize();
    StartCohortFetch();

    // 7-8. The ad side.
    InitializeAdPolicy(*settings);

    // 9. The debug overlay starts hidden.
    std::vector<Canvas*> canvases = object().GetComponentsInChildren<Canvas>(true);
    if (!canvases.empty()) {
        overlayGO = &canvases.front()->object();
        canvases.front()->object().SetActive(false);
    }
    InitializeDebugOverlay(*settings);

    // 10-11.
    object().MakePersistent();
    // With ads off the ad side has already reported from inside InitializeAdPolicy, but this flag
    // was still false then, so nothing was raised. The call below catches that case; with ads on,
    // the ad side's later report raises the event instead.
    vuvavevAZIInitialized = true;
    testAllInitialized();
}

void VuvavevAzi::InitializeUpdateManager(const DudadurSettings&) { DudadurUpdateManager::Initialize(dudadurSettings); }

void VuvavevAzi::CheckStoredCohorts() { storedCohorts_ = DudadurCohort::Initialize(); }

void VuvavevAzi::StartCohortFetch() {
    const std::string& base = dudadurSettings->PublisherServiceUrl;
    // An empty base must give an empty URL rather than a bare "/v1/abtests", since empty is what
    // stands for no service. The URL is set before GetAbTest is called.
    DudadurCohort::CohortUrl = base.empty() ? std::string() : base + "/v1/abtests";
    DudadurCohort::GetAbTest();
}

void VuvavevAzi::InitializeDebugOverlay(const DudadurSettings& settings) {
    DudadurDebug* debug = object().GetComponentInChildren<DudadurDebug>(true);
    // Without an overlay component no listener is installed either, and a fetched cohort is
    // applied without a display refresh.
    if (!debug) return;
    debug->Initialize(DudadurDebug::AdVariablesOf(settings), DudadurDebug::RealtimeVariablesOf(settings));
    const auto* stored = storedCohorts_ ? &*storedCohorts_ : nullptr;
    // No answer to the fetch has been shown yet, so the stored cohorts stand in for the current
    // ones as well. Both pointers are null when nothing is stored.
    DudadurDebug::RefreshRemoteValues(stored, stored);
    // A fetch's answer shows as soon as it is applied.
    DudadurCohort::onApplied = [] {
        // The callback captures nothing and reads the static state when it runs, so it does not
        // depend on this facade object or on the local pointers above.
        const auto& now = DudadurCohort::currentDudadurVariableCohort;
        DudadurDebug::RefreshRemoteValues(now ? &*now : nullptr, storedCohorts_ ? &*storedCohorts_ : nullptr);
    };
}

// Reads `storedCohorts_` and `dudadurSettings`, so both must be in place. The screen objects are
// handed over before Initialize, which can report back before it returns.
void VuvavevAzi::InitializeAdPolicy(const DudadurSettings&) {
    // The screen objects the ad policy shows and hides.
    DudadurAds::interstitial = interstitial;
    DudadurAds::rewarded = rewarded;
    DudadurAds::loadAdScreen = loadAdScreen;
    DudadurAds::banner = banner;
    // The ad policy, with the cohorts stored on the last run: ads are on
    // unless they or the settings say otherwise. With ads off it is ready at
    // once; with ads on it reports through OnDudadurAdsInitialized.
    DudadurAds::Initialize(storedCohorts_ ? &*storedCohorts_ : nullptr, dudadurSettings);
}

void VuvavevAzi::OnDudadurAdsInitialized() {
    // The flag is set even when no facade exists, so a facade that finishes its start-up later
    // still sees that the ad side is ready.
    dudadurAdsInitialized = true;
    if (VuvavevAzi* facade = Instance()) facade->testAllInitialized();
}

void VuvavevAzi::testAllInitialized() {
    // Called from both sides, so whichever finishes last raises the event.
    if (dudadurAdsInitialized && vuvavevAZIInitialized) Initialized.Invoke();
}

void VuvavevAzi::RewardedLoadedCallback() { RewardedLoaded.Invoke(); }

void VuvavevAzi::PlaceholderInterstitialClosed() { DudadurAds::InterstitialClosed(true); }

void VuvavevAzi::PlaceholderRewardedClosed() { DudadurAds::RewardedClosed(true); }

std::map<std::string, std::string> VuvavevAzi::getRvInfo(std::string_view varName) {
    // Both keys are present from the start, so a caller can look them up even when no settings are
    // loaded or the name is unknown.
    std::map<std::string, std::string> info{{"varScriptName", ""}, {"varType", ""}};
    if (!dudadurSettings) return info;
    // Only the `dudadurVariables` list is searched. "DelayFirstInterstitial", a member of its own,
    // gives empty texts unless the list names it too. The first match wins.
    for (const DudadurVariable& v : dudadurSettings->dudadurVariables) {
        if (v.varName == varName) {
            info["varScriptName"] = v.varScriptName;
            info["varType"] = v.varType;
            break;
        }
    }
    return info;
}

// The null check lets diagnostic lines be requested before the settings are loaded.
bool VuvavevAzi::DebugOn() { return dudadurSettings && dudadurSettings->Debug; }

void VuvavevAzi::ResetForNewRun() {
    // The old facade is forgotten, not destroyed. With the pointer empty, the next OnCreate takes
    // the place of the first facade instead of removing itself as a copy.
    instance_.Reset();
    dudadurSettings.reset();
    overlayGO.Reset();
    timeScale = 1.0f;
    dudadurAdsInitialized = false;
    vuvavevAZIInitialized = false;
    DudadurAds::ResetForNewRun();
    RewardedLoaded.RemoveAllListeners();
    sent_.clear();
    DudadurAnalytics::ResetForNewRun();
    storedCohorts_.reset();
    DudadurCohort::ResetForNewRun();
    DudadurUpdateManager::ResetForNewRun();
    DudadurDebug::ResetForNewRun();
    // Returns tuned game values to their defaults, so one launch's cohorts do not carry over into
    // the next.
    TunableFields::ResetValues();
}

// ---- what the game sends ----------------------------------------------------------

void VuvavevAzi::Record(std::string kind, std::string name, int score, bool complete) {
    sent_.push_back({std::move(kind), std::move(name), score, complete});
}

void VuvavevAzi::OnGameStarted(const std::string& levelName) {
    // The journal entry is written before the report is passed on, so anything journaled during
    // that call comes after it.
    Record("OnGameStarted", levelName, -1, false);
    DudadurAnalytics::OnGameStarted(levelName);
}

void VuvavevAzi::OnGameFinished(bool levelComplete, const std::string& levelName, int score) {
    Record("OnGameFinished", levelName, score, levelComplete);
    DudadurAnalytics::OnGameFinished(levelComplete, levelName, score);
    DudadurAds::OnGameFinished();  // counts the game, won or lost
}

void VuvavevAzi::DesignEvent(const std::string& eventName, int score) {
    Record("DesignEvent", eventName, score, false);
    DudadurAnalytics::TrackDesignEvent(eventName, score);
}

void VuvavevAzi::RecordAdTracking(const std::string& eventName) { Record("DesignEvent", eventName, 0, false); }

void VuvavevAzi::CheckIfInterstitial() {
    // The policy is asked first because its answer is what gets journaled.
    const DudadurAds::InterstitialCheck check = DudadurAds::CheckIfInterstitial();
    Record("CheckIfInterstitial", check.outcome, 0, check.shown);
}

void VuvavevAzi::ShowRewarded(std::function<void()> RewardedCallback) {
    // A reward paid inside the request (ads off) is journaled before it runs,
    // one paid after a watched video when it comes.
    auto answered = std::make_shared<bool>(false);
    // `answered` tells the two payment times apart. With ads off the callback runs inside this
    // call, while it is still false, and journals "reward_without_ad". After a video it runs
    // later, finds true and journals "reward_after_ad". It is shared because the callback can
    // outlive this function.
    const std::string outcome =
        DudadurAds::ShowRewarded([callback = std::move(RewardedCallback), answered] {
            // An empty callback is still journaled, with `complete` false.
            Record("ShowRewarded", *answered ? "reward_after_ad" : "reward_without_ad", 0, static_cast<bool>(callback));
            if (callback) callback();
        });
    *answered = true;
    // The callback has already journaled this outcome, so going on would record it twice. A video
    // watched to its end leaves two entries: "ad_shown" from below, then "reward_after_ad".
    if (outcome == "reward_without_ad") return;
    Record("ShowRewarded", outcome, 0, false);
    if (outcome != "ad_shown") DebugLine("rewarded video not ready, request dropped");
}

}  // namespace rf
