// Drawing the canvases: every graphic's mesh, mapped to screen pixels with
// its canvas groups' alpha, batched by texture and clip rectangle into the
// UI draw list the renderer draws over the 3D picture.
#include <atomic>

#include "platform/ui/event_system.h"
#include "platform/ui/font.h"
#include "platform/ui/graphic.h"

namespace rf {

int NewUiTextureId() {
    static std::atomic<int> next{1};
    return next++;
}

namespace {
// Textures the current draw list refers to stay alive until the next build;
// both lists keep their room from frame to frame.
std::vector<std::shared_ptr<const void>>& KeptAlive() {
    static std::vector<std::shared_ptr<const void>> kept;
    return kept;
}
std::vector<std::shared_ptr<const void>>& NextKeptAlive() {
    static std::vector<std::shared_ptr<const void>> next;
    return next;
}
}  // namespace

void EventSystem::BuildDrawList() {
    Font::BeginFrame();
    Canvas::ForceUpdateCanvases();
    UiDrawList& list = UiDrawList::Current();
    list.Clear();
    std::vector<std::shared_ptr<const void>>& kept = NextKeptAlive();
    kept.clear();

    // The command being filled (null until a mesh with vertices comes), and
    // one graphic's mesh, kept with its room.
    UiDrawCommand* pending = nullptr;
    static UiMesh mesh;

    VisitUi([&](const UiNode& n) {
        if (!n.rect || n.alpha <= 0) return;
        const RectF r = n.rect->rect();
        UiPopulateContext context;
        const glm::vec2 c = r.center();
        context.pixelsPerUnit = glm::length(MapPoint(n.toScreen, c + glm::vec2(1, 0)) - MapPoint(n.toScreen, c));
        const glm::vec4 clip = n.clipped ? glm::vec4(n.clip.min, n.clip.size) : glm::vec4(0, 0, -1, -1);
        n.object->ForEachComponent<Graphic>([&](Graphic* g) {
            if (!g->enabled()) return;
            mesh.texture = nullptr;
            mesh.keepAlive.reset();
            mesh.vertices.clear();
            g->Populate(mesh, r, context);
            if (mesh.vertices.empty()) return;
            if (!pending || pending->texture != mesh.texture || pending->clipRect != clip)
                pending = &list.Append(mesh.texture, clip);
            if (mesh.keepAlive) kept.push_back(mesh.keepAlive);
            for (UiVertex v : mesh.vertices) {
                v.pos = MapPoint(n.toScreen, v.pos);
                v.color.a *= n.alpha;
                pending->vertices.push_back(v);
            }
        });
    });
    mesh.keepAlive.reset();
    std::swap(KeptAlive(), kept);
    kept.clear();
}

}  // namespace rf
