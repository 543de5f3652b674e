#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/input.h"
#include "platform/render/camera.h"
#include "platform/ui/event_system.h"
#include "platform/ui/layout.h"

namespace rf {

namespace {
std::vector<Weak<Canvas>>& Registry() {
    static std::vector<Weak<Canvas>> canvases;
    return canvases;
}
int g_nextRegistration = 0;

Camera* CameraOf(const Canvas& c) {
    if (Camera* cam = c.worldCamera.Get()) return cam;
    return c.renderMode == Canvas::RenderMode::WorldSpace ? Camera::main() : nullptr;
}

// Lays out what is under `o`, whose rectangle is `own` (empty when it has
// no UiRect) once its own layout has run: nothing below changes it, so each
// child is placed in it without climbing the tree again.
void LayoutChildren(SceneObject& o, const RectF& own) {
    for (Transform* child : o.transform().children()) {
        SceneObject& c = child->object();
        if (!c.activeInHierarchy()) continue;
        UiRect* r = c.GetComponent<UiRect>();
        if (r) r->ApplyPose(own);
        RunLayoutOn(c);
        LayoutChildren(c, r ? r->RectWithin(own) : RectF{});
    }
}

void LayoutTree(SceneObject& canvas) {
    RunLayoutOn(canvas);
    const UiRect* r = canvas.GetComponent<UiRect>();
    LayoutChildren(canvas, r ? r->rect() : RectF{});
}
}  // namespace

// ---- Canvas ------------------------------------------------------------------------

bool Canvas::isRootCanvas() const {
    Transform* p = transform().parent();
    return !p || p->object().GetComponentInParent<Canvas>() == nullptr;
}

glm::vec2 Canvas::screenSize() {
    return {static_cast<float>(std::max(1, Input::screenWidth())), static_cast<float>(std::max(1, Input::screenHeight()))};
}

glm::vec2 Canvas::canvasSize() const { return screenSize() / std::max(scaleFactor, 1e-6f); }

glm::mat4 Canvas::ScreenFromWorld() const {
    if (!isRootCanvas()) {
        if (Transform* p = transform().parent())
            if (Canvas* above = p->object().GetComponentInParent<Canvas>()) return above->ScreenFromWorld();
    }
    Camera* cam = CameraOf(*this);
    if (renderMode == RenderMode::ScreenSpaceOverlay || !cam) return glm::mat4(1);
    if (renderMode == RenderMode::ScreenSpaceCamera) {
        // Canvas units to pixels, exact (the plane fills the camera's view).
        const glm::vec2 screen = screenSize();
        glm::mat4 s = glm::translate(glm::mat4(1), glm::vec3(screen * 0.5f, 0));
        s = glm::scale(s, glm::vec3(scaleFactor, scaleFactor, 1));
        return s * transform().worldToLocalMatrix();
    }
    const glm::vec2 size = screenSize();
    glm::mat4 viewport(1);
    viewport[0][0] = size.x * 0.5f;
    viewport[1][1] = size.y * 0.5f;
    viewport[3][0] = size.x * 0.5f;
    viewport[3][1] = size.y * 0.5f;
    return viewport * cam->projectionMatrix() * cam->viewMatrix();
}

void Canvas::UpdateRootPose() {
    if (!isRootCanvas()) return;
    if (CanvasScaler* s = object().GetComponent<CanvasScaler>(); s && s->enabled())
        scaleFactor = s->ScaleFor(screenSize());
    if (renderMode == RenderMode::WorldSpace) return;
    UiRect& r = RectOf(object());
    r.anchorMin = r.anchorMax = r.pivot = {0.5f, 0.5f};
    r.sizeDelta = canvasSize();

    const glm::vec2 screen = screenSize();
    glm::vec3 position(screen * 0.5f, 0);
    glm::quat rotation(1, 0, 0, 0);
    float worldPerUnit = scaleFactor;
    if (Camera* cam = CameraOf(*this); cam && renderMode == RenderMode::ScreenSpaceCamera) {
        const glm::vec3 f = cam->transform().forward();
        const glm::vec3 u = cam->transform().up();
        const glm::vec3 right = glm::normalize(glm::cross(f, u));  // the picture's right
        position = cam->transform().position() + f * planeDistance;
        rotation = glm::quat_cast(glm::mat3(right, u, -f));
        const float worldPerPixel = 2 * planeDistance * std::tan(glm::radians(cam->fieldOfView) * 0.5f) / screen.y;
        worldPerUnit = worldPerPixel * scaleFactor;
    }
    Transform& t = transform();
    t.SetPosition(position);
    t.SetRotation(rotation);
    glm::vec3 parentScale(1);
    if (Transform* p = t.parent()) parentScale = p->lossyScale();
    auto safe = [](float v) { return std::abs(v) < 1e-12f ? 1e-12f : v; };
    t.SetLocalScale({worldPerUnit / safe(parentScale.x), worldPerUnit / safe(parentScale.y), worldPerUnit / safe(parentScale.z)});
}

namespace {
// What orders one root canvas among the others.
struct DrawOrderKey {
    Canvas* canvas;
    bool overlay;
    float planeDistance;
    int sortingOrder;
    int registration;
    bool operator==(const DrawOrderKey&) const = default;
};
bool DrawnBefore(const DrawOrderKey& a, const DrawOrderKey& b) {
    // Camera and world canvases first (farther planes first), overlays last.
    if (a.overlay != b.overlay) return !a.overlay;
    if (!a.overlay && a.planeDistance != b.planeDistance) return a.planeDistance > b.planeDistance;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
    return a.registration < b.registration;
}
}  // namespace

const std::vector<Canvas*>& Canvas::RootCanvasesInDrawOrder() {
    static std::vector<DrawOrderKey> keys, kept;
    static std::vector<Canvas*> order;
    auto& reg = Registry();
    std::erase_if(reg, [](const Weak<Canvas>& w) { return w.Get() == nullptr; });
    keys.clear();
    for (const Weak<Canvas>& w : reg) {
        Canvas* c = w.Get();
        if (!c->isActiveAndEnabled() || c->object().IsDestroyRequested() || !c->isRootCanvas()) continue;
        keys.push_back({c, c->renderMode == RenderMode::ScreenSpaceOverlay || !CameraOf(*c), c->planeDistance,
                        c->sortingOrder, c->registration_});
    }
    if (keys == kept) return order;
    kept = keys;
    // A stable insertion sort: a handful of canvases, and no buffer to allocate.
    for (size_t i = 1; i < keys.size(); ++i)
        for (size_t j = i; j > 0 && DrawnBefore(keys[j], keys[j - 1]); --j) std::swap(keys[j], keys[j - 1]);
    order.clear();
    for (const DrawOrderKey& k : keys) order.push_back(k.canvas);
    return order;
}

void Canvas::ForceUpdateCanvases() {
    // By index: laying a canvas out may bring another in, which orders them again.
    const std::vector<Canvas*>& order = RootCanvasesInDrawOrder();
    for (size_t i = 0; i < order.size(); ++i) {
        Canvas* c = order[i];
        c->UpdateRootPose();
        LayoutTree(c->object());
    }
}

void Canvas::OnCreate() {
    RectOf(object());
    EventSystem::Ensure();
}

void Canvas::OnEnable() {
    registration_ = g_nextRegistration++;
    Registry().emplace_back(this);
}

void Canvas::OnDisable() {
    std::erase_if(Registry(), [this](const Weak<Canvas>& w) { return w.Get() == this || w.Get() == nullptr; });
}

void Canvas::CopyFrom(const SceneComponent& original) {
    const auto& o = static_cast<const Canvas&>(original);
    renderMode = o.renderMode;
    worldCamera = o.worldCamera;
    planeDistance = o.planeDistance;
    sortingOrder = o.sortingOrder;
    scaleFactor = o.scaleFactor;
}

// ---- CanvasScaler ------------------------------------------------------------------

float CanvasScaler::ScaleFor(glm::vec2 screen) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    const float logW = std::log2(screen.x / referenceResolution.x);
    const float logH = std::log2(screen.y / referenceResolution.y);
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(logW + (logH - logW) * match);
}

void CanvasScaler::CopyFrom(const SceneComponent& original) {
    const auto& o = static_cast<const CanvasScaler&>(original);
    uiScaleMode = o.uiScaleMode;
    referenceResolution = o.referenceResolution;
    matchWidthOrHeight = o.matchWidthOrHeight;
    scaleFactor = o.scaleFactor;
}

// ---- CanvasGroup -------------------------------------------------------------------

void CanvasGroup::CopyFrom(const SceneComponent& original) {
    const auto& o = static_cast<const CanvasGroup&>(original);
    alpha = o.alpha;
    interactable = o.interactable;
    blocksRaycasts = o.blocksRaycasts;
    ignoreParentGroups = o.ignoreParentGroups;
}

namespace {
// Folds the groups on one object into `s`; true when they end the walk up.
bool ApplyGroups(const SceneObject& o, float& alpha, bool& interactable, bool& blocks) {
    bool stop = false;
    o.ForEachComponent<CanvasGroup>([&](const CanvasGroup* g) {
        if (!g->enabled()) return;
        alpha *= g->alpha;
        interactable = interactable && g->interactable;
        blocks = blocks && g->blocksRaycasts;
        stop = stop || g->ignoreParentGroups;
    });
    return stop;
}
}  // namespace

GroupState GroupStateOf(const SceneObject& object) {
    GroupState s;
    for (const Transform* t = &object.transform(); t; t = t->parent())
        if (ApplyGroups(t->object(), s.alpha, s.interactable, s.blocksRaycasts)) break;
    return s;
}

// ---- walking the canvases ----------------------------------------------------------

namespace {
// One buffer per level of the walk in progress (walks may nest), kept.
class ChildBuffer {
public:
    ChildBuffer() {
        // Room for the depths a UI tree has, made at the first walk.
        while (Pool().size() < std::max(kDepths, Depth() + 1)) {
            Pool().push_back(std::make_unique<std::vector<Transform*>>());
            Pool().back()->reserve(kRoom);
        }
        buffer_ = Pool()[Depth()++].get();
    }
    ~ChildBuffer() { --Depth(); }
    ChildBuffer(const ChildBuffer&) = delete;
    ChildBuffer& operator=(const ChildBuffer&) = delete;
    std::vector<Transform*>* operator->() { return buffer_; }
    std::vector<Transform*>& operator*() { return *buffer_; }

private:
    static constexpr size_t kRoom = 64;    // children a buffer has room for from the start
    static constexpr size_t kDepths = 24;  // levels of the walk with a buffer from the start
    static std::vector<std::unique_ptr<std::vector<Transform*>>>& Pool() {
        static std::vector<std::unique_ptr<std::vector<Transform*>>> pool;
        return pool;
    }
    static size_t& Depth() {
        static size_t depth = 0;
        return depth;
    }
    std::vector<Transform*>* buffer_;
};

// `parentWorld` is the parent's world matrix (null for the canvas): an
// element's is that times its local matrix, as Transform composes it, so the
// walk need not climb to the root for each element.
void Visit(SceneObject& o, const UiNode& parent, const glm::mat4& screenFromWorld, const glm::mat4* parentWorld,
           const UiNodeVisitor& fn) {
    if (!o.activeInHierarchy() || o.IsDestroyRequested()) return;
    UiNode n = parent;
    n.object = &o;
    n.rect = o.GetComponent<UiRect>();
    float alpha = 1;
    bool interactable = true, blocks = true;
    if (ApplyGroups(o, alpha, interactable, blocks)) {
        n.alpha = alpha;
        n.interactable = interactable;
        n.blocksRaycasts = blocks;
    } else {
        n.alpha *= alpha;
        n.interactable = n.interactable && interactable;
        n.blocksRaycasts = n.blocksRaycasts && blocks;
    }
    const glm::mat4 world =
        parentWorld ? *parentWorld * o.transform().localMatrix() : o.transform().localToWorldMatrix();
    n.toScreen = PlaneHomography(screenFromWorld * world);
    fn(n);
    if (const RectMask* m = o.GetComponent<RectMask>(); m && m->enabled() && n.rect) {
        const RectF r = n.rect->rect();
        const glm::vec2 c[4] = {MapPoint(n.toScreen, r.min), MapPoint(n.toScreen, {r.min.x, r.max().y}),
                                MapPoint(n.toScreen, r.max()), MapPoint(n.toScreen, {r.max().x, r.min.y})};
        glm::vec2 lo = c[0], hi = c[0];
        for (const glm::vec2& p : c) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        const RectF bounds = RectF::FromMinMax(lo, hi);
        n.clip = n.clipped ? n.clip.Intersect(bounds) : bounds;
        n.clipped = true;
    }
    // Children may be added or reordered by callbacks; walk a copy, kept in
    // a buffer of this depth of the walk that keeps its room from frame to frame.
    ChildBuffer children;
    children->assign(o.transform().children().begin(), o.transform().children().end());
    for (Transform* child : *children)
        Visit(child->object(), n, screenFromWorld, child->parent() == &o.transform() ? &world : nullptr, fn);
}
}  // namespace

void VisitUi(UiNodeVisitor fn) {
    const std::vector<Canvas*>& order = Canvas::RootCanvasesInDrawOrder();
    for (size_t i = 0; i < order.size(); ++i) {
        Canvas* c = order[i];
        UiNode root;
        root.canvas = c;
        Visit(c->object(), root, c->ScreenFromWorld(), nullptr, fn);
    }
}

}  // namespace rf
