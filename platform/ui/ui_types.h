// Small value types the UI toolkit shares: rectangles, alignments, paddings.
// Units are canvas units unless a name says pixels; y grows upwards.
#pragma once

#include <algorithm>

#include <glm/glm.hpp>

namespace rf {

struct RectF {
    glm::vec2 min{0, 0};
    glm::vec2 size{0, 0};

    static RectF FromMinMax(glm::vec2 lo, glm::vec2 hi) { return {lo, hi - lo}; }
    glm::vec2 max() const { return min + size; }
    glm::vec2 center() const { return min + size * 0.5f; }
    float width() const { return size.x; }
    float height() const { return size.y; }
    bool Contains(glm::vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y; }
    // The overlap of two rectangles (empty when they do not meet).
    RectF Intersect(const RectF& o) const {
        const glm::vec2 lo = glm::max(min, o.min);
        const glm::vec2 hi = glm::max(lo, glm::min(max(), o.max()));
        return FromMinMax(lo, hi);
    }
};

// Where content sits inside a box: used by texts and layout groups.
enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

// x: 0 left, 0.5 centre, 1 right; y: 0 bottom, 0.5 middle, 1 top.
inline glm::vec2 AnchorFraction(TextAnchor a) {
    const int i = static_cast<int>(a);
    return {static_cast<float>(i % 3) * 0.5f, 1.0f - static_cast<float>(i / 3) * 0.5f};
}

// Inner margins of a layout group, canvas units.
struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
};

enum class Axis { Horizontal = 0, Vertical = 1 };

// A texture id for the renderer, unique for the life of the process.
int NewUiTextureId();

}  // namespace rf
