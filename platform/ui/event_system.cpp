#include "platform/ui/event_system.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/core/time.h"
#include "platform/render/draw_list.h"
#include "platform/ui/graphic.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/selectable.h"

namespace rf {

namespace {
Weak<EventSystem>& Current() {
    static Weak<EventSystem> current;
    return current;
}
}  // namespace

// ---- ray cast ----------------------------------------------------------------------

std::vector<UiRaycastHit> UiRaycastAll(glm::vec2 screen) {
    std::vector<UiRaycastHit> hits;
    UiRaycastAll(screen, hits);
    return hits;
}

namespace {
// An element the ray cast can hit, as the last layout pass left it.
struct RaycastTarget {
    UiRaycastHit hit;
    glm::mat3 fromScreen{1};  // screen pixels to local rectangle coordinates
    RectF rect;               // local
    bool clipped = false;
    RectF clip;  // screen pixels, when clipped
};

// The targets in drawing order, kept until the next layout pass.
struct RaycastTargets {
    std::vector<RaycastTarget> list;
    uint64_t pass = 0;  // the layout pass they were found after
    bool known = false;
};

RaycastTargets& Targets() {
    static RaycastTargets targets;
    return targets;
}

void FindTargets(RaycastTargets& targets) {
    targets.list.clear();
    VisitUi([&](const UiNode& n) {
        if (!n.blocksRaycasts || !n.rect) return;
        Graphic* graphic = nullptr;
        n.object->ForEachComponent<Graphic>([&](Graphic* g) {
            if (!graphic && g->enabled() && g->raycastTarget) graphic = g;
        });
        ScrollView* view = nullptr;
        if (!graphic)
            if (ScrollView* s = n.object->GetComponent<ScrollView>(); s && s->enabled() && s->raycastTarget) view = s;
        if (!graphic && !view) return;
        if (std::abs(glm::determinant(n.toScreen)) < 1e-12f) return;
        targets.list.push_back({{n.object, graphic, view, n.canvas}, glm::inverse(n.toScreen), n.rect->rect(), n.clipped, n.clip});
    });
    targets.pass = Canvas::layoutPasses();
    targets.known = true;
}
}  // namespace

void UiRaycastAll(glm::vec2 screen, std::vector<UiRaycastHit>& hits) {
    // The layout of the last pass stands unless something it reads changed;
    // the targets found after it stand as long.
    Canvas::UpdateCanvasesIfChanged();
    RaycastTargets& targets = Targets();
    if (!targets.known || targets.pass != Canvas::layoutPasses()) FindTargets(targets);
    hits.clear();
    for (size_t i = targets.list.size(); i-- > 0;) {
        const RaycastTarget& t = targets.list[i];
        if (t.clipped && !t.clip.Contains(screen)) continue;
        if (!t.rect.Contains(MapPoint(t.fromScreen, screen))) continue;
        hits.push_back(t.hit);
    }
}

bool PointerOverUI::IsPointerOverUIObject() { return IsScreenPointOverUIObject(Input::pointerPosition()); }

bool PointerOverUI::IsScreenPointOverUIObject(glm::vec2 screen) {
    // Asked every frame while the pointer is held: the hits go into a kept buffer.
    static std::vector<UiRaycastHit> hits;
    UiRaycastAll(screen, hits);
    for (const UiRaycastHit& h : hits)
        if (h.graphic) return true;
    return false;
}

Selectable* ControlAbove(SceneObject* object) {
    for (Transform* t = object ? &object->transform() : nullptr; t; t = t->parent())
        if (Selectable* found = [&] {
                Selectable* first = nullptr;
                t->object().ForEachComponent<Selectable>([&](Selectable* s) {
                    if (!first && s->isActiveAndEnabled()) first = s;
                });
                return first;
            }())
            return found;
    return nullptr;
}

ScrollView* ScrollViewAbove(SceneObject* object) {
    for (Transform* t = object ? &object->transform() : nullptr; t; t = t->parent())
        if (ScrollView* s = t->object().GetComponent<ScrollView>(); s && s->isActiveAndEnabled()) return s;
    return nullptr;
}

// ---- EventSystem -------------------------------------------------------------------

EventSystem& EventSystem::Ensure() {
    if (EventSystem* e = Current().Get()) return *e;
    SceneObject* o = CreateObject("EventSystem");
    o->MakePersistent();
    // First among the persistent roots: its hooks run before everyone else's.
    o->transform().SetAsFirstSibling();
    EventSystem* e = o->AddComponent<EventSystem>();
    Current() = e;
    return *e;
}

EventSystem* EventSystem::current() { return Current().Get(); }

Selectable* EventSystem::currentSelected() const { return selected_.Get(); }
Selectable* EventSystem::hovered() const { return hovered_.Get(); }
Selectable* EventSystem::pressed() const { return pressed_.Get(); }

void EventSystem::SetHovered(Selectable* s) {
    Selectable* old = hovered_.Get();
    if (old == s) return;
    if (old) old->OnPointerExit();
    hovered_ = s;
    if (s) s->OnPointerEnter();
}

void EventSystem::SetSelected(Selectable* s) {
    Selectable* old = selected_.Get();
    if (old == s) return;
    if (old) old->Deselect();
    selected_ = s;
    if (s) s->Select();
}

EventList<Selectable&>& EventSystem::Clicks() {
    static EventList<Selectable&> clicks;
    return clicks;
}

void EventSystem::OnFrame() {
    // The layout is brought up to date for the frame's picture; with nothing
    // drawn (a simulated attempt) the ray casts lay out what they need.
    if (UiDrawList::Current().wanted()) Canvas::ForceUpdateCanvases();
    Graphic::AdvanceFades(Time::deltaTime(), Time::unscaledDeltaTime());
    RoutePointer();
    Selectable::All(selectables_);
    for (Selectable* s : selectables_) s->RefreshState();
}

void EventSystem::RoutePointer() {
    const glm::vec2 pos = Input::pointerPosition();
    const bool down = Input::GetPointerDown();
    const bool held = Input::GetPointer();
    const bool up = Input::GetPointerUp();
    SceneObject* top = nullptr;
    if (down || held || up) {
        UiRaycastAll(pos, hits_);
        if (!hits_.empty()) top = hits_.front().object;
    }
    Selectable* over = ControlAbove(top);
    // Phones have no hover: a control counts the pointer as inside only
    // while it is down.
    SetHovered(over);

    if (down) {
        if (Selectable* p = pressed_.Get()) p->OnPointerUp();
        pressActive_ = true;
        pressPosition_ = pos;
        dragging_ = false;
        pressed_ = over;
        eligibleForClick_ = over != nullptr;
        dragTarget_ = ScrollViewAbove(top);
        if (over) over->OnPointerDown();
        SetSelected(over);
        if (over || dragTarget_.Get()) Input::SetPointerCapturedByUI(true);
    }
    if (pressActive_ && held) {
        ScrollView* view = dragTarget_.Get();
        if (view && !dragging_ && glm::length(pos - pressPosition_) >= dragThreshold) {
            // The press turns into a drag: the control under it will not click.
            dragging_ = true;
            view->BeginDrag(pressPosition_);
            if (Selectable* p = pressed_.Get()) p->OnPointerUp();
            pressed_.Reset();
            eligibleForClick_ = false;
        }
        if (dragging_ && view) view->Drag(pos);
    }
    if (pressActive_ && up) {
        if (Selectable* p = pressed_.Get()) {
            p->OnPointerUp();
            if (eligibleForClick_ && over == p) {
                Clicks().Invoke(*p);
                p->OnPointerClick();
            }
        }
        if (ScrollView* view = dragTarget_.Get(); view && dragging_) {
            view->Drag(pos);
            view->EndDrag();
        }
        pressed_.Reset();
        dragTarget_.Reset();
        dragging_ = false;
        pressActive_ = false;
        eligibleForClick_ = false;
        SetHovered(nullptr);
    }
}

void EventSystem::OnAfterFrame() {
    if (UiDrawList::Current().wanted()) BuildDrawList();
}

void EventSystem::OnDestroyed() {
    if (Current().Get() == this) Current().Reset();
    UiDrawList::Current().Clear();
}

}  // namespace rf
