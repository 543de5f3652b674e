// CanvasHelper: where a point of the 3D world shows on a canvas.
#pragma once

#include <glm/glm.hpp>

namespace rf {

class Canvas;

namespace CanvasHelper {
// The world position, on `parentCanvas`'s plane, of the canvas point under
// which the main camera sees `worldPos` (a UI element placed there covers
// it). `worldPos` itself when there is no main camera or canvas.
glm::vec3 WorldToUISpace(Canvas* parentCanvas, const glm::vec3& worldPos);
}  // namespace CanvasHelper

}  // namespace rf
