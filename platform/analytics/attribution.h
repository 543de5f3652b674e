// The install-attribution service, behind an interface: connect with the
// app's API key (starting or resuming its session), opt in or out, and send
// a named event. Our own implementation records its calls through the
// AnalyticsOutbox (sdk "attribution"). The API key must be 32 upper-case
// letters and digits; an empty key connects nothing, and so does a key of
// another form, with one error line that never shows the key. After an opt-out nothing more is recorded until an
// opt-in.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace rf {

class AttributionSdk {
public:
    virtual ~AttributionSdk() = default;
    virtual void Connect(std::string_view apiKey) = 0;
    virtual void SetConsent(bool optIn) = 0;
    virtual void TrackEvent(std::string_view eventName) = 0;
    virtual bool connected() const = 0;
    virtual bool optedOut() const = 0;

    static AttributionSdk& Get();
    static void Install(std::unique_ptr<AttributionSdk> sdk);
    static void ResetToDefault();
    static bool IsValidKey(std::string_view apiKey);
};

}  // namespace rf
