// The publisher layer's analytics: game starts, game ends and design events
// become progression and design events of the game-analytics service, and
// tracking posts to the publisher's endpoint `AnalyticsUrl` (when tracking is
// on and the URL is set). The helpers configure the outside services: the
// game analytics (and the ad events of the ad policy), install attribution,
// and the social service.
#pragma once

#include <string>
#include <string_view>

#include "sdk/dudadur_user.h"

namespace rf {

class DudadurAnalytics {
public:
    static inline bool useAnalyticsSdk = false;
    static inline bool useAttribution = false;
    static inline bool useSocial = false;
    static inline bool useDudadurAnalytics = false;
    static inline float MaxGamesBetweenApiCall = 0;  // copied from the settings; nothing reads it
    static inline std::string AnalyticsUrl;          // from the settings' AnalyticsUrl ("": no posts)

    static void Initialize();
    static void RegisterAppLaunch();
    static void OnGameStarted(const std::string& levelName);
    static void OnGameFinished(bool levelComplete, const std::string& levelName, int score);
    // `score` -1 means none.
    static void TrackProgressionEvent(std::string_view progression, const std::string& levelName, int score);
    static void TrackDesignEvent(const std::string& eventName, int score);
    static void TrackBusinessEvent(std::string_view progression, const std::string& levelName);
    static void DudadurTrack(const StringMap& parameters);
    static void ParseResponse(const std::string& response);
    static StringMap GetUserInfo();

    // Back to a fresh launch (tools and tests that run several in one process).
    static void ResetForNewRun();
};

class AnalyticsSdkHelpers {
public:
    static void Initialize();
    static void AddOrUpdatePlatform(int platform, const std::string& gameKey, const std::string& secretKey);
    static void RemovePlatform(int platform);
    // The design event "ads:" + adType + ":" + action, with no value.
    static void AdTracking(std::string_view adType, std::string_view action);
    static void NewDesignEvent(std::string_view) {}
    static void ProgressionEvent(std::string_view, std::string_view, int) {}

    static constexpr int kIos = 0;
    static constexpr int kAndroid = 1;
};

class AttributionHelpers {
public:
    static void Initialize() { Connect(); }
    static void Connect();
    static void InitializeWithConsent(bool consentValue);
    static void SetConsent(bool consent);
    static void TrackCustomEvent(std::string_view eventName);
    // The app resumed (false): connect again. Nothing calls it.
    static void OnApplicationPause(bool pauseStatus);
};

class SocialHelpers {
public:
    static void Initialize();
    static void InitCallback();
    static void OnHideGame(bool isGameShown);
};

}  // namespace rf
