// GridScalar: a grid layout that works out its cell size from the space it
// has (columns across its width, rows down its height), can make the cells
// square and then grows its own rectangle to fit them.
#pragma once

#include <glm/glm.hpp>

#include "platform/ui/layout.h"

namespace rf {

class GridScalar : public GridLayoutGroup {
public:
    bool sqareSize = true;      // square cells; the rectangle grows to fit
    bool flexibleWidth = true;  // kept for the scene's settings; nothing reads it
    bool flexibleHeight = true; // kept for the scene's settings; nothing reads it
    int ColumnCount = 12;
    int RowCount = 20;
    int minRowCount = 1;
    int minColumnCount = 1;

    // Before each horizontal and each vertical pass.
    void UpdateCellSize();
    // Cell width and height for ColumnCount x RowCount in the rectangle.
    glm::vec2 CalculateSize();

    void CalculateLayoutInputHorizontal() override { UpdateCellSize(); }
    void CalculateLayoutInputVertical() override { UpdateCellSize(); }
    void CopyFrom(const SceneComponent& original) override;
};

}  // namespace rf
