// Ads in a test: the house ad service with the given behaviour, and the
// publisher facade built as the first scene builds it, with ads on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ads/house_ads.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "scenes/publisher_objects.h"
#include "sdk/dudadur_ads.h"
#include "sdk/vuvavev_azi.h"

namespace rf::test {

// Every ad kind loads at once and always fills, the interstitial can be
// closed after 3 s and the rewarded video plays 15 s.
inline AdNetworkSettings InstantAds() {
    AdNetworkSettings s;
    s.sdkInitSeconds = s.interstitialLoadSeconds = s.rewardedLoadSeconds = s.bannerLoadSeconds = 0;
    s.consentLoadSeconds = 0;
    return s;
}

inline AdNetworkSettings NoFill() {
    AdNetworkSettings s = InstantAds();
    s.interstitialFillRate = s.rewardedFillRate = s.bannerFillRate = 0;
    return s;
}

// The service, then the facade (its start-up turns the ad policy on as the
// settings in the content folder say).
inline HouseAds* StartAds(const AdNetworkSettings& network = InstantAds()) {
    HouseAds* house = HouseAds::Create(&network);
    BuildPublisherFacade();
    return house;
}

// Ends the run's ads: the service and the facade go (both outlive scene
// changes), and the publisher layer forgets them.
inline void StopAds() {
    for (const char* name : {"AdNetwork", "VuvavevAzi"})
        while (SceneObject* o = Engine::Current().FindObject(name)) {
            Destroy(o);
            Engine::Current().FlushDestroys();
        }
    VuvavevAzi::ResetForNewRun();
    Time::SetTimeScale(1);
}

// Ads on, with nothing ever loaded: a rewarded request is dropped.
inline HouseAds* AdsOnWithNoFill() { return StartAds(NoFill()); }

// The design events the facade was sent, oldest first.
inline std::vector<std::string> DesignEvents() {
    std::vector<std::string> out;
    for (const auto& e : VuvavevAzi::Sent())
        if (e.kind == "DesignEvent") out.push_back(e.name);
    return out;
}

}  // namespace rf::test
