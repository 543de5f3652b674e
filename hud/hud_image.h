// HudImage: the state of one HUD image that the UI renderer draws: which
// sprite it shows and how much of it is filled (a bar). Gameplay only sets
// these values.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/object.h"

namespace rf {

class HudImage : public SceneComponent {
public:
    std::string sprite;  // name of the sprite shown

    // Share of the image drawn, 0 to 1; the setter keeps it in range.
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float amount) {
        if (std::isnan(amount)) return;
        fillAmount_ = std::clamp(amount, 0.0f, 1.0f);
    }

private:
    float fillAmount_ = 1;
};

}  // namespace rf
