// The game's own ad-mediation service: it "loads" each ad kind after a
// latency and with a fill rate read from the data asset "AdNetworkSettings",
// and shows made-up adverts drawn with the UI toolkit over the paused game:
//  - a full-screen interstitial with its "Ad" marker and a close control that
//    counts down before it can be pressed;
//  - a rewarded video with its countdown and progress bar; its close control
//    can be pressed at any time, and the close reports whether the video ran
//    to its end;
//  - a 320 x 50 banner at the bottom centre;
//  - the privacy-consent dialog, whose answer is kept in the store.
// Every notification is posted and delivered from this component's frame
// hook, on the main thread, never from inside the call that caused it. All
// waits are on the unscaled clock, so they run while the game is paused.
//
// Canvas units: a 360-unit-wide portrait screen (a 540 x 960 screen draws
// them at 1.5 pixels each).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/ads/ad_mediation.h"

namespace rf {

class Button;
class Image;
class JsonReader;
class Text;

// How the house service behaves; every field is optional in the file.
struct AdNetworkSettings {
    static constexpr const char* kAssetName = "AdNetworkSettings";

    float sdkInitSeconds = 0.5f;          // seconds from InitializeSdk to the initialised notification
    float interstitialLoadSeconds = 1.5f;  // seconds from a request to its loaded or failed notification
    float rewardedLoadSeconds = 2.0f;      // seconds
    float bannerLoadSeconds = 1.0f;        // seconds
    float interstitialFillRate = 1.0f;     // 0..1: share of requests that get an ad
    float rewardedFillRate = 1.0f;         // 0..1
    float bannerFillRate = 1.0f;           // 0..1
    float interstitialCloseDelaySeconds = 3.0f;  // seconds before the interstitial can be closed
    float rewardedVideoSeconds = 15.0f;          // seconds the rewarded video plays
    float adExpirySeconds = 3600.0f;             // seconds a loaded, unshown ad stays valid
    float consentLoadSeconds = 0.5f;             // seconds to load the consent dialog
    std::string consentRegulation = "unknown";   // "applies", "does_not_apply" or "unknown"
    bool consentNeeded = false;                  // the consent dialog should be shown
    int fillSeed = 1;                            // seeds the fill draws (a run is reproducible)

    // Reads content/AdNetworkSettings.json; null on a bad file (logged).
    // A missing file gives the defaults.
    static std::shared_ptr<AdNetworkSettings> Load(std::string* error = nullptr);
    static void Read(JsonReader& r, AdNetworkSettings& out);
};

class HouseAds : public AdMediation {
public:
    enum class AdState { Empty, Loading, Ready, Showing };

    AdNetworkSettings settings;

    // A persistent object "AdNetwork" holding the service, with `settings`
    // (the file's, or the defaults when none is given and the file is bad).
    static HouseAds* Create(const AdNetworkSettings* settings = nullptr);

    // AdMediation.
    bool IsSdkInitialized() const override { return initialized_; }
    void InitializeSdk() override;
    void ReportApplicationOpen() override { ++appOpens_; }
    void EnableLocationSupport(bool enabled) override { locationSupport_ = enabled; }
    void LoadInterstitialPlugins(const std::vector<std::string>& units) override;
    void LoadRewardedVideoPlugins(const std::vector<std::string>& units) override;
    void LoadBannerPlugins(const std::vector<std::string>& units) override;
    void RequestRewardedVideo(const std::string& unit) override;
    void RequestInterstitialAd(const std::string& unit, const std::string& keywords,
                               const std::string& userDataKeywords) override;
    void CreateBanner(const std::string& unit, BannerPosition position, int width, int height) override;
    void ShowInterstitialAd(const std::string& unit) override;
    void ShowRewardedVideo(const std::string& unit) override;
    bool IsInterstitialReady(const std::string& unit) const override;
    bool IsRewardedVideoReady(const std::string& unit) const override;
    ConsentRegulation IsGdprApplicable() const override;
    bool ShouldShowConsentDialog() const override { return settings.consentNeeded && !consentAnswered_; }
    bool HasUserConsent() const override;
    void LoadConsentDialog() override;
    void ShowConsentDialog() override;

    // What is on screen, for the player's controls and for tests.
    AdState interstitialState() const { return interstitial_.state; }
    AdState rewardedState() const { return rewarded_.state; }
    bool bannerShown() const;
    int bannersCreated() const { return bannersCreated_; }
    int appOpens() const { return appOpens_; }
    bool locationSupport() const { return locationSupport_; }
    Button* interstitialClose() const;  // null when no interstitial is up
    Button* interstitialAction() const;
    Button* rewardedClose() const;
    Button* rewardedAction() const;
    Button* bannerAction() const;
    Button* consentAccept() const;   // "Agree and continue"
    Button* consentDecline() const;  // ads that do not use the player's data
    // The countdown texts ("3" on the interstitial's close, "Reward in 12" on
    // the video), empty when none is up.
    std::string interstitialCountdown() const;
    std::string rewardedCountdown() const;

    void OnCreate() override;
    void OnFrame() override;

private:
    struct Slot {
        std::string unit;
        AdState state = AdState::Empty;
        uint64_t generation = 0;  // bumped at every load, so a stale expiry does nothing
    };
    struct Pending {
        double due;  // seconds since launch, unscaled
        uint64_t order;
        std::function<void()> run;
    };

    void Post(double delaySeconds, std::function<void()> run);
    bool Filled(float rate);
    void Load(Slot& slot, float seconds, float fillRate, bool interstitial);
    void ScheduleExpiry(Slot& slot, bool interstitial);

    SceneObject* AdCanvas(const char* name, int sortingOrder);
    void BuildInterstitial();
    void BuildRewarded();
    void BuildBanner(glm::vec2 size);  // canvas units
    void BuildConsent();
    void CloseInterstitial();
    void CloseRewarded();
    void AnswerConsent(bool personalised);  // kept under "AdConsentAnswered" and "AdConsentPersonalised"
    void UpdateViews();

    bool initialized_ = false;
    bool initRequested_ = false;
    int appOpens_ = 0;
    bool locationSupport_ = false;
    Slot interstitial_, rewarded_, banner_;
    int bannersCreated_ = 0;
    bool consentAnswered_ = false;
    bool consentLoaded_ = false;
    std::vector<Pending> pending_;
    uint64_t nextOrder_ = 0;
    std::mt19937 fill_{1};
    double shownAt_ = 0;  // when the current full-screen ad went up, unscaled seconds
    bool videoEnded_ = false;

    Weak<SceneObject> interstitialView_, rewardedView_, bannerView_, consentView_;
    Weak<Button> interstitialClose_, interstitialAction_, rewardedClose_, rewardedAction_, bannerAction_,
        consentAccept_, consentDecline_;
    Weak<Text> closeLabel_, countdownLabel_;
    Weak<Image> progressFill_;
    Weak<SceneObject> kart_;
};

}  // namespace rf
