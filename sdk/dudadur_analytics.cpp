/*
 * Reads the publisher's settings at start, switches on the outside services, and then sends game
 * events down two separate channels: the game-analytics SDK and a JSON post to AnalyticsUrl. The
 * use... flags are the shared state: Initialize sets them and the progression and design trackers
 * consult them, so such events tracked before it reach neither channel. Game starts and ends both
 * funnel into TrackProgressionEvent, whose post begins with GetUserInfo and leaves through
 * DudadurTrack. The helper classes load the settings themselves instead of being handed them.
 */
#include "sdk/dudadur_analytics.h"

#include <nlohmann/json.hpp>

#include "platform/analytics/analytics_outbox.h"
#include "platform/analytics/attribution.h"
#include "platform/analytics/game_analytics.h"
#include "platform/analytics/install_identity.h"
#include "platform/analytics/social.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/http/http_client.h"
#include "sdk/vuvavev_azi.h"

namespace rf {
namespace {

// The settings by name, or those of a new asset when the file is unusable
// (the load has logged why).
std::shared_ptr<DudadurSettings> Settings() {
    if (std::shared_ptr<DudadurSettings> s = DudadurSettings::Load()) return s;
    return std::make_shared<DudadurSettings>();
}

void DebugLine(const std::string& text) {
    if (VuvavevAzi::DebugOn()) Log::Info(text);
}

}  // namespace

// ---- DudadurAnalytics -------------------------------------------------------

void DudadurAnalytics::Initialize() {
    std::shared_ptr<DudadurSettings> settings = Settings();
    // Where the analytics services' outbox sends (none: nothing is kept or sent).
    AnalyticsOutbox::Configure(settings->AnalyticsCollectorUrl);
    AnalyticsUrl = settings->AnalyticsUrl;
    // One platform's game key is enough to start the SDK; the secret keys are not looked at here.
    if (!settings->AnalyticsIosGameKey.empty() || !settings->AnalyticsAndroidGameKey.empty()) {
        AnalyticsSdkHelpers::Initialize();
        useAnalyticsSdk = true;
    }
    // Unlike the services around it, attribution connects without a check of its key.
    AttributionHelpers::Connect();
    useAttribution = true;
    if (!settings->SocialAppId.empty()) {
        SocialHelpers::Initialize();
        useSocial = true;
    }
    // The key's presence is the switch; DudadurTrack does not put its text in the post.
    if (!settings->DudadurApiKey.empty()) useDudadurAnalytics = true;
    MaxGamesBetweenApiCall = settings->MaxGamesBetweenApiCall;
}

// Call it once per launch, before the first OnGameStarted: a later call puts the session's game
// count back to 0. The launch counter is created at 1 the first time and incremented from then on.
void DudadurAnalytics::RegisterAppLaunch() {
    if (!DudadurUser::HasStoredValue("VuvavevAzi_AppLaunch")) DudadurUser::CreateStoredValue("VuvavevAzi_AppLaunch", "int", "1");
    else DudadurUser::IncrementStoredValue("VuvavevAzi_AppLaunch");
    DudadurUser::UpdateStoredValue("DudaduRdk_GameCountCurrentSession", "int", "0");
}

void DudadurAnalytics::OnGameStarted(const std::string& levelName) {
    DudadurUser::IncrementStoredValue("DudaduRdk_GameCount");
    DudadurUser::IncrementStoredValue("DudaduRdk_GameCountCurrentSession");
    TrackProgressionEvent("start", levelName, -1);
}

void DudadurAnalytics::OnGameFinished(bool levelComplete, const std::string& levelName, int score) {
    TrackProgressionEvent(levelComplete ? "complete" : "fail", levelName, score);
}

// The two channels are independent, and either may be off. With "complete", "level_3" and 250, the
// SDK gets a Complete event with 250, and the post carries "complete": "level_3" and "score":
// "250" beside the user info. The progression word itself is the post's key, so a word other than
// the three known ones skips the SDK but is still posted.
void DudadurAnalytics::TrackProgressionEvent(std::string_view progression, const std::string& levelName, int score) {
    if (useAnalyticsSdk) {
        GameAnalyticsSdk& sdk = GameAnalyticsSdk::Get();
        if (progression == "start") {
            sdk.NewProgressionEvent(ProgressionStatus::Start, levelName);
            DebugLine("NewProgressionEvent_Start_" + levelName);
        } else if (progression == "complete") {
            sdk.NewProgressionEvent(ProgressionStatus::Complete, levelName, score);
            DebugLine("NewProgressionEvent_Complete_" + levelName + "_" + std::to_string(score));
        } else if (progression == "fail") {
            sdk.NewProgressionEvent(ProgressionStatus::Fail, levelName, score);
            DebugLine("NewProgressionEvent_Fail_" + levelName + "_" + std::to_string(score));
        }
    }
    if (useDudadurAnalytics) {
        StringMap map = GetUserInfo();
        map.Set(std::string(progression), levelName);
        if (score != -1) map.Set("score", std::to_string(score));
        DudadurTrack(map);
    }
}

// Here -1 is an ordinary number: it goes out as -1.0 to the SDK and as "-1" in the post. The SDK
// takes a float, so integers beyond 16777216 may be rounded there, while the post keeps all
// digits.
void DudadurAnalytics::TrackDesignEvent(const std::string& eventName, int score) {
    if (useAnalyticsSdk) {
        GameAnalyticsSdk::Get().NewDesignEvent(eventName, static_cast<float>(score));
        DebugLine("NewDesignEvent_" + eventName + "_" + std::to_string(score));
    }
    if (useDudadurAnalytics) {
        StringMap map = GetUserInfo();
        map.Set(eventName, std::to_string(score));
        DudadurTrack(map);
    }
}

void DudadurAnalytics::TrackBusinessEvent(std::string_view /*progression*/, const std::string& levelName) {
    StringMap map = GetUserInfo();
    map.Set("progression", levelName);
    DudadurTrack(map);
}

void DudadurAnalytics::DudadurTrack(const StringMap& parameters) {
    // No URL, no post: nothing touches the network.
    if (AnalyticsUrl.empty()) return;
    // The ordered object keeps the keys in the order of the map's entries, and each value is
    // written as a JSON string, numbers included. Names must be valid UTF-8, because dump() throws
    // on anything else.
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    for (const auto& [key, value] : parameters.entries()) body[key] = value;
    HttpClient::Shared().Post(AnalyticsUrl, body.dump(), "application/json", [](const HttpResponse& r) {
        if (r.ok()) ParseResponse(r.body);
        else DebugLine("tracking post dropped: " + r.errorText);
    });
}

void DudadurAnalytics::ParseResponse(const std::string& /*response*/) {}

StringMap DudadurAnalytics::GetUserInfo() {
    StringMap map;
    map.Add("session_id", InstallIdentity::UserId());
    map.Add("bundle_id", InstallIdentity::BundleId());
    return map;
}

// These members are static and outlive a run, so flags left on would let the next run track events
// before its own Initialize. Values kept through DudadurUser, such as the launch counter, are not
// cleared here.
void DudadurAnalytics::ResetForNewRun() {
    useAnalyticsSdk = useAttribution = useSocial = useDudadurAnalytics = false;
    MaxGamesBetweenApiCall = 0;
    AnalyticsUrl.clear();
    AnalyticsOutbox::Reset();
    HttpClient::ResetShared();
    GameAnalyticsSdk::ResetToDefault();
    AttributionSdk::ResetToDefault();
    SocialSdk::ResetToDefault();
}

// ---- AnalyticsSdkHelpers ------------------------------------------------------

void AnalyticsSdkHelpers::Initialize() {
    std::shared_ptr<DudadurSettings> s = Settings();
    const bool androidMissing = (s->AnalyticsAndroidGameKey.empty() || s->AnalyticsAndroidSecretKey.empty()) &&
                                (s->AnalyticsIosGameKey.empty() || s->AnalyticsIosSecretKey.empty());
    // Engine::Exists() is asked first, so Current() is not reached in a process without an engine.
    // Returning here leaves the platforms unregistered and the SDK not started by this call.
    if (Engine::Exists() && Engine::Current().FindObjectOfType<GameAnalyticsObject>()) {
        Log::Error("The scene holds a GameAnalytics object that was added by hand; remove it: the game analytics "
                   "makes its own when it starts");
        return;
    }
    AddOrUpdatePlatform(kIos, s->AnalyticsIosGameKey, s->AnalyticsIosSecretKey);
    if (androidMissing) RemovePlatform(kAndroid);
    else AddOrUpdatePlatform(kAndroid, s->AnalyticsAndroidGameKey, s->AnalyticsAndroidSecretKey);
    GameAnalyticsSdk::Get().SetInfoLog(false, false);
    GameAnalyticsSdk::Get().Start();
}

// Any number other than kAndroid is taken as iOS; RemovePlatform maps it the same way.
void AnalyticsSdkHelpers::AddOrUpdatePlatform(int platform, const std::string& gameKey, const std::string& secretKey) {
    GameAnalyticsSdk::Get().AddOrUpdatePlatform(platform == kAndroid ? AnalyticsPlatform::Android : AnalyticsPlatform::iOS,
                                                gameKey, secretKey, RF_VERSION);
}

void AnalyticsSdkHelpers::RemovePlatform(int platform) {
    GameAnalyticsSdk::Get().RemovePlatform(platform == kAndroid ? AnalyticsPlatform::Android : AnalyticsPlatform::iOS);
}

void AnalyticsSdkHelpers::AdTracking(std::string_view adType, std::string_view action) {
    GameAnalyticsSdk::Get().NewDesignEvent("ads:" + std::string(adType) + ":" + std::string(action));
}

// ---- AttributionHelpers -------------------------------------------------------

void AttributionHelpers::Connect() { AttributionSdk::Get().Connect(Settings()->AttributionKey); }

void AttributionHelpers::InitializeWithConsent(bool consentValue) {
    Connect();
    SetConsent(consentValue);
}

void AttributionHelpers::SetConsent(bool consent) { AttributionSdk::Get().SetConsent(consent); }

void AttributionHelpers::TrackCustomEvent(std::string_view eventName) { AttributionSdk::Get().TrackEvent(eventName); }

void AttributionHelpers::OnApplicationPause(bool pauseStatus) {
    if (!pauseStatus) Connect();
}

// ---- SocialHelpers ------------------------------------------------------------

void SocialHelpers::Initialize() {
    // ActivateApp is reached by either path: at once when the SDK is already up, otherwise from
    // InitCallback after Init has finished.
    SocialSdk& social = SocialSdk::Get();
    if (social.IsInitialized()) {
        social.ActivateApp();
        return;
    }
    social.Init(Settings()->SocialAppId, &InitCallback, &OnHideGame);
}

// The callback receives no result, so success is read back from IsInitialized.
void SocialHelpers::InitCallback() {
    SocialSdk& social = SocialSdk::Get();
    if (social.IsInitialized()) social.ActivateApp();
    else Log::Error("Failed to Initialize the social SDK");
}

// The argument is true when the game is visible again. Hiding freezes game time at 0, and showing
// restores VuvavevAzi::timeScale instead of a fixed 1, so a game running at another speed keeps
// it.
void SocialHelpers::OnHideGame(bool isGameShown) { Time::SetTimeScale(isGameShown ? VuvavevAzi::timeScale : 0.0f); }

}  // namespace rf
