// Device services the game calls and tests read: the light-impact haptic
// pulse and the rate-the-game pop-up. A backend plays the pulse where it can;
// every request is counted. The pop-up is drawn in the game's own UI over
// the active scene (platform/services/rate_prompt.h).
#pragma once

#include <functional>

namespace rf {

class Haptics {
public:
    static void PlayLightImpact() {
        ++count_;
        if (player_) player_();
    }
    static int lightImpactCount() { return count_; }
    static void SetPlayer(std::function<void()> player) { player_ = std::move(player); }
    static void ResetCount() { count_ = 0; }

private:
    static inline int count_ = 0;
    static inline std::function<void()> player_;
};

class RatePopup {
public:
    // Puts the pop-up up now, whatever the prompt's own timing rules say
    // (one at a time; with no engine running it is only counted).
    static void ForceShow();
    static int shownCount() { return shown_; }
    static void ResetCount() { shown_ = 0; }

private:
    static inline int shown_ = 0;
};

}  // namespace rf
