/*
 * Turns elapsed unscaled time into a loop position and derives hand scale, ring fill and ring
 * alpha from that position alone, so Apply needs no earlier frame.
 */
#include "progression/press_hint.h"

#include <algorithm>
#include <cmath>

#include "platform/core/time.h"
#include "platform/ui/widgets.h"

namespace rf {
namespace {
float Ease(float t) { return t * t * (3 - 2 * t); }
float Between(float from, float to, float t) { return from + (to - from) * Ease(std::clamp(t, 0.0f, 1.0f)); }
}  // namespace

// With a period of 1.6, 2 seconds leave 0.4, which is phase 0.25; a period of zero or less stays
// at 0.
float PressHint::phase() const { return period > 0 ? std::fmod(elapsed_, period) / period : 0; }

void PressHint::Apply(float p) {
    float scale = pressedScale, fill = 0, alpha = 0;
    if (p < kPressEnd) {
        scale = Between(liftedScale, pressedScale, p / kPressEnd);
    } else if (p < kReleaseAt) {
        fill = (p - kPressEnd) / (kReleaseAt - kPressEnd);
        alpha = 1;
    } else {
        // Rescales the last part to 0..1: p = 0.9 gives t = 0.5, a half-faded ring.
        const float t = (p - kReleaseAt) / (1 - kReleaseAt);
        scale = Between(pressedScale, liftedScale, t);
        fill = 1;
        alpha = 1 - t;
    }
    if (SceneObject* h = hand.Get()) h->transform().SetLocalScale(glm::vec3(scale, scale, 1));
    if (Image* r = ring.Get()) {
        r->SetFillAmount(fill);
        r->color.a = alpha;
    }
}

void PressHint::OnEnable() {
    elapsed_ = 0;
    Apply(0);
}

void PressHint::OnFrame() {
    elapsed_ += Time::unscaledDeltaTime();
    Apply(phase());
}

}  // namespace rf
