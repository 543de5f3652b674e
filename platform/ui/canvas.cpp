#include "platform/ui/canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <typeinfo>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/input.h"
#include "platform/render/camera.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text.h"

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

namespace {
// What the layout and the canvas walk read, and how a change of it is seen.
// Most of it is seen as it is made: every element under the root canvases is
// a watched transform, whose position, children, activeness and components
// count their edits (and, for an element that can be hit or holds one that
// can, its rotation and scale), and the rectangles and ray-cast flags are
// UiFields, which count theirs. The rest is recorded as a stream of words
// after each pass and compared with a fresh one at each check, and it is
// small: the root canvases with their screen, scaler and camera, and the
// settings of the few components that steer the layout or the ray cast
// (layout groups, layout elements, fitters, canvas groups, scroll views,
// nested canvases), with the texts and graphics whose preferred sizes a
// layout group or fitter reads.
class LayoutStamp {
public:
    // Starts recording (the stream keeps its room) or comparing.
    void Begin(bool record) {
        record_ = record;
        same_ = true;
        at_ = 0;
        if (record) words_.clear();
    }
    // False as soon as a compared word differs (the comparison may stop).
    bool same() const { return same_; }
    bool ended() const { return same_ && at_ == words_.size(); }

    // Kept small enough to inline: a check compares some hundred words.
    void Word(uint64_t w) {
        if (record_) {
            Record(w);
            return;
        }
        same_ = same_ && at_ < words_.size() && words_[at_] == w;
        ++at_;
    }
    void Ptr(const void* p) { Word(reinterpret_cast<uintptr_t>(p)); }
    void Bool(bool b) { Word(b ? 1 : 0); }
    void Int(int i) { Word(static_cast<uint64_t>(static_cast<int64_t>(i))); }
    void Float(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        Word(bits);
    }
    void Vec(glm::vec2 v) {
        Float(v.x);
        Float(v.y);
    }
    void Mat(const glm::mat4& m) {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) Float(m[c][r]);
    }
    void String(const std::string& s) {
        // FNV-1a over the bytes, and the length.
        uint64_t h = 1469598103934665603ull;
        for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ull;
        Word(h);
        Word(s.size());
    }

private:
    [[gnu::noinline]] void Record(uint64_t w) { words_.push_back(w); }

    std::vector<uint64_t> words_;
    size_t at_ = 0;
    bool record_ = true;
    bool same_ = true;
};

uint64_t g_layoutPasses = 0;

// What a component is to the layout and the walk, worked out once per class.
enum class Kind : uint8_t { Other, Rect, Text, Graphic, LineGroup, GridGroup, Group, Element, Fitter, Group2, Scroll, Canvas };

Kind KindOf(SceneComponent* c) {
    struct Known {
        const std::type_info* type = nullptr;
        Kind kind = Kind::Other;
    };
    static std::array<Known, 64> known;
    const std::type_info* type = &typeid(*c);
    size_t i = (reinterpret_cast<uintptr_t>(type) >> 4) % known.size();
    for (size_t n = 0; n < known.size(); ++n, i = (i + 1) % known.size()) {
        if (known[i].type == type) return known[i].kind;
        if (!known[i].type) break;
    }
    Kind kind = Kind::Other;
    if (dynamic_cast<UiRect*>(c)) kind = Kind::Rect;
    else if (dynamic_cast<Text*>(c)) kind = Kind::Text;
    else if (dynamic_cast<Graphic*>(c)) kind = Kind::Graphic;
    else if (dynamic_cast<HorizontalOrVerticalLayoutGroup*>(c)) kind = Kind::LineGroup;
    else if (dynamic_cast<GridLayoutGroup*>(c)) kind = Kind::GridGroup;
    else if (dynamic_cast<LayoutGroup*>(c)) kind = Kind::Group;
    else if (dynamic_cast<LayoutElement*>(c)) kind = Kind::Element;
    else if (dynamic_cast<ContentSizeFitter*>(c)) kind = Kind::Fitter;
    else if (dynamic_cast<CanvasGroup*>(c)) kind = Kind::Group2;
    else if (dynamic_cast<ScrollView*>(c)) kind = Kind::Scroll;
    else if (dynamic_cast<Canvas*>(c)) kind = Kind::Canvas;
    // A full table (more classes than it has room for) just asks again.
    if (!known[i].type) known[i] = {type, kind};
    return kind;
}

void StampGroupSettings(LayoutStamp& s, const LayoutGroup& g) {
    s.Float(g.padding.left);
    s.Float(g.padding.right);
    s.Float(g.padding.top);
    s.Float(g.padding.bottom);
    s.Int(static_cast<int>(g.childAlignment));
}

// A component whose settings are compared at each check: one that steers the
// layout or the ray cast, or a graphic whose preferred sizes are `measured`
// (read by a layout group or fitter).
struct Steering {
    SceneComponent* component;
    Kind kind;
    bool measured;
};
bool Steers(Kind k, bool measured) {
    switch (k) {
        case Kind::Text:
        case Kind::Graphic: return measured;
        case Kind::Rect:
        case Kind::Other: return false;
        default: return true;
    }
}

void StampSettings(LayoutStamp& s, const Steering& st) {
    SceneComponent* c = st.component;
    s.Ptr(c);
    s.Bool(c->enabled());
    switch (st.kind) {
        case Kind::Text: {
            // What its preferred sizes come from (the width it wraps at is
            // its rectangle's, a UiField).
            const auto* text = static_cast<const Text*>(c);
            s.String(text->text);
            s.String(text->fontFile);
            s.Int(static_cast<int>(text->fontStyle));
            s.Int(text->fontSize);
            s.Float(text->lineSpacing);
            s.Int(static_cast<int>(text->horizontalOverflow));
            s.Bool(text->bestFit);
            s.Int(text->minSize);
            s.Int(text->maxSize);
            break;
        }
        case Kind::Graphic: {
            auto* g = static_cast<Graphic*>(c);
            if (g->enabled()) {
                s.Float(g->PreferredSize(Axis::Horizontal));
                s.Float(g->PreferredSize(Axis::Vertical));
            }
            break;
        }
        case Kind::LineGroup: {
            const auto* h = static_cast<const HorizontalOrVerticalLayoutGroup*>(c);
            StampGroupSettings(s, *h);
            s.Float(h->spacing);
            s.Bool(h->childControlWidth);
            s.Bool(h->childControlHeight);
            s.Bool(h->childForceExpandWidth);
            s.Bool(h->childForceExpandHeight);
            break;
        }
        case Kind::GridGroup: {
            const auto* grid = static_cast<const GridLayoutGroup*>(c);
            StampGroupSettings(s, *grid);
            s.Int(static_cast<int>(grid->startCorner));
            s.Int(static_cast<int>(grid->startAxis));
            s.Vec(grid->cellSize);
            s.Vec(grid->spacing);
            s.Int(static_cast<int>(grid->constraint));
            s.Int(grid->constraintCount);
            break;
        }
        case Kind::Group: StampGroupSettings(s, *static_cast<const LayoutGroup*>(c)); break;
        case Kind::Element: {
            const auto* e = static_cast<const LayoutElement*>(c);
            s.Bool(e->ignoreLayout);
            s.Float(e->minWidth);
            s.Float(e->minHeight);
            s.Float(e->preferredWidth);
            s.Float(e->preferredHeight);
            s.Float(e->flexibleWidth);
            s.Float(e->flexibleHeight);
            break;
        }
        case Kind::Fitter: {
            const auto* f = static_cast<const ContentSizeFitter*>(c);
            s.Int(static_cast<int>(f->horizontalFit));
            s.Int(static_cast<int>(f->verticalFit));
            break;
        }
        case Kind::Group2: {
            const auto* cg = static_cast<const CanvasGroup*>(c);
            s.Bool(cg->interactable);
            s.Bool(cg->blocksRaycasts);
            s.Bool(cg->ignoreParentGroups);
            break;
        }
        case Kind::Scroll: s.Bool(static_cast<const ScrollView*>(c)->raycastTarget); break;
        case Kind::Canvas: {
            const auto* nested = static_cast<const Canvas*>(c);
            s.Int(static_cast<int>(nested->renderMode));
            s.Float(nested->scaleFactor);
            break;
        }
        case Kind::Rect:
        case Kind::Other: break;
    }
}

// What the last pass left: the stream, the components compared at each
// check, the elements watched, and the edit counts the pass ended on.
struct LayoutWatch {
    LayoutStamp stamp;
    std::vector<Steering> steering;
    std::vector<Weak<SceneObject>> watched;  // unwatched at the next record
    uint64_t placeEdits = 0;
    uint64_t turnEdits = 0;
    uint64_t fieldEdits = 0;
};
LayoutWatch& Watch() {
    static LayoutWatch watch;
    return watch;
}

// What a subtree holds for the ray cast: something it can hit now, and
// something it could hit were no canvas group to let the casts through.
struct Hittable {
    bool now = false;
    bool withoutGroups = false;
};

// Watches one element and what is below it, and records the components
// that steer; `sized` when a layout group above reads the preferred sizes of
// its graphics, `blocks` when the groups above let the ray cast hit it. An
// element's rotation and scale (which no layout reads) count only when it or
// something below can be hit, as they move what the ray cast hits; and the
// settings of a canvas group only when something below could be.
Hittable WatchTree(LayoutWatch& w, SceneObject& o, bool sized, bool blocks) {
    w.watched.emplace_back(&o);
    Transform& t = o.transform();
    if (!o.activeInHierarchy() || o.IsDestroyRequested()) {
        t.SetWatch(Transform::kWatchPlace);
        return {};
    }
    bool groupHere = false;
    bool measured = sized;  // a fitter or group here reads them too
    bool hasRect = false;
    bool ownBlocks = true, ignoreParents = false;
    for (const auto& owned : o.components()) {
        const Kind k = KindOf(owned.get());
        if (k == Kind::LineGroup || k == Kind::GridGroup || k == Kind::Group) groupHere = groupHere || owned->enabled();
        if (k == Kind::LineGroup || k == Kind::GridGroup || k == Kind::Group || k == Kind::Fitter)
            measured = measured || owned->enabled();
        if (k == Kind::Rect) hasRect = true;
        if (k == Kind::Group2 && owned->enabled()) {
            const auto* cg = static_cast<const CanvasGroup*>(owned.get());
            ownBlocks = ownBlocks && cg->blocksRaycasts;
            ignoreParents = ignoreParents || cg->ignoreParentGroups;
        }
    }
    blocks = ignoreParents ? ownBlocks : blocks && ownBlocks;
    Hittable hit;
    for (const auto& owned : o.components()) {
        SceneComponent* c = owned.get();
        const Kind k = KindOf(c);
        // (A root canvas's own settings are among the canvases' words.)
        const bool root = k == Kind::Canvas && static_cast<const Canvas*>(c)->isRootCanvas();
        if (k != Kind::Group2 && !root && Steers(k, measured)) {
            w.steering.push_back({c, k, measured});
            StampSettings(w.stamp, w.steering.back());
        }
        if (!hasRect || !c->enabled()) continue;
        if (((k == Kind::Text || k == Kind::Graphic) && static_cast<const Graphic*>(c)->raycastTarget) ||
            (k == Kind::Scroll && static_cast<const ScrollView*>(c)->raycastTarget))
            hit = {hit.now || blocks, true};
    }
    for (Transform* child : t.children()) {
        const Hittable below = WatchTree(w, child->object(), groupHere, blocks);
        hit = {hit.now || below.now, hit.withoutGroups || below.withoutGroups};
    }
    if (hit.withoutGroups)
        for (const auto& owned : o.components())
            if (KindOf(owned.get()) == Kind::Group2) {
                w.steering.push_back({owned.get(), Kind::Group2, measured});
                StampSettings(w.stamp, w.steering.back());
            }
    t.SetWatch(Transform::kWatchPlace | (hit.now ? Transform::kWatchTurn : 0));
    return hit;
}

// The words of the active root canvases as they are now.
void StampCanvases(LayoutStamp& s) {
    const std::vector<Canvas*>& order = Canvas::RootCanvasesInDrawOrder();
    s.Vec(Canvas::screenSize());
    s.Word(order.size());
    for (Canvas* c : order) {
        s.Ptr(c);
        s.Int(static_cast<int>(c->renderMode));
        s.Float(c->scaleFactor);
        s.Float(c->planeDistance);
        if (const CanvasScaler* sc = c->object().GetComponent<CanvasScaler>()) {
            s.Bool(sc->enabled());
            s.Int(static_cast<int>(sc->uiScaleMode));
            s.Vec(sc->referenceResolution);
            s.Float(sc->matchWidthOrHeight);
            s.Float(sc->scaleFactor);
        }
        if (Camera* cam = CameraOf(*c); cam && c->renderMode != Canvas::RenderMode::ScreenSpaceOverlay) {
            s.Mat(cam->transform().localToWorldMatrix());
            s.Mat(cam->projectionMatrix());
            s.Float(cam->fieldOfView);
        }
        if (Transform* p = c->transform().parent()) s.Mat(p->localToWorldMatrix());
        if (!s.same()) return;
    }
}
}  // namespace

void Canvas::ForceUpdateCanvases() {
    // By index: laying a canvas out may bring another in, which orders them again.
    const std::vector<Canvas*>& order = RootCanvasesInDrawOrder();
    for (size_t i = 0; i < order.size(); ++i) {
        Canvas* c = order[i];
        c->UpdateRootPose();
        LayoutTree(c->object());
    }
    LayoutWatch& w = Watch();
    for (const Weak<SceneObject>& o : w.watched)
        if (SceneObject* object = o.Get()) object->transform().SetWatch(0);
    w.watched.clear();
    w.steering.clear();
    w.stamp.Begin(true);
    StampCanvases(w.stamp);
    for (Canvas* c : order) WatchTree(w, c->object(), false, true);
    w.placeEdits = Transform::watchedPlaceEdits();
    w.turnEdits = Transform::watchedTurnEdits();
    w.fieldEdits = UiFieldEdits();
    ++g_layoutPasses;
}

bool Canvas::UpdateCanvasesIfChanged() {
    LayoutWatch& w = Watch();
    if (g_layoutPasses > 0 && Transform::watchedPlaceEdits() == w.placeEdits && UiFieldEdits() == w.fieldEdits) {
        // No element was edited in a way the layout reads: what is left to
        // compare are the canvases and the components that steer.
        LayoutStamp& s = w.stamp;
        s.Begin(false);
        StampCanvases(s);
        for (const Steering& st : w.steering) {
            if (!s.same()) break;
            StampSettings(s, st);
        }
        if (s.ended()) {
            // Rotations or scales of what can be hit changed: the layout
            // stands, the screen mapping of what is below them does not.
            if (Transform::watchedTurnEdits() != w.turnEdits) {
                w.turnEdits = Transform::watchedTurnEdits();
                ++g_layoutPasses;
            }
            return false;
        }
    }
    ForceUpdateCanvases();
    return true;
}

uint64_t Canvas::layoutPasses() { return g_layoutPasses; }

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

bool GroupInteractableOf(const SceneObject& object) {
    // GroupStateOf(object).interactable, stopping at the first group that
    // refuses: nothing above it can make it interactable again.
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        bool refused = false, stop = false;
        t->object().ForEachComponent<CanvasGroup>([&](const CanvasGroup* g) {
            if (!g->enabled()) return;
            refused = refused || !g->interactable;
            stop = stop || g->ignoreParentGroups;
        });
        if (refused) return false;
        if (stop) return true;
    }
    return true;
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
