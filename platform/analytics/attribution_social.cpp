// Our own attribution and social services over the analytics outbox.
#include <algorithm>
#include <cctype>

#include "platform/analytics/analytics_outbox.h"
#include "platform/analytics/attribution.h"
#include "platform/analytics/social.h"
#include "platform/core/log.h"

namespace rf {
namespace {

// Keeps the connection and consent flags and writes each permitted call as an outbox row. Connect
// has to succeed first: until then consent changes and events are ignored.
class OutboxAttribution : public AttributionSdk {
public:
    void Connect(std::string_view apiKey) override {
        if (apiKey.empty()) return;  // no key configured: the service is not used
        if (!IsValidKey(apiKey)) {
            // Logged once per service object, however often a bad key is tried. A connection made
            // earlier stays up.
            if (!warnedKey_) Log::Error("Attribution not connected: the API key is not 32 upper-case letters and digits");
            warnedKey_ = true;
            return;
        }
        // Read before the flag is set, so the first good Connect records session_start and later
        // ones session_resume.
        const bool resumed = connected_;
        connected_ = true;
        if (!optedOut_) AnalyticsOutbox::Record("attribution", resumed ? "session_resume" : "session_start", nlohmann::json::object());
    }
    void SetConsent(bool optIn) override {
        if (!connected_) return;
        if (optIn) {
            optedOut_ = false;
            // Recorded on every opt-in call, while repeated opt-outs give one record until the
            // next opt-in.
            AnalyticsOutbox::Record("attribution", "opt_in", nlohmann::json::object());
        } else if (!optedOut_) {
            AnalyticsOutbox::Record("attribution", "opt_out", nlohmann::json::object());
            optedOut_ = true;
        }
    }
    void TrackEvent(std::string_view eventName) override {
        if (!connected_ || optedOut_) return;
        // The double braces make a JSON object with the one field "name".
        AnalyticsOutbox::Record("attribution", "event", {{"name", eventName}});
    }
    bool connected() const override { return connected_; }
    bool optedOut() const override { return optedOut_; }

private:
    bool connected_ = false;
    bool optedOut_ = false;
    bool warnedKey_ = false;
};

// Accepts an app id made only of digits, and records nothing until Init has been given one.
class OutboxSocial : public SocialSdk {
public:
    bool IsInitialized() const override { return initialized_; }
    void Init(std::string_view appId, std::function<void()> onInitComplete,
              std::function<void(bool)> onHideGame) override {
        onHideGame_ = std::move(onHideGame);
        // The emptiness test is needed because all_of is true for an empty range. The result
        // replaces the earlier one, so a later Init with a bad id turns recording off again.
        initialized_ = !appId.empty() && std::all_of(appId.begin(), appId.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        });
        if (initialized_) AnalyticsOutbox::Record("social", "init", nlohmann::json::object());
        // Called whatever the outcome, so the caller must ask IsInitialized() to learn whether the
        // id was accepted.
        if (onInitComplete) onInitComplete();
    }
    void ActivateApp() override {
        if (initialized_) AnalyticsOutbox::Record("social", "activate_app", nlohmann::json::object());
    }

private:
    bool initialized_ = false;
    std::function<void(bool)> onHideGame_;
};

std::unique_ptr<AttributionSdk>& AttributionSlot() {
    static std::unique_ptr<AttributionSdk> sdk = std::make_unique<OutboxAttribution>();
    return sdk;
}

std::unique_ptr<SocialSdk>& SocialSlot() {
    static std::unique_ptr<SocialSdk> sdk = std::make_unique<OutboxSocial>();
    return sdk;
}

}  // namespace

AttributionSdk& AttributionSdk::Get() { return *AttributionSlot(); }
// Destroys the service in use, so a reference taken from Get() earlier must not be used
// afterwards; the same holds for ResetToDefault.
void AttributionSdk::Install(std::unique_ptr<AttributionSdk> sdk) { AttributionSlot() = std::move(sdk); }
void AttributionSdk::ResetToDefault() { AttributionSlot() = std::make_unique<OutboxAttribution>(); }

// Compares plain character ranges, so the locale plays no part and one lower-case letter rejects
// the key.
bool AttributionSdk::IsValidKey(std::string_view apiKey) {
    return apiKey.size() == 32 && std::all_of(apiKey.begin(), apiKey.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

SocialSdk& SocialSdk::Get() { return *SocialSlot(); }
void SocialSdk::Install(std::unique_ptr<SocialSdk> sdk) { SocialSlot() = std::move(sdk); }
void SocialSdk::ResetToDefault() { SocialSlot() = std::make_unique<OutboxSocial>(); }

}  // namespace rf
