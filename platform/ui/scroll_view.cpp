/*
 * Scrolls a content rectangle under a viewport, doing its arithmetic in the viewport's local
 * coordinates. ContentBounds and ViewBounds feed CalculateOffset, which gives the correction back
 * into bounds, and MoveContent turns a viewport step into an anchored position. BeginDrag records
 * where pointer and content started, Drag places the content from those two points, and EndDrag
 * hands over to OnFrame. OnFrame measures the velocity during a drag and afterwards spends it on
 * gliding, springing back or stopping at an edge.
 */
#include "platform/ui/scroll_view.h"

#include <cmath>

#include "platform/core/time.h"
#include "platform/ui/canvas.h"

namespace rf {

namespace {
constexpr float kStopSpeed = 1;  // viewport units per second below which movement stops

// Shortens an overshoot so that it nears the view size but never reaches it. With a view of 100,
// an overshoot of 100 gives (1 - 1 / 1.55) * 100, about 35.5. The sign follows the overshoot.
float RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1 - 1 / (std::abs(overStretching) * 0.55f / viewSize + 1)) * viewSize * (overStretching < 0 ? -1.0f : 1.0f);
}

// Critically damped spring step; `decay` approximates exp(-x), so the result depends little on the
// frame rate. With smoothTime 0.1 and dt 0.02, x is 0.4 and decay about 0.67.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    const float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    float out = target + (change + temp) * decay;
    // Reaching or passing the target ends the motion there, so the spring never swings to the
    // other side.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = 0;
    }
    return out;
}
}  // namespace

UiRect& ScrollView::viewRect() {
    if (UiRect* v = viewport.Get()) return *v;
    return RectOf(object());
}

void ScrollView::OnCreate() {
    RectOf(object());
    if (!object().GetComponent<RectMask>()) object().AddComponent<RectMask>();
}

RectF ScrollView::ViewBounds() { return viewRect().rect(); }

RectF ScrollView::ContentBounds() {
    UiRect* c = content.Get();
    if (!c) return {};
    c->RefreshChain();
    UiRect& view = viewRect();
    const glm::mat4 m = view.transform().worldToLocalMatrix() * c->transform().localToWorldMatrix();
    const RectF r = c->rect();
    // All four corners are transformed, because under rotation any of them can become the
    // outermost one.
    const glm::vec2 corners[4] = {r.min, {r.min.x, r.max().y}, r.max(), {r.max().x, r.min.y}};
    glm::vec2 lo(1e30f), hi(-1e30f);
    for (const glm::vec2& p : corners) {
        const glm::vec2 q = glm::vec2(m * glm::vec4(p, 0, 1));
        lo = glm::min(lo, q);
        hi = glm::max(hi, q);
    }
    RectF b = RectF::FromMinMax(lo, hi);
    // Content smaller than the view behaves as if as large, around its pivot.
    const glm::vec2 viewSize = ViewBounds().size;
    // With a view of 100 and content of 60, the excess is 40: pivot 0 adds it all on the high
    // side, pivot 1 all on the low side, 0.5 adds 20 to both. Small content thus rests at its
    // pivot's side.
    for (int a = 0; a < 2; ++a) {
        const float excess = viewSize[a] - b.size[a];
        if (excess > 0) {
            b.min[a] -= excess * c->pivot[a];
            b.size[a] = viewSize[a];
        }
    }
    return b;
}

// Tests the bounds as if the content had already moved by `delta`. For a view of 0..100 and
// content of 0..300, a delta of 20 leaves a gap at the low edge and returns -20; a delta of -220
// puts the high edge at 80 and returns 20.
glm::vec2 ScrollView::CalculateOffset(glm::vec2 delta) {
    glm::vec2 offset(0);
    if (movementType == MovementType::Unrestricted || !content.Get()) return offset;
    const RectF b = ContentBounds();
    const RectF v = ViewBounds();
    const bool axes[2] = {horizontal, vertical};
    for (int a = 0; a < 2; ++a) {
        if (!axes[a]) continue;
        const float lo = b.min[a] + delta[a];
        const float hi = b.max()[a] + delta[a];
        if (lo > v.min[a])
            offset[a] = v.min[a] - lo;
        else if (hi < v.max()[a])
            offset[a] = v.max()[a] - hi;
    }
    return offset;
}

glm::vec2 ScrollView::ContentPosition() {
    UiRect* c = content.Get();
    if (!c) return {0, 0};
    return glm::vec2(viewRect().transform().InverseTransformPoint(c->transform().position()));
}

void ScrollView::MoveContent(glm::vec2 delta) {
    UiRect* c = content.Get();
    if (!c || (delta.x == 0 && delta.y == 0)) return;
    // The w of 0 makes this a direction, so the viewport's own position does not leak into the
    // step.
    const glm::vec4 world = viewRect().transform().localToWorldMatrix() * glm::vec4(delta, 0, 0);
    glm::vec2 local(world);
    if (Transform* p = c->transform().parent()) local = glm::vec2(p->worldToLocalMatrix() * world);
    c->SetAnchoredPosition(c->anchoredPosition() + local);
}

void ScrollView::BeginDrag(glm::vec2 screen) {
    if (!content.Get()) return;
    if (!viewRect().ScreenToLocal(screen, pointerStart_)) return;
    contentStart_ = ContentPosition();
    // Pressing stops a glide that is still running.
    velocity = {0, 0};
    dragging_ = true;
}

void ScrollView::Drag(glm::vec2 screen) {
    if (!dragging_ || !content.Get()) return;
    glm::vec2 local;
    if (!viewRect().ScreenToLocal(screen, local)) return;
    // Measured from the press and not from the last event, so a pointer that ran past an edge must
    // come back the same way before the content follows.
    glm::vec2 position = contentStart_ + (local - pointerStart_);
    const glm::vec2 current = ContentPosition();
    if (!horizontal) position.x = current.x;
    if (!vertical) position.y = current.y;
    const glm::vec2 offset = CalculateOffset(position - current);
    position += offset;
    // `position` is at the edge by now; the shortened overshoot is put back on top, so the content
    // lags behind the pointer.
    if (movementType == MovementType::Elastic) {
        const glm::vec2 viewSize = ViewBounds().size;
        for (int a = 0; a < 2; ++a)
            if (offset[a] != 0) position[a] -= RubberDelta(offset[a], viewSize[a]);
    }
    MoveContent(position - current);
}

// The velocity is kept, since OnFrame glides on with it.
void ScrollView::EndDrag() { dragging_ = false; }

void ScrollView::OnFrame() {
    if (!content.Get()) return;
    const float dt = Time::unscaledDeltaTime();
    // The drag velocity below divides by `dt`.
    if (dt <= 0) return;
    const glm::vec2 offset = CalculateOffset({0, 0});
    if (!dragging_ && (offset != glm::vec2(0) || velocity != glm::vec2(0))) {
        const glm::vec2 current = ContentPosition();
        glm::vec2 position = current;
        for (int a = 0; a < 2; ++a) {
            // Out of bounds the spring replaces the glide on that axis, starting from the glide's
            // velocity.
            if (movementType == MovementType::Elastic && offset[a] != 0) {
                position[a] = SmoothDamp(current[a], current[a] + offset[a], velocity[a], elasticity, dt);
                if (std::abs(velocity[a]) < kStopSpeed) velocity[a] = 0;
            } else if (inertia) {
                // The power makes the slowdown independent of the frame rate: at 0.135, a speed of
                // 1000 falls to 135 after one second, however many frames that took.
                velocity[a] *= std::pow(decelerationRate, dt);
                if (std::abs(velocity[a]) < kStopSpeed) velocity[a] = 0;
                position[a] += velocity[a] * dt;
            } else {
                velocity[a] = 0;
            }
        }
        if (!horizontal) {
            velocity.x = 0;
            position.x = current.x;
        }
        if (!vertical) {
            velocity.y = 0;
            position.y = current.y;
        }
        if (movementType == MovementType::Clamped) {
            // Checked at the new position, before moving, so clamped content is not placed beyond
            // its edge even for one frame.
            const glm::vec2 clamp = CalculateOffset(position - current);
            for (int a = 0; a < 2; ++a)
                if (clamp[a] != 0) velocity[a] = 0;  // stopped by the edge
            position += clamp;
        }
        MoveContent(position - current);
    }
    const glm::vec2 now = ContentPosition();
    if (dragging_ && inertia && hasPrev_) {
        const glm::vec2 newVelocity = (now - prevPosition_) / dt;
        // Blends in the newest speed by dt * 10, which is 20% for a frame of 0.02 s, so one jerky
        // frame does not decide the glide. The cap at 1 keeps long frames from extrapolating.
        velocity = glm::mix(velocity, newVelocity, std::min(1.0f, dt * 10));
    }
    prevPosition_ = now;
    hasPrev_ = true;
    NotifyIfChanged();
}

glm::vec2 ScrollView::normalizedPosition() {
    if (!content.Get()) return {0, 0};
    const RectF b = ContentBounds();
    const RectF v = ViewBounds();
    glm::vec2 out(0);
    for (int a = 0; a < 2; ++a) {
        // The length that does not fit the view. With a view of 0..100 and content of -50..250,
        // 200 is hidden and the result is 50 / 200 = 0.25.
        const float hidden = b.size[a] - v.size[a];
        if (hidden <= 1e-3f)
            out[a] = v.min[a] > b.min[a] + 1e-3f ? 1.0f : 0.0f;
        else
            out[a] = (v.min[a] - b.min[a]) / hidden;
    }
    return out;
}

// The axes are set one after the other, so listeners can be told twice, first with only x changed.
void ScrollView::SetNormalizedPosition(glm::vec2 value) {
    SetHorizontalNormalizedPosition(value.x);
    SetVerticalNormalizedPosition(value.y);
}

// Inverse of normalizedPosition: a value of 0.25 with 200 hidden puts the content's left edge 50
// before the view's. The value is not limited to 0..1 here, and the velocity is left as it is.
void ScrollView::SetHorizontalNormalizedPosition(float value) {
    if (!content.Get()) return;
    const RectF b = ContentBounds();
    const RectF v = ViewBounds();
    const float targetMin = v.min.x - value * (b.size.x - v.size.x);
    MoveContent({targetMin - b.min.x, 0});
    NotifyIfChanged();
}

void ScrollView::SetVerticalNormalizedPosition(float value) {
    if (!content.Get()) return;
    const RectF b = ContentBounds();
    const RectF v = ViewBounds();
    const float targetMin = v.min.y - value * (b.size.y - v.size.y);
    MoveContent({0, targetMin - b.min.y});
    NotifyIfChanged();
}

void ScrollView::NotifyIfChanged() {
    const glm::vec2 n = normalizedPosition();
    // The first call only records a starting value and tells nobody.
    if (!notifiedOnce_) {
        notifiedOnce_ = true;
        lastNotified_ = n;
        return;
    }
    if (glm::all(glm::lessThan(glm::abs(n - lastNotified_), glm::vec2(1e-5f)))) return;
    // Stored before the listeners run, so one that sets the position again is compared with the
    // value it was just given.
    lastNotified_ = n;
    onValueChanged.Invoke(n);
}

// `original` must be a ScrollView. The content and viewport references, the listeners and the
// running motion are not copied, so the copy needs its own content set.
void ScrollView::CopyFrom(const SceneComponent& original) {
    const auto& o = static_cast<const ScrollView&>(original);
    horizontal = o.horizontal;
    vertical = o.vertical;
    movementType = o.movementType;
    elasticity = o.elasticity;
    inertia = o.inertia;
    decelerationRate = o.decelerationRate;
    raycastTarget = o.raycastTarget;
}

}  // namespace rf
