// The game-analytics service, behind an interface a phone backend can replace:
// per-platform game and secret keys, information logging, start-up, and
// progression and design events. Our own implementation records each event
// through the AnalyticsOutbox (sdk "analytics"), signs its batches with the
// keys of the platform in use, and keeps one scene object of its own,
// "GameAnalytics", which hands the outbox a send when the app loses focus or
// quits. Events sent before Start() are ignored with a warning, as the
// service's own SDK does.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/object.h"

namespace rf {

enum class AnalyticsPlatform { Android, iOS };
enum class ProgressionStatus { Start, Complete, Fail };

const char* ProgressionStatusName(ProgressionStatus status);

class GameAnalyticsSdk {
public:
    virtual ~GameAnalyticsSdk() = default;

    virtual void AddOrUpdatePlatform(AnalyticsPlatform platform, std::string gameKey, std::string secretKey,
                                     std::string build) = 0;
    virtual void RemovePlatform(AnalyticsPlatform platform) = 0;
    virtual bool HasPlatform(AnalyticsPlatform platform) const = 0;
    virtual void SetInfoLog(bool inBuilds, bool inEditor) = 0;
    virtual void Start() = 0;
    virtual bool started() const = 0;
    virtual void NewProgressionEvent(ProgressionStatus status, std::string_view level,
                                     std::optional<int> score = std::nullopt) = 0;
    virtual void NewDesignEvent(std::string_view eventId, std::optional<float> value = std::nullopt) = 0;

    // The service in use (our outbox one unless a backend installed another).
    static GameAnalyticsSdk& Get();
    static void Install(std::unique_ptr<GameAnalyticsSdk> sdk);
    // A fresh service of our own (a new launch in the same process).
    static void ResetToDefault();
};

// The service's scene object: made by Start() and kept across scenes.
class GameAnalyticsObject : public SceneComponent {
public:
    void OnFocusChanged(bool hasFocus) override;
    void OnQuit() override;
};

}  // namespace rf
