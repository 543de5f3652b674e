// Device services the game calls and tests read: the light-impact haptic
// pulse and the rate-the-game pop-up. A backend plays the pulse where it can;
// every request is counted.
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
    static void ForceShow() { ++shown_; }
    static int shownCount() { return shown_; }
    static void ResetCount() { shown_ = 0; }

private:
    static inline int shown_ = 0;
};

}  // namespace rf
