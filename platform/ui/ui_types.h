// Small value types the UI toolkit shares: rectangles, alignments, paddings.
// Units are canvas units unless a name says pixels; y grows upwards.
#pragma once

#include <algorithm>
#include <cstdint>

#include <glm/glm.hpp>

namespace rf {

namespace ui_detail {
inline uint64_t fieldEdits = 0;
}  // namespace ui_detail

// Counts the writes that changed a UiField: what was worked out from such
// fields (the layout and the ray cast's targets) holds while it stays.
inline uint64_t UiFieldEdits() { return ui_detail::fieldEdits; }

// A field of a UI component that the layout or the ray cast reads. It reads
// as its value (`field` converts; `field->x`, `field[i]` and `field.get()`
// reach into it)
// and is written whole (`field = value`) or by parts (`field.SetAt(i, v)`); a write that changes it counts.
template <class T>
class UiField {
public:
    UiField() = default;
    UiField(const T& value) : value_(value) {}  // NOLINT: reads and writes as a T
    UiField(const UiField&) = default;
    UiField& operator=(const UiField& other) {
        Set(other.value_);
        return *this;
    }
    UiField& operator=(const T& value) {
        Set(value);
        return *this;
    }
    operator const T&() const { return value_; }  // NOLINT: reads as a T
    const T& get() const { return value_; }
    const T* operator->() const { return &value_; }
    template <class I>
    decltype(auto) operator[](I i) const {
        return value_[i];
    }
    void Set(const T& value) {
        if (value_ == value) return;
        value_ = value;
        ++ui_detail::fieldEdits;
    }
    // Writes one part of a vector.
    template <class I, class V>
    void SetAt(I i, V part) {
        T value = value_;
        value[i] = part;
        Set(value);
    }

    friend bool operator==(const UiField& a, const T& b) { return a.value_ == b; }
    friend auto operator+(const UiField& a, const UiField& b) { return a.value_ + b.value_; }
    friend auto operator-(const UiField& a, const UiField& b) { return a.value_ - b.value_; }
    friend auto operator*(const UiField& a, const UiField& b) { return a.value_ * b.value_; }
    friend auto operator+(const UiField& a, const T& b) { return a.value_ + b; }
    friend auto operator-(const UiField& a, const T& b) { return a.value_ - b; }
    friend auto operator*(const UiField& a, const T& b) { return a.value_ * b; }
    friend auto operator+(const T& a, const UiField& b) { return a + b.value_; }
    friend auto operator-(const T& a, const UiField& b) { return a - b.value_; }
    friend auto operator*(const T& a, const UiField& b) { return a * b.value_; }

private:
    T value_{};
};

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
