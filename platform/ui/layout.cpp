/*
 * Sizes and places the child rectangles of layout groups, and fits rectangles to their content.
 * `RunLayoutOn` lays out one element: the fitter sets its own size first, then its groups measure
 * that rectangle and move their children through `SetChildAlongAxis`. Preferred sizes flow the
 * other way: `LayoutUtility` asks an element's graphics and groups, and a group that controls its
 * children asks `LayoutUtility` about each of them, down through nested groups. Horizontal work
 * comes before vertical throughout, because a height may depend on a width already set.
 */
#include "platform/ui/layout.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/graphic.h"

namespace rf {

namespace {
// Used to index vectors, so it relies on Horizontal being 0 and Vertical 1.
int A(Axis axis) { return static_cast<int>(axis); }

// A disabled element counts as absent, so its sizes and its `ignoreLayout` have no effect.
const LayoutElement* ElementOf(const SceneObject& o) {
    const LayoutElement* e = o.GetComponent<LayoutElement>();
    return e && e->enabled() ? e : nullptr;
}

// Fraction along an axis measured from the near edge (left for x, top for y).
float AlignFromNearEdge(TextAnchor a, Axis axis) {
    // The y fraction is turned over because groups lay out from the top down.
    const glm::vec2 f = AnchorFraction(a);
    return axis == Axis::Horizontal ? f.x : 1.0f - f.y;
}
}  // namespace

void LayoutElement::CopyFrom(const SceneComponent& original) {
    const auto& o = static_cast<const LayoutElement&>(original);
    ignoreLayout = o.ignoreLayout;
    minWidth = o.minWidth;
    minHeight = o.minHeight;
    preferredWidth = o.preferredWidth;
    preferredHeight = o.preferredHeight;
    flexibleWidth = o.flexibleWidth;
    flexibleHeight = o.flexibleHeight;
}

// ---- LayoutUtility -----------------------------------------------------------------

float LayoutUtility::GetPreferredSize(UiRect& rect, Axis axis) {
    SceneObject& o = rect.object();
    const LayoutElement* e = ElementOf(o);
    const float minSize = e ? (axis == Axis::Horizontal ? e->minWidth : e->minHeight) : -1;
    if (e) {
        const float preferred = axis == Axis::Horizontal ? e->preferredWidth : e->preferredHeight;
        if (preferred >= 0) return std::max(preferred, minSize);
    }
    // Without one, the largest wish among the enabled graphics and groups counts. The last `max`
    // turns "no wish" (-1) into 0.
    float best = -1;
    o.ForEachComponent<Graphic>([&](Graphic* g) {
        if (g->enabled()) best = std::max(best, g->PreferredSize(axis));
    });
    o.ForEachComponent<LayoutGroup>([&](LayoutGroup* g) {
        if (g->enabled()) best = std::max(best, g->PreferredSize(axis));
    });
    best = std::max(best, minSize);
    return std::max(best, 0.0f);
}

// Only a `LayoutElement` can make a child flexible; a nested group does not pass on the
// flexibility of its own children.
float LayoutUtility::GetFlexibleSize(UiRect& rect, Axis axis) {
    const LayoutElement* e = ElementOf(rect.object());
    if (!e) return 0;
    return std::max(0.0f, axis == Axis::Horizontal ? e->flexibleWidth : e->flexibleHeight);
}

// ---- LayoutGroup -------------------------------------------------------------------

void LayoutGroup::ApplyLayout() {
    CalculateLayoutInputHorizontal();
    SetLayoutHorizontal();
    CalculateLayoutInputVertical();
    SetLayoutVertical();
}

UiRect& LayoutGroup::rectTransform() const { return RectOf(object()); }

// Returns a buffer that the next call on the same group refills, so don't keep the reference or
// change the list through other calls while looping. Inactive children, those about to be
// destroyed, those without a `UiRect` and those that opt out take up no space.
const std::vector<UiRect*>& LayoutGroup::rectChildren() const {
    std::vector<UiRect*>& out = rectChildren_;
    out.clear();
    for (Transform* t : transform().children()) {
        SceneObject& c = t->object();
        if (!c.activeInHierarchy() || c.IsDestroyRequested()) continue;
        UiRect* r = c.GetComponent<UiRect>();
        if (!r) continue;
        if (const LayoutElement* e = ElementOf(c); e && e->ignoreLayout) continue;
        out.push_back(r);
    }
    return out;
}

// `pos` runs from the parent's left or top edge to the child's near edge, padding included. A
// negative `size` keeps the child's present size.
void LayoutGroup::SetChildAlongAxis(UiRect& child, Axis axis, float pos, float size) {
    const int a = A(axis);
    // Read before the anchors move, since a child stretched between its anchors changes size once
    // they meet.
    const float current = child.rect().size[a];
    const float anchor = axis == Axis::Horizontal ? 0.0f : 1.0f;
    // With both anchors on the same edge, `sizeDelta` is the child's whole size along this axis.
    child.anchorMin.SetAt(a, anchor);
    child.anchorMax.SetAt(a, anchor);
    child.sizeDelta.SetAt(a, size >= 0 ? size : current);
    const float s = child.sizeDelta[a];
    glm::vec2 p = child.anchoredPosition();
    // The position is that of the pivot, and y grows upwards. At `pos` 10, size 40 and pivot 0.5,
    // x becomes 30 and y becomes -30.
    p[a] = axis == Axis::Horizontal ? pos + s * child.pivot->x : -(pos + s * (1 - child.pivot->y));
    child.SetAnchoredPosition(p);
}

float LayoutGroup::InnerSize(Axis axis) const {
    const float size = rectTransform().rect().size[A(axis)];
    return size - (axis == Axis::Horizontal ? padding.horizontal() : padding.vertical());
}

// Shares out the space left by alignment: 200 inside and 140 needed leaves 60, so centred content
// starts 30 after the padding. Content that is too large gives a negative share and sticks out on
// both sides when centred.
float LayoutGroup::GetStartOffset(Axis axis, float requiredSpace) const {
    const float nearPad = axis == Axis::Horizontal ? padding.left : padding.top;
    return nearPad + (InnerSize(axis) - requiredSpace) * AlignFromNearEdge(childAlignment, axis);
}

void LayoutGroup::CopyFrom(const SceneComponent& original) {
    const auto& o = static_cast<const LayoutGroup&>(original);
    padding = o.padding;
    childAlignment = o.childAlignment;
}

// ---- horizontal and vertical groups --------------------------------------------------

float HorizontalOrVerticalLayoutGroup::ChildSize(UiRect& child, Axis axis) const {
    const bool control = axis == Axis::Horizontal ? childControlWidth : childControlHeight;
    return control ? LayoutUtility::GetPreferredSize(child, axis) : child.rect().size[A(axis)];
}

void HorizontalOrVerticalLayoutGroup::Arrange(Axis axis) {
    const std::vector<UiRect*>& children = rectChildren();
    if (children.empty()) return;
    const bool control = axis == Axis::Horizontal ? childControlWidth : childControlHeight;
    const bool expand = axis == Axis::Horizontal ? childForceExpandWidth : childForceExpandHeight;
    // True for width in a horizontal group and for height in a vertical one.
    const bool mainAxis = (axis == Axis::Vertical) == vertical_;
    const float inner = InnerSize(axis);
    const float nearPad = axis == Axis::Horizontal ? padding.left : padding.top;
    const float align = AlignFromNearEdge(childAlignment, axis);

    // Across the main axis, children don't affect each other. Stretching to the full inner size
    // takes both control and expand; otherwise the child is only aligned.
    if (!mainAxis) {
        for (UiRect* c : children) {
            const float size = control && expand ? inner : ChildSize(*c, axis);
            SetChildAlongAxis(*c, axis, nearPad + (inner - size) * align, control ? size : -1);
        }
        return;
    }

    std::vector<float>& sizes = sizes_;
    sizes.clear();
    // The early return above keeps `size() - 1` from wrapping round at zero.
    float total = spacing * static_cast<float>(children.size() - 1);
    float flexTotal = 0;
    for (UiRect* c : children) {
        sizes.push_back(ChildSize(*c, axis));
        total += sizes.back();
        flexTotal += control ? LayoutUtility::GetFlexibleSize(*c, axis) : 0;
    }
    // Negative when the children don't fit. They are not shrunk; alignment decides which side they
    // overflow.
    const float spare = inner - total;
    float slotExtra = 0;
    float pos = nearPad + spare * align;
    // Flexible children come before force-expand and take all the spare room by weight: 100 spare
    // with weights 1 and 3 adds 25 and 75. The row is then full, so it starts at the padding.
    if (spare > 0 && control && flexTotal > 0) {
        for (size_t i = 0; i < children.size(); ++i)
            sizes[i] += spare * LayoutUtility::GetFlexibleSize(*children[i], axis) / flexTotal;
        pos = nearPad;
    } else if (spare > 0 && expand) {
        // Otherwise each child gets an equal wider slot: 60 spare among three adds 20 to each.
        slotExtra = spare / static_cast<float>(children.size());
        pos = nearPad;
    }
    for (size_t i = 0; i < children.size(); ++i) {
        const float slot = sizes[i] + slotExtra;
        // A controlled child fills its slot. An uncontrolled one keeps its size and is aligned
        // within it: 40 wide in a slot of 60 sits 10 in when centred.
        const float size = control ? slot : sizes[i];
        SetChildAlongAxis(*children[i], axis, pos + (slot - size) * align, control ? size : -1);
        pos += slot + spacing;
    }
}

// Adds up sizes along the main axis and takes the largest across it. Flexible weights and
// force-expand don't count, since they only share out spare room.
float HorizontalOrVerticalLayoutGroup::PreferredSize(Axis axis) {
    const std::vector<UiRect*>& children = rectChildren();
    const bool mainAxis = (axis == Axis::Vertical) == vertical_;
    float size = 0;
    for (UiRect* c : children) {
        const float s = ChildSize(*c, axis);
        size = mainAxis ? size + s : std::max(size, s);
    }
    if (mainAxis && !children.empty()) size += spacing * static_cast<float>(children.size() - 1);
    return size + (axis == Axis::Horizontal ? padding.horizontal() : padding.vertical());
}

void HorizontalOrVerticalLayoutGroup::CopyFrom(const SceneComponent& original) {
    LayoutGroup::CopyFrom(original);
    const auto& o = static_cast<const HorizontalOrVerticalLayoutGroup&>(original);
    spacing = o.spacing;
    childControlWidth = o.childControlWidth;
    childControlHeight = o.childControlHeight;
    childForceExpandWidth = o.childForceExpandWidth;
    childForceExpandHeight = o.childForceExpandHeight;
}

// ---- grid ----------------------------------------------------------------------------

namespace {
// Rounds up, so 7 children in rows of 3 need 3 rows.
int CeilDiv(int a, int b) { return b <= 0 ? a : (a + b - 1) / b; }
}  // namespace

glm::ivec2 GridLayoutGroup::CellCounts() const {
    const int n = static_cast<int>(rectChildren().size());
    if (n == 0) return {0, 0};
    const glm::vec2 size = rectTransform().rect().size;
    int cx = 1, cy = 1;
    if (constraint == Constraint::FixedColumnCount) {
        cx = std::max(1, constraintCount);
        cy = CeilDiv(n, cx);
    } else if (constraint == Constraint::FixedRowCount) {
        cy = std::max(1, constraintCount);
        cx = CeilDiv(n, cy);
    } else {
        // Counts the cells that fit. The gap is added to the space because the last cell has none
        // after it: 320 with cells of 100 and gaps of 10 gives 330 / 110 = 3. The 0.001 absorbs
        // rounding on exact fits, and cells without extent get a huge count that is clamped to the
        // number of children below.
        auto fit = [](float space, float cell, float gap) {
            if (cell + gap <= 0) return 1 << 20;
            return std::max(1, static_cast<int>(std::floor((space + gap + 0.001f) / (cell + gap))));
        };
        cx = fit(size.x - padding.horizontal(), cellSize.x, spacing.x);
        cy = fit(size.y - padding.vertical(), cellSize.y, spacing.y);
    }
    // The counts actually used by the children.
    if (startAxis == Axis::Horizontal) {
        // Cut down to the children present, so alignment works on the cells in use: 2 children
        // where 5 fit give one row of 2. The other count is worked out again from this one.
        const int perRow = std::clamp(cx, 1, n);
        return {perRow, CeilDiv(n, perRow)};
    }
    const int perColumn = std::clamp(cy, 1, n);
    return {CeilDiv(n, perColumn), perColumn};
}

void GridLayoutGroup::Arrange(Axis axis) {
    const std::vector<UiRect*>& children = rectChildren();
    if (children.empty()) return;
    // This call refills the buffer behind `children` with the same list, so the reference stays
    // good.
    const glm::ivec2 counts = CellCounts();
    const int a = A(axis);
    const float required = static_cast<float>(counts[a]) * cellSize[a] + static_cast<float>(counts[a] - 1) * spacing[a];
    const float start = GetStartOffset(axis, required);
    const bool fromRight = startCorner == Corner::UpperRight || startCorner == Corner::LowerRight;
    const bool fromBottom = startCorner == Corner::LowerLeft || startCorner == Corner::LowerRight;
    for (size_t i = 0; i < children.size(); ++i) {
        const int k = static_cast<int>(i);
        int x, y;
        // Child 4 in rows of 3 lands in column 1 of row 1, both counted from 0.
        if (startAxis == Axis::Horizontal) {
            x = k % counts.x;
            y = k / counts.x;
        } else {
            x = k / counts.y;
            y = k % counts.y;
        }
        // Mirrors the index, so filling starts at the far side and a short last row or column
        // keeps to that side.
        if (fromRight) x = counts.x - 1 - x;
        if (fromBottom) y = counts.y - 1 - y;
        const int cell = axis == Axis::Horizontal ? x : y;
        // The cell size is applied to each child, whatever size it had or prefers.
        SetChildAlongAxis(*children[i], axis, start + (cellSize[a] + spacing[a]) * static_cast<float>(cell), cellSize[a]);
    }
}

float GridLayoutGroup::PreferredSize(Axis axis) {
    const int n = static_cast<int>(rectChildren().size());
    const int a = A(axis);
    const float pad = axis == Axis::Horizontal ? padding.horizontal() : padding.vertical();
    if (n == 0) return pad;
    int count;
    // With a flexible constraint the width can't come from `CellCounts`, which reads the very
    // width being asked for. A near-square grid is assumed instead: 7 children give 3 columns.
    if (axis == Axis::Horizontal) {
        count = constraint == Constraint::FixedColumnCount ? std::max(1, constraintCount)
                : constraint == Constraint::FixedRowCount  ? CeilDiv(n, std::max(1, constraintCount))
                                                           : static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
    } else {
        // Uses the rectangle's present width when the constraint is flexible, so the width must be
        // set before the height is asked for.
        count = CellCounts().y;
    }
    return pad + static_cast<float>(count) * cellSize[a] + static_cast<float>(count - 1) * spacing[a];
}

void GridLayoutGroup::CopyFrom(const SceneComponent& original) {
    LayoutGroup::CopyFrom(original);
    const auto& o = static_cast<const GridLayoutGroup&>(original);
    startCorner = o.startCorner;
    startAxis = o.startAxis;
    cellSize = o.cellSize;
    spacing = o.spacing;
    constraint = o.constraint;
    constraintCount = o.constraintCount;
}

// ---- fitter ---------------------------------------------------------------------------

void ContentSizeFitter::Fit() {
    UiRect& r = RectOf(object());
    if (horizontalFit == FitMode::PreferredSize)
        r.SetSizeWithCurrentAnchors(Axis::Horizontal, LayoutUtility::GetPreferredWidth(r));
    if (verticalFit == FitMode::PreferredSize)
        r.SetSizeWithCurrentAnchors(Axis::Vertical, LayoutUtility::GetPreferredHeight(r));
}

void ContentSizeFitter::CopyFrom(const SceneComponent& original) {
    const auto& o = static_cast<const ContentSizeFitter&>(original);
    horizontalFit = o.horizontalFit;
    verticalFit = o.verticalFit;
}

// Handles this element alone and does not go down to its children. A group can resize its
// children, so run parents before them, or nested groups will measure old rectangles.
void RunLayoutOn(SceneObject& element) {
    if (!element.activeInHierarchy()) return;
    // The fitter goes first because groups place their children within the element's own
    // rectangle.
    if (ContentSizeFitter* f = element.GetComponent<ContentSizeFitter>(); f && f->enabled()) f->Fit();
    element.ForEachComponent<LayoutGroup>([](LayoutGroup* g) {
        if (g->enabled()) g->ApplyLayout();
    });
}

}  // namespace rf
