// The adverts of `rodeoflip screenshot --ad KIND --ad-frame N`: the publisher
// facade and the ad service are set up with the level (ads on, every ad
// filled at once), and at frame N the chosen advert goes up over the level.
#pragma once

#include <string>

namespace rf::app {

// "interstitial", "rewarded", "banner" or "consent".
bool IsAdShotKind(const std::string& kind);
// The facade (ads on) and an instant ad service, in the active scene.
void StartAdsForShot();
// Puts the advert up; false (with `error`) when it cannot.
bool ShowAdForShot(const std::string& kind, std::string* error);

}  // namespace rf::app
