/*
 * Derives a grid's cell size from its rectangle, and in square mode the rectangle's size from the
 * cell. UpdateCellSize first works out the count that the constraint leaves open, then has
 * CalculateSize divide the space, and only then resizes the rectangle. That order matters because
 * each pass measures the rectangle the previous one may have changed.
 */
#include "ui/grid_scalar.h"

#include <algorithm>

#include "platform/ui/ui_rect.h"

namespace rf {
namespace {
// Rounds up for a partly filled last line: 7 children in 3 columns give (7 + 2) / 3 = 3 rows.
int CeilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : a; }
}  // namespace

void GridScalar::CopyFrom(const SceneComponent& original) {
    GridLayoutGroup::CopyFrom(original);
    const auto& o = static_cast<const GridScalar&>(original);
    sqareSize = o.sqareSize;
    flexibleWidth = o.flexibleWidth;
    flexibleHeight = o.flexibleHeight;
    ColumnCount = o.ColumnCount;
    RowCount = o.RowCount;
    minRowCount = o.minRowCount;
    minColumnCount = o.minColumnCount;
}

glm::vec2 GridScalar::CalculateSize() {
    const glm::vec2 size = rectTransform().size();
    // Counts below 1 are raised to 1, which keeps the divisions below valid. A width of 1000 with
    // 20 of padding, spacing 10 and 5 columns gives (1000 - 20 - 40) / 5 = 188.
    const int columns = std::max(ColumnCount, 1), rows = std::max(RowCount, 1);
    return {(size.x - padding.horizontal() - spacing.x * static_cast<float>(columns - 1)) / static_cast<float>(columns),
            (size.y - padding.vertical() - spacing.y * static_cast<float>(rows - 1)) / static_cast<float>(rows)};
}

void GridScalar::UpdateCellSize() {
    const int active = static_cast<int>(rectChildren().size());
    if (constraint == Constraint::FixedColumnCount)
        RowCount = std::max(CeilDiv(active, constraintCount), minRowCount);
    else if (constraint == Constraint::FixedRowCount)
        ColumnCount = std::max(CeilDiv(active, constraintCount), minColumnCount);
    glm::vec2 cell = CalculateSize();
    if (sqareSize) {
        UiRect& rect = rectTransform();
        float side = std::min(cell.x, cell.y);
        if (constraint == Constraint::FixedColumnCount) {
            const float rows = static_cast<float>(std::max(RowCount, 1));
            // Cells 50 wide in 3 rows, with padding 10 and spacing 5, need a height of 150 + 10 +
            // 10 = 170.
            rect.SetSizeWithCurrentAnchors(Axis::Vertical, cell.x * rows + padding.vertical() + spacing.y * (rows - 1));
            side = cell.x;
        } else if (constraint == Constraint::FixedRowCount) {
            const float columns = static_cast<float>(std::max(ColumnCount, 1));
            rect.SetSizeWithCurrentAnchors(Axis::Horizontal,
                                           cell.y * columns + padding.horizontal() + spacing.x * (columns - 1));
            side = cell.y;
        }
        // From the next pass on, the grid counts rows.
        constraint = Constraint::FixedColumnCount;
        // CalculateSize divides the width by ColumnCount, so the constraint takes the same number,
        // including one just derived from fixed rows.
        constraintCount = ColumnCount;
        cell = {side, side};
    }
    cellSize = cell;
}

}  // namespace rf
