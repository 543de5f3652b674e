// The interpolation level play uses everywhere: a + (b - a) * t with t
// clamped to [0, 1], for numbers and vectors alike.
#pragma once

#include <algorithm>

namespace rf {

template <class T>
T Lerp(const T& a, const T& b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

}  // namespace rf
