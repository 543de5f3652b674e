// The face of the ad-mediation service: what the game's ad policy may ask of
// it (initialise, load the ad plug-ins, request, show, the banner, the
// privacy-consent dialog) and the notifications it answers with.
//
// Notifications are delivered on the main thread, inside the frame loop, to
// the subscribers of each list in the order they subscribed. A shown ad
// pauses nothing by itself: whoever shows one pauses the game first.
//
// The usual order for one full-screen ad is: loaded (or failed), then shown,
// then any clicks, then dismissed (interstitial) or closed (rewarded video);
// a loaded ad that is not shown in time is expired instead. A rewarded video
// reports at its close whether it was watched to the end.
//
// The service is a scene component (it draws its ads and runs its timers on
// the frame loop); `Current()` is the one in use, if any.
#pragma once

#include <string>
#include <vector>

#include "platform/core/event_list.h"
#include "platform/core/object.h"

namespace rf {

class AdMediation : public SceneComponent {
public:
    enum class ConsentRegulation { Unknown, Applies, DoesNotApply };
    enum class BannerPosition { BottomCenter };

    // The service in use: the last one created that is still alive.
    static AdMediation* Current() { return current_.Get(); }

    // Notifications. `unit` is the ad-unit id; `error` a readable reason.
    EventList<> SdkInitialized;
    EventList<const std::string&> AdClicked;   // banner tapped
    EventList<const std::string&> AdExpanded;  // banner opened its full view
    EventList<const std::string&> InterstitialLoaded;
    EventList<const std::string&, const std::string&> InterstitialFailed;
    EventList<const std::string&> InterstitialShown;
    EventList<const std::string&> InterstitialClicked;
    EventList<const std::string&> InterstitialDismissed;
    EventList<const std::string&> InterstitialExpired;
    EventList<const std::string&> RewardedVideoLoaded;
    EventList<const std::string&, const std::string&> RewardedVideoFailed;
    EventList<const std::string&, const std::string&> RewardedVideoFailedToPlay;
    EventList<const std::string&> RewardedVideoShown;
    EventList<const std::string&> RewardedVideoClicked;
    EventList<const std::string&> RewardedVideoLeavingApplication;
    // `watchedToEnd`: the video played to its end before it was closed.
    EventList<const std::string&, bool> RewardedVideoClosed;
    EventList<const std::string&> RewardedVideoExpired;
    EventList<> ConsentDialogLoaded;
    EventList<const std::string&> ConsentDialogFailed;
    EventList<> ConsentDialogShown;
    EventList<> ConsentDialogDismissed;  // the player answered it

    // Start-up.
    virtual bool IsSdkInitialized() const = 0;
    virtual void InitializeSdk() = 0;
    virtual void ReportApplicationOpen() = 0;
    virtual void EnableLocationSupport(bool enabled) = 0;
    virtual void LoadInterstitialPlugins(const std::vector<std::string>& units) = 0;
    virtual void LoadRewardedVideoPlugins(const std::vector<std::string>& units) = 0;
    virtual void LoadBannerPlugins(const std::vector<std::string>& units) = 0;

    // Ads.
    virtual void RequestRewardedVideo(const std::string& unit) = 0;
    virtual void RequestInterstitialAd(const std::string& unit, const std::string& keywords,
                                       const std::string& userDataKeywords) = 0;
    virtual void CreateBanner(const std::string& unit, BannerPosition position, int width, int height) = 0;
    virtual void ShowInterstitialAd(const std::string& unit) = 0;
    virtual void ShowRewardedVideo(const std::string& unit) = 0;
    virtual bool IsInterstitialReady(const std::string& unit) const = 0;
    virtual bool IsRewardedVideoReady(const std::string& unit) const = 0;

    // Privacy consent.
    virtual ConsentRegulation IsGdprApplicable() const = 0;
    virtual bool ShouldShowConsentDialog() const = 0;
    // The player agreed, in the consent dialog, to ads and measuring that use the device's data.
    virtual bool HasUserConsent() const = 0;
    virtual void LoadConsentDialog() = 0;
    virtual void ShowConsentDialog() = 0;

    void OnCreate() override { current_ = this; }

private:
    static inline Weak<AdMediation> current_;
};

}  // namespace rf
