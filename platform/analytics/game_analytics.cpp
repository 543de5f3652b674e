/*
 * Guards game events behind a one-time start and writes them as outbox rows. Platforms are
 * registered first; Start picks one, hands its keys to the outbox for signing, keeps its build
 * string and makes a persistent scene object when an engine exists. From then on each progression
 * or design event carries that build. The scene object's focus and quit hooks end the outbox's
 * retry wait.
 */
#include "platform/analytics/game_analytics.h"

#include <map>

#include "platform/analytics/analytics_outbox.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace rf {

// These names go out as the "status" field of progression events. The return after the switch
// serves a value outside the enumerators.
const char* ProgressionStatusName(ProgressionStatus status) {
    switch (status) {
        case ProgressionStatus::Start: return "Start";
        case ProgressionStatus::Complete: return "Complete";
        case ProgressionStatus::Fail: return "Fail";
    }
    return "Start";
}

namespace {

class OutboxGameAnalytics : public GameAnalyticsSdk {
public:
    // The service's object goes with the service.
    ~OutboxGameAnalytics() override {
        // The service lives in a static slot, so this can also run at process exit, when the
        // engine may be gone.
        if (Engine::Exists())
            if (SceneObject* o = object_.Get()) Destroy(o);
    }

    struct Keys {
        std::string gameKey, secretKey, build;
    };

    void AddOrUpdatePlatform(AnalyticsPlatform platform, std::string gameKey, std::string secretKey,
                             std::string build) override {
        // Replaces the whole entry. Start copies what it needs, so a later change does not reach
        // the signing keys or the build.
        platforms_[platform] = {std::move(gameKey), std::move(secretKey), std::move(build)};
    }
    void RemovePlatform(AnalyticsPlatform platform) override { platforms_.erase(platform); }
    bool HasPlatform(AnalyticsPlatform platform) const override { return platforms_.count(platform) > 0; }
    void SetInfoLog(bool inBuilds, bool inEditor) override { infoLog_ = inBuilds || inEditor; }

    void Start() override {
        if (started_) return;
        // The platform in use: Android when it is configured, else iOS.
        const Keys* keys = nullptr;
        for (AnalyticsPlatform p : {AnalyticsPlatform::Android, AnalyticsPlatform::iOS}) {
            auto it = platforms_.find(p);
            // An entry with an empty game key is passed over: with Android lacking one and iOS
            // having one, iOS is used.
            if (it != platforms_.end() && !it->second.gameKey.empty()) {
                keys = &it->second;
                break;
            }
        }
        if (!keys) {
            Log::Warning("Game analytics not started: no platform has a game key");
            // started_ stays false, so Start can be called again once a key is added.
            return;
        }
        AnalyticsOutbox::SetSigningKeys(keys->gameKey, keys->secretKey);
        build_ = keys->build;
        started_ = true;
        if (Engine::Exists()) {
            Engine::Current().BeginBuild();
            SceneObject* o = CreateObject("GameAnalytics");
            o->AddComponent<GameAnalyticsObject>();
            object_ = o;
            o->MakePersistent();
            Engine::Current().EndBuild();
        }
        if (infoLog_) Log::Info("Game analytics started");
    }
    bool started() const override { return started_; }

    void NewProgressionEvent(ProgressionStatus status, std::string_view level, std::optional<int> score) override {
        if (!Ready("progression")) return;
        nlohmann::json data = {{"status", ProgressionStatusName(status)}, {"level", level}, {"build", build_}};
        // Tests presence, not value: a score of 0 is sent, a missing one leaves the field out.
        if (score) data["score"] = *score;
        AnalyticsOutbox::Record("analytics", "progression", std::move(data));
        if (infoLog_) Log::Info(std::string("Game analytics: progression ") + ProgressionStatusName(status) + " " +
                                std::string(level));
    }

    void NewDesignEvent(std::string_view eventId, std::optional<float> value) override {
        if (!Ready("design")) return;
        nlohmann::json data = {{"event_id", eventId}, {"build", build_}};
        if (value) data["value"] = *value;
        AnalyticsOutbox::Record("analytics", "design", std::move(data));
        if (infoLog_) Log::Info("Game analytics: design " + std::string(eventId));
    }

private:
    bool Ready(const char* kind) {
        if (started_) return true;
        // One flag serves both kinds: after a warned progression event, an early design event is
        // dropped silently.
        if (!warnedNotStarted_)
            Log::Warning(std::string("Game analytics: a ") + kind + " event before the service started is ignored");
        warnedNotStarted_ = true;
        return false;
    }

    std::map<AnalyticsPlatform, Keys> platforms_;
    Weak<SceneObject> object_;
    std::string build_;
    bool infoLog_ = true;
    bool started_ = false;
    bool warnedNotStarted_ = false;
};

std::unique_ptr<GameAnalyticsSdk>& Slot() {
    static std::unique_ptr<GameAnalyticsSdk> sdk = std::make_unique<OutboxGameAnalytics>();
    return sdk;
}

}  // namespace

GameAnalyticsSdk& GameAnalyticsSdk::Get() { return *Slot(); }

void GameAnalyticsSdk::Install(std::unique_ptr<GameAnalyticsSdk> sdk) { Slot() = std::move(sdk); }

// The new service has no platforms, so they must be added again before Start.
void GameAnalyticsSdk::ResetToDefault() { Slot() = std::make_unique<OutboxGameAnalytics>(); }

void GameAnalyticsObject::OnFocusChanged(bool hasFocus) {
    if (!hasFocus) AnalyticsOutbox::SendNow();
}

void GameAnalyticsObject::OnQuit() { AnalyticsOutbox::SendNow(); }

}  // namespace rf
