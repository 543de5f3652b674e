// UiRect: the rectangle of a UI element inside its parent's rectangle.
//
// Anchors (0..1 of the parent rectangle) give a reference box in the parent;
// the element's size is the anchors' span plus `sizeDelta`, and its pivot
// sits `anchoredPosition` away from the point of the anchor box that matches
// the pivot. The element's transform carries the result (local position of
// the pivot), so moving the transform from game code moves the element too:
// the next layout pass reads such a move back into `anchoredPosition`.
// Local rectangle coordinates have their origin at the pivot.
#pragma once

#include <array>

#include "platform/core/object.h"
#include "platform/ui/ui_types.h"

namespace rf {

class Canvas;

class UiRect : public SceneComponent {
public:
    UiField<glm::vec2> anchorMin{{0.5f, 0.5f}};  // fraction of the parent rectangle
    UiField<glm::vec2> anchorMax{{0.5f, 0.5f}};  // fraction of the parent rectangle
    UiField<glm::vec2> pivot{{0.5f, 0.5f}};      // fraction of this rectangle
    UiField<glm::vec2> sizeDelta{{100, 100}};    // canvas units added to the anchors' span

    // The pivot's offset from its anchor reference point, canvas units.
    glm::vec2 anchoredPosition() const;
    void SetAnchoredPosition(glm::vec2 position);

    // This element's rectangle in its own units, relative to the pivot.
    RectF rect() const;
    glm::vec2 size() const { return rect().size; }
    // Makes the size along one axis `size`, keeping the anchors.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    void SetSize(glm::vec2 size);
    // SetSize() given the parent's rectangle (its UiRect's rect()), for a
    // caller that already has it.
    void SetSizeWithin(const RectF& parentRect, glm::vec2 size);

    // Set-up shorthands.
    // Fills the parent with the given insets (left, bottom, right, top).
    void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
    // Anchors to one point of the parent (`anchor`), with this pivot, offset and size.
    void Place(glm::vec2 anchor, glm::vec2 pivotFraction, glm::vec2 position, glm::vec2 size);

    UiRect* parentRect() const;
    // The root canvas this element is drawn on (null when on none).
    Canvas* rootCanvas() const;

    // Screen queries (pixels, origin bottom-left). They bring the layout of
    // this element's ancestors up to date first.
    // Corners in the order bottom-left, top-left, top-right, bottom-right.
    std::array<glm::vec2, 4> ScreenCorners();
    RectF screenRect();  // bounds of the corners
    glm::vec2 LocalToScreen(glm::vec2 local);
    // False when the element is on no canvas or seen edge-on.
    bool ScreenToLocal(glm::vec2 screen, glm::vec2& local);
    bool ContainsScreenPoint(glm::vec2 screen);

    // Layout internals, used by canvases and layout groups.
    void ApplyPose();     // writes the transform from anchors and position
    // ApplyPose() and rect() given the parent's rectangle (its UiRect's
    // rect(), an empty one when it has none), for a walk down the tree that
    // already has it.
    void ApplyPose(const RectF& parentRect);
    RectF RectWithin(const RectF& parentRect) const;
    void RefreshChain();  // lays out the canvas and every ancestor, then this
    // Maps local rectangle coordinates to homogeneous screen pixels.
    glm::mat3 ScreenMatrix() const;

    void CopyFrom(const SceneComponent& original) override;

private:
    friend class Canvas;
    glm::vec2 AnchorReference() const;
    RectF SizedRect(glm::vec2 size) const { return {-pivot.get() * size, size}; }
    glm::vec2 AnchorReferenceWithin(const RectF& parentRect) const;
    void PlaceAt(glm::vec2 ref);

    glm::vec2 anchored_{0, 0};
    glm::vec2 written_{0, 0};  // local position the last layout wrote
    glm::vec2 lastRef_{0, 0};  // anchor reference point of that layout
    bool hasWritten_ = false;
    bool explicit_ = false;  // the position was set through SetAnchoredPosition
};

// The element's UiRect, added when it has none.
UiRect& RectOf(SceneObject& object);
inline UiRect& RectOf(SceneObject* object) { return RectOf(*object); }

// The map of a 3D transform restricted to its z = 0 plane, as a homogeneous
// 2D map (columns x, y and translation; rows x, y and w).
inline glm::mat3 PlaneHomography(const glm::mat4& m) {
    return glm::mat3(glm::vec3(m[0][0], m[0][1], m[0][3]), glm::vec3(m[1][0], m[1][1], m[1][3]),
                     glm::vec3(m[3][0], m[3][1], m[3][3]));
}

// Applies a homogeneous 2D map to a point.
inline glm::vec2 MapPoint(const glm::mat3& m, glm::vec2 p) {
    const glm::vec3 h = m * glm::vec3(p, 1);
    return glm::vec2(h) / (h.z != 0 ? h.z : 1e-6f);
}

}  // namespace rf
