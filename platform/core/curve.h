// An animation curve: keys of (time, value) joined smoothly (cubic Hermite
// with tangents set from the neighbours), clamped outside the first and last key.
#pragma once

#include <vector>

namespace rf {

class AnimationCurve {
public:
    struct Key {
        float time;
        float value;
    };
    AnimationCurve() = default;
    AnimationCurve(std::initializer_list<Key> keys) : keys_(keys) {}
    static AnimationCurve Linear(float t0, float v0, float t1, float v1) { return {{t0, v0}, {t1, v1}}; }
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

    float Evaluate(float t) const;
    const std::vector<Key>& keys() const { return keys_; }
    void AddKey(float time, float value);

private:
    std::vector<Key> keys_;
    bool smooth_ = false;
};

}  // namespace rf
