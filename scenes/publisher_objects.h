// The publisher facade's object of the first scene: the VuvavevAzi component
// with its children, in this order:
//   "DebugOverlay"  the developer overlay (DudadurDebug), always running, with
//                   its canvas "Overlay" (the facade hides it): opened by F1
//                   or a finger held on the top-right corner;
//   "Interstitial"  placeholder interstitial panel, hidden, its close control
//                   bound to PlaceholderInterstitialClosed;
//   "Rewarded"      placeholder rewarded panel, hidden, its close control
//                   bound to PlaceholderRewardedClosed;
//   "Banner"        placeholder banner, hidden (the ad policy does not use it);
//   "LoadAdScreen"  the "Loading ad" screen that covers the game while an ad
//                   or the consent dialog is on its way, hidden.
// The ads themselves are drawn by the ad-mediation service over all of it.
#pragma once

namespace rf {

class VuvavevAzi;

// Builds the object in the active scene and runs the facade's start-up.
VuvavevAzi* BuildPublisherFacade();

}  // namespace rf
