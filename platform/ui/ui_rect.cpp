/*
 * Works out the size and place of UI elements from their anchors, and maps points between an
 * element and the screen. Sizes are computed on request by walking up the parents, while positions
 * are written to the transform by PlaceAt. It remembers what it wrote, so that a later move by
 * other code can be told apart and kept. The screen queries first call RefreshChain, which brings
 * the ancestors up to date from the outermost inwards, and then map through ScreenMatrix.
 */
#include "platform/ui/ui_rect.h"

#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/layout.h"

namespace rf {

namespace {
// The canvas on this very object when it is a root screen-space canvas: its
// rectangle is the screen's, not its anchors'.
const Canvas* DrivingCanvas(const SceneObject& o) {
    const Canvas* c = o.GetComponent<Canvas>();
    if (c && c->isRootCanvas() && c->renderMode != Canvas::RenderMode::WorldSpace) return c;
    return nullptr;
}
}  // namespace

UiRect& RectOf(SceneObject& object) {
    if (UiRect* r = object.GetComponent<UiRect>()) return *r;
    return *object.AddComponent<UiRect>();
}

// Looks at the direct parent only. Where it has no UiRect, the size code counts the parent as
// zero-sized.
UiRect* UiRect::parentRect() const {
    Transform* p = transform().parent();
    return p ? p->object().GetComponent<UiRect>() : nullptr;
}

// Keeps overwriting `found` on the way up, so the topmost canvas wins; the search includes this
// object.
Canvas* UiRect::rootCanvas() const {
    Canvas* found = nullptr;
    for (Transform* t = &transform(); t; t = t->parent())
        if (Canvas* c = t->object().GetComponent<Canvas>()) found = c;
    return found;
}

RectF UiRect::rect() const {
    if (const Canvas* c = DrivingCanvas(object())) return SizedRect(c->canvasSize());
    const UiRect* parent = parentRect();
    return SizedRect((parent ? parent->rect().size : glm::vec2(0)) * (anchorMax - anchorMin) + sizeDelta);
}

RectF UiRect::RectWithin(const RectF& parentRect) const {
    if (const Canvas* c = DrivingCanvas(object())) return SizedRect(c->canvasSize());
    return SizedRect(parentRect.size * (anchorMax - anchorMin) + sizeDelta);
}

glm::vec2 UiRect::AnchorReference() const {
    const UiRect* parent = parentRect();
    return AnchorReferenceWithin(parent ? parent->rect() : RectF{});
}

// The point, in the parent's coordinates, that the anchored position is measured from. For a
// parent from -100 to 100, anchors 0 and 1 and a pivot of 0.5 give 0.
glm::vec2 UiRect::AnchorReferenceWithin(const RectF& pr) const {
    const glm::vec2 lo = pr.min + pr.size * anchorMin;
    const glm::vec2 hi = pr.min + pr.size * anchorMax;
    return lo + (hi - lo) * pivot;
}

// Reports a move made through the transform before any layout has taken it in, and stores nothing.
// If 50 was written for a reference of 40 and the transform is now at 65, the answer is 25.
glm::vec2 UiRect::anchoredPosition() const {
    const glm::vec3 lp = transform().localPosition();
    if (hasWritten_ && (lp.x != written_.x || lp.y != written_.y)) return glm::vec2(lp) - lastRef_;
    if (!hasWritten_ && !explicit_ && (lp.x != 0 || lp.y != 0)) return glm::vec2(lp) - AnchorReference();
    return anchored_;
}

// Reads the anchors and pivot to place the element at once, so set those first, as Stretch and
// Place do.
void UiRect::SetAnchoredPosition(glm::vec2 position) {
    // What the next layout places the element by, as a field it reads.
    if (anchored_ != position || !explicit_) ++ui_detail::fieldEdits;
    anchored_ = position;
    explicit_ = true;
    if (DrivingCanvas(object())) return;
    const glm::vec2 ref = AnchorReference();
    const glm::vec2 p = ref + position;
    transform().SetLocalPosition({p, transform().localPosition().z});
    written_ = p;
    lastRef_ = ref;
    hasWritten_ = true;
}

void UiRect::ApplyPose() {
    if (DrivingCanvas(object())) return;
    PlaceAt(AnchorReference());
}

void UiRect::ApplyPose(const RectF& parentRect) {
    if (DrivingCanvas(object())) return;
    PlaceAt(AnchorReferenceWithin(parentRect));
}

// A move is measured from lastRef_, the reference it was made against. With 50 written at
// reference 40, a move to 65 and a new reference of 60, the offset becomes 25 and the element
// lands at 85. Using the new reference would mix the parent's change into the offset.
void UiRect::PlaceAt(glm::vec2 ref) {
    const glm::vec3 lp = transform().localPosition();
    if (hasWritten_) {
        // Game code moved the transform since the last layout: keep the move.
        if (lp.x != written_.x || lp.y != written_.y) anchored_ = glm::vec2(lp) - lastRef_;
    } else if (!explicit_ && (lp.x != 0 || lp.y != 0)) {
        // First layout of an element placed through its transform (a clone
        // made at a position); an untouched one sits on its anchors.
        anchored_ = glm::vec2(lp) - ref;
    }
    const glm::vec2 p = ref + anchored_;
    if (p.x != lp.x || p.y != lp.y) transform().SetLocalPosition({p, lp.z});
    written_ = p;
    lastRef_ = ref;
    hasWritten_ = true;
}

// Solves the size formula for sizeDelta on one axis: 150 wanted in a parent of 200 with anchors
// spanning half gives 150 - 100 = 50.
void UiRect::SetSizeWithCurrentAnchors(Axis axis, float size) {
    const int a = static_cast<int>(axis);
    const UiRect* parent = parentRect();
    const float parentSize = parent ? parent->rect().size[a] : 0;
    const glm::vec2 span = anchorMax - anchorMin;
    glm::vec2 delta = sizeDelta;
    delta[a] = size - parentSize * span[a];
    sizeDelta = delta;
}

void UiRect::SetSize(glm::vec2 size) {
    const UiRect* parent = parentRect();
    SetSizeWithin(parent ? parent->rect() : RectF{}, size);
}

void UiRect::SetSizeWithin(const RectF& parentRect, glm::vec2 size) {
    sizeDelta = size - parentRect.size * (anchorMax - anchorMin);
}

// Margins of 10 left and 20 right give a sizeDelta of -30, so a parent 200 wide leaves 170. With a
// pivot of 0.5 the position is 10 - 15 = -5.
void UiRect::Stretch(float left, float bottom, float right, float top) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    const glm::vec2 offsetMin{left, bottom};
    const glm::vec2 offsetMax{-right, -top};
    sizeDelta = offsetMax - offsetMin;
    SetAnchoredPosition(offsetMin + sizeDelta * pivot);
}

// With both anchors on one point the parent's size drops out, so sizeDelta is the size itself.
void UiRect::Place(glm::vec2 anchor, glm::vec2 pivotFraction, glm::vec2 position, glm::vec2 size) {
    anchorMin = anchorMax = anchor;
    pivot = pivotFraction;
    sizeDelta = size;
    SetAnchoredPosition(position);
}

void UiRect::RefreshChain() {
    std::vector<SceneObject*> chain;
    for (Transform* t = &transform(); t; t = t->parent()) {
        chain.push_back(&t->object());
        if (DrivingCanvas(t->object())) break;
    }
    if (Canvas* c = rootCanvas()) c->UpdateRootPose();
    // Outermost first: a pose depends on the parent's rectangle, and an object's layout runs
    // before the next one down is posed.
    for (size_t i = chain.size(); i-- > 0;) {
        SceneObject& o = *chain[i];
        if (UiRect* r = o.GetComponent<UiRect>()) r->ApplyPose();
        RunLayoutOn(o);
    }
}

// Refreshes nothing itself. Without a canvas the world matrix is used alone.
glm::mat3 UiRect::ScreenMatrix() const {
    const Canvas* c = rootCanvas();
    const glm::mat4 world = transform().localToWorldMatrix();
    return PlaneHomography(c ? c->ScreenFromWorld() * world : world);
}

std::array<glm::vec2, 4> UiRect::ScreenCorners() {
    RefreshChain();
    const glm::mat3 m = ScreenMatrix();
    const RectF r = rect();
    return {MapPoint(m, r.min), MapPoint(m, {r.min.x, r.max().y}), MapPoint(m, r.max()),
            MapPoint(m, {r.max().x, r.min.y})};
}

// The upright box around the four corners, so for a rotated element it is larger than the element.
RectF UiRect::screenRect() {
    const auto c = ScreenCorners();
    glm::vec2 lo = c[0], hi = c[0];
    for (const glm::vec2& p : c) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return RectF::FromMinMax(lo, hi);
}

glm::vec2 UiRect::LocalToScreen(glm::vec2 local) {
    RefreshChain();
    return MapPoint(ScreenMatrix(), local);
}

bool UiRect::ScreenToLocal(glm::vec2 screen, glm::vec2& local) {
    RefreshChain();
    const glm::mat3 m = ScreenMatrix();
    // A matrix this close to singular, as with a scale of 0, has no usable inverse; `local` is
    // then left unset.
    if (std::abs(glm::determinant(m)) < 1e-12f) return false;
    local = MapPoint(glm::inverse(m), screen);
    return true;
}

bool UiRect::ContainsScreenPoint(glm::vec2 screen) {
    glm::vec2 local;
    return ScreenToLocal(screen, local) && rect().Contains(local);
}

void UiRect::CopyFrom(const SceneComponent& original) {
    const auto& o = static_cast<const UiRect&>(original);
    anchorMin = o.anchorMin;
    anchorMax = o.anchorMax;
    pivot = o.pivot;
    sizeDelta = o.sizeDelta;
    // Takes in a move the original's layout has not seen yet. hasWritten_ is cleared because
    // written_ and lastRef_ do not describe a pose made from these values.
    anchored_ = o.anchoredPosition();
    explicit_ = true;
    hasWritten_ = false;
}

}  // namespace rf
