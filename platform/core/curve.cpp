/*
 * Evaluate finds the two keys around a time and blends their values, which relies on ascending
 * times: AddKey sorts after each insertion, while the constructor keeps keys in the order given.
 */
#include "platform/core/curve.h"

#include <algorithm>

namespace rf {

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    AnimationCurve c{{t0, v0}, {t1, v1}};
    c.smooth_ = true;
    return c;
}

void AnimationCurve::AddKey(float time, float value) {
    keys_.push_back({time, value});
    std::sort(keys_.begin(), keys_.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

float AnimationCurve::Evaluate(float t) const {
    if (keys_.empty()) return 0;
    if (t <= keys_.front().time) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;
    size_t i = 1;
    while (keys_[i].time < t) ++i;
    const Key& a = keys_[i - 1];
    const Key& b = keys_[i];
    const float span = b.time - a.time;
    float u = span > 0 ? (t - a.time) / span : 1;
    // At u = 0.25 this gives 0.0625 * 2.5 = 0.15625, so the curve starts slower than a line.
    if (smooth_) u = u * u * (3 - 2 * u);  // flat tangents at both ends
    return a.value + (b.value - a.value) * u;
}

}  // namespace rf
