// Automatic layout: groups that place (and optionally size) their children
// in a row, a column or a grid, a fitter that sizes an element to its
// content, and per-element layout overrides.
//
// Layout runs top-down during the canvas update: a group arranges its
// direct children by writing their anchors, `sizeDelta` and anchored
// position, so children of a group are not placed by hand. Positions run
// from the group's top-left corner inside its padding; `childAlignment`
// places the block of children when it does not fill the group.
#pragma once

#include <vector>

#include "platform/core/object.h"
#include "platform/ui/ui_rect.h"

namespace rf {

// Overrides the sizes that layout groups read from an element; a negative
// value means "not set". `ignoreLayout` takes the element out of its
// parent group.
class LayoutElement : public SceneComponent {
public:
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;              // canvas units
    float preferredWidth = -1, preferredHeight = -1;  // canvas units
    float flexibleWidth = -1, flexibleHeight = -1;    // share of the spare space
    void CopyFrom(const SceneComponent& original) override;
};

namespace LayoutUtility {
// What an element would like to be: a LayoutElement's preferred size when
// set, otherwise the largest of its graphics' (an image's sprite, a text's
// unwrapped width / wrapped height) and its layout group's.
float GetPreferredSize(UiRect& rect, Axis axis);
inline float GetPreferredWidth(UiRect& rect) { return GetPreferredSize(rect, Axis::Horizontal); }
inline float GetPreferredHeight(UiRect& rect) { return GetPreferredSize(rect, Axis::Vertical); }
float GetFlexibleSize(UiRect& rect, Axis axis);
}  // namespace LayoutUtility

class LayoutGroup : public SceneComponent {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // One layout pass: input and placement along x, then along y.
    void ApplyLayout();
    // Hooks run before each axis is placed (a derived group may adjust its
    // settings there).
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
    // The size the group needs for its children, padding included.
    virtual float PreferredSize(Axis axis) = 0;

    // The active children it arranges, in a list the group keeps (valid
    // until its next call).
    const std::vector<UiRect*>& rectChildren() const;
    UiRect& rectTransform() const;
    void CopyFrom(const SceneComponent& original) override;

protected:
    // Places a child along one axis: `pos` from the group's left (x) or top
    // (y) edge to the child's near edge; a negative `size` keeps its size.
    static void SetChildAlongAxis(UiRect& child, Axis axis, float pos, float size = -1);
    // Offset from the near edge of the block `requiredSpace` long.
    float GetStartOffset(Axis axis, float requiredSpace) const;
    float InnerSize(Axis axis) const;

private:
    mutable std::vector<UiRect*> rectChildren_;  // laid out every frame: keeps its room
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;  // canvas units between children
    bool childControlWidth = false;   // sets children's widths from their preferred sizes
    bool childControlHeight = false;  // sets children's heights from their preferred sizes
    bool childForceExpandWidth = false;   // spreads spare width over the children
    bool childForceExpandHeight = false;  // spreads spare height over the children

    void SetLayoutHorizontal() override { Arrange(Axis::Horizontal); }
    void SetLayoutVertical() override { Arrange(Axis::Vertical); }
    float PreferredSize(Axis axis) override;
    void CopyFrom(const SceneComponent& original) override;

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}

private:
    void Arrange(Axis axis);
    float ChildSize(UiRect& child, Axis axis) const;
    bool vertical_;
    std::vector<float> sizes_;  // the children's sizes along the axis, kept from frame to frame
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};

// Cells of one size, filled row by row (or column by column) from a corner.
class GridLayoutGroup : public LayoutGroup {
public:
    enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };
    Corner startCorner = Corner::UpperLeft;
    Axis startAxis = Axis::Horizontal;
    glm::vec2 cellSize{100, 100};  // canvas units
    glm::vec2 spacing{0, 0};       // canvas units between cells
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;  // columns or rows, for the fixed constraints

    void SetLayoutHorizontal() override { Arrange(Axis::Horizontal); }
    void SetLayoutVertical() override { Arrange(Axis::Vertical); }
    float PreferredSize(Axis axis) override;
    // Columns and rows the children take with the current size and settings.
    glm::ivec2 CellCounts() const;
    void CopyFrom(const SceneComponent& original) override;

private:
    void Arrange(Axis axis);
};

// Sizes its element to its preferred size along the chosen axes (a scroll
// view's content that grows with its children).
class ContentSizeFitter : public SceneComponent {
public:
    enum class FitMode { Unconstrained, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
    void Fit();
    void CopyFrom(const SceneComponent& original) override;
};

// Runs the fitter and the layout group of one element, when it has them.
void RunLayoutOn(SceneObject& element);

}  // namespace rf
