#include "ui/canvas_helper.h"

#include "platform/render/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_rect.h"

namespace rf {

glm::vec3 CanvasHelper::WorldToUISpace(Canvas* parentCanvas, const glm::vec3& worldPos) {
    Camera* cam = Camera::main();
    if (!cam || !parentCanvas) return worldPos;
    const glm::vec3 screen = cam->WorldToScreenPoint(worldPos);
    glm::vec2 local{0, 0};
    // The canvas's rectangle maps screen points through the canvas's own camera.
    if (!RectOf(parentCanvas->object()).ScreenToLocal(glm::vec2(screen), local)) return worldPos;
    return parentCanvas->transform().TransformPoint(glm::vec3(local, 0));
}

}  // namespace rf
