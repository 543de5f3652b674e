/*
 * Sets up an ad service whose waits are all zero seconds, then puts one chosen advert up on
 * request. StartAdsForShot has to come first, since ShowAdForShot works through the static
 * DudadurAds state and the service behind it. An advert that is not loaded yet gives an error the
 * caller can answer with a later frame.
 */
#include "app/ad_shot.h"

#include "platform/ads/house_ads.h"
#include "scenes/publisher_objects.h"
#include "sdk/dudadur_ads.h"
#include "sdk/vuvavev_azi.h"

namespace rf::app {

bool IsAdShotKind(const std::string& kind) {
    return kind == "interstitial" || kind == "rewarded" || kind == "banner" || kind == "consent";
}

void StartAdsForShot() {
    AdNetworkSettings instant;
    instant.sdkInitSeconds = instant.interstitialLoadSeconds = instant.rewardedLoadSeconds = 0;
    instant.bannerLoadSeconds = instant.consentLoadSeconds = 0;
    instant.consentRegulation = "applies";
    instant.consentNeeded = false;  // asked for by --ad consent only
    HouseAds::Create(&instant);
    BuildPublisherFacade();
}

bool ShowAdForShot(const std::string& kind, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (!DudadurAds::adsEnabled) return fail("ads are off in the settings");
    if (kind == "interstitial") {
        if (!DudadurAds::ShowInterstitial()) return fail("no interstitial was loaded yet (take a later --ad-frame)");
    } else if (kind == "rewarded") {
        VuvavevAzi::ShowRewarded([] {});
        if (!DudadurAds::rewardedLoaded) return fail("no rewarded video was loaded yet (take a later --ad-frame)");
    } else if (kind == "banner") {
        DudadurAds::Showbanner(0);
    } else if (kind == "consent") {
        // Setup marked consent as not needed, so it is switched on before GDPR() is called. The
        // cast gives null for another kind of ad service, which is then left as it is.
        if (auto* house = dynamic_cast<HouseAds*>(DudadurAds::Sdk())) house->settings.consentNeeded = true;
        DudadurAds::GDPR();
    }
    return true;
}

}  // namespace rf::app
