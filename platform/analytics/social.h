// The social service, behind an interface: initialise with the app's id (a
// completion handler and a handler for when the service hides or shows the
// game), and log an app activation. Our own implementation records its calls
// through the AnalyticsOutbox (sdk "social"); it initialises at once when the
// app id is a number, and never hides the game (it draws nothing).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace rf {

class SocialSdk {
public:
    virtual ~SocialSdk() = default;
    virtual bool IsInitialized() const = 0;
    virtual void Init(std::string_view appId, std::function<void()> onInitComplete,
                      std::function<void(bool isGameShown)> onHideGame) = 0;
    virtual void ActivateApp() = 0;

    static SocialSdk& Get();
    static void Install(std::unique_ptr<SocialSdk> sdk);
    static void ResetToDefault();
};

}  // namespace rf
