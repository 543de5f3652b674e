/*
 * Turns pointer movement into a sideways shift of the page row and, on release, into a slide to
 * the nearest page. Each frame runs `loop`, which is empty in void mode and calls Drag in normal
 * mode. Drag moves the row, picks `index` with SnapIndex and starts slide; ForceSlide goes to a
 * page directly. Init has to come first, since it records the start position and counts the pages
 * that limit both ways.
 */
#include "shop/soft_page_shop.h"

#include <cmath>
#include <cstdlib>

#include "platform/core/input.h"
#include "platform/core/time.h"
#include "platform/ui/ui_rect.h"
#include "ui/scroll_indication.h"

namespace rf {

void PageShop::OnCreate() { pageShop = this; }

void PageShop::OnDestroyed() {
    // The check keeps a pager that is going away from clearing the entry of a newer one.
    if (pageShop.Get() == this) pageShop.Reset();
}

void PageShop::OnFrame() {
    if (loop) loop();
}

void PageShop::SetModeVoid() {
    modeVoid = true;
    loop = nullptr;
}

void PageShop::SetModeNormal() {
    modeVoid = false;
    loop = [this] { Drag(); };
}

void PageShop::Init() {
    buttonsContainers.clear();
    // The slide target and ForceSlide measure from this point, so Init has to run while page 0 is
    // in place.
    initPos = transform().localPosition();
    SetModeVoid();
    // Every child but the last, from the second-to-last down to the first;
    // pages on their way out (built again this frame) are not counted.
    std::vector<SceneObject*> children;
    for (Transform* child : transform().children())
        if (!child->object().IsDestroyRequested()) children.push_back(&child->object());
    const float width = PageWidth();
    for (int i = static_cast<int>(children.size()) - 2; i >= 0; --i) {
        SceneObject& child = *children[static_cast<size_t>(i)];
        buttonsContainers.emplace_back(&child);
        RectOf(child).SetSizeWithCurrentAnchors(Axis::Horizontal, width);
    }
    if (!hasinit) {
        hasinit = true;
        if (ScrollIndication* dots = indic.Get()) dots->Init(static_cast<int>(buttonsContainers.size()));
    }
}

float PageShop::PageWidth() const {
    const UiRect* r = root.Get();
    return r ? r->size().x : 0.0f;
}

float PageShop::UnitsPerPixel() const {
    UiRect* r = root.Get();
    if (!r) return 1;
    // If one canvas unit covers 2 pixels, the result is 0.5 units per pixel.
    const float pixels = glm::length(r->LocalToScreen({1, 0}) - r->LocalToScreen({0, 0}));
    return pixels > 0 ? 1.0f / pixels : 1.0f;
}

// With pages 400 wide and 3 containers, localX -700 gives nearbyint(-0.75) - 1 = -2, the third
// page. Dragging right past the first page can give a positive i, which becomes 0.
int PageShop::SnapIndex(float localX, float pageWidth, int containers) {
    if (pageWidth <= 0) return 0;
    // The nearest page, halves to the even neighbour.
    int i = static_cast<int>(std::nearbyint((localX + pageWidth) / pageWidth)) - 1;
    if (i > 0) i = 0;
    const int last = containers > 0 ? containers - 1 : 0;
    if (std::abs(i) > last) i = -last;
    return i;
}

int PageShop::ForcedIndex(int p, int containers) {
    int a = p >= 0 ? -p : 0;
    const int last = containers > 0 ? containers - 1 : 0;
    if (std::abs(a) > last) a = -last;
    return a;
}

void PageShop::Drag() {
    const glm::vec3 pointer(Input::pointerPosition(), 0);
    if (Input::GetPointerDown()) {
        // A new drag takes the pager from a slide still running.
        StopAllTasks();
        // Without this the first move would add the distance from the end of the previous drag.
        lastPos = pointer;
    } else if (Input::GetPointer()) {
        // The finger moves in pixels, the pager in canvas units.
        delta = (pointer - lastPos) * UnitsPerPixel();
        glm::vec3 p = transform().localPosition();
        p.x += delta.x;
        transform().SetLocalPosition(p);
        lastPos = pointer;
    }
    if (Input::GetPointerUp()) {
        const float width = PageWidth();
        index = SnapIndex(transform().localPosition().x, width, static_cast<int>(buttonsContainers.size()));
        if (ScrollIndication* dots = indic.Get()) dots->SetActivePage(std::abs(index) + 1);
        // Only one slide may run, or two tasks would both set the position each frame.
        StopAllTasks();
        StartTask(slide(transform().localPosition(), initPos + glm::vec3(width * static_cast<float>(index), 0, 0)));
    }
}

FrameTask PageShop::slide(glm::vec3 startPoint, glm::vec3 targetPoint) {
    float ratio = 0;
    // The test comes before the step, so the last pass has ratio above 1; the clamp keeps t from
    // passing the target.
    while (ratio <= 1) {
        ratio += Time::deltaTime() * speedSlide;
        const float t = glm::clamp(slideAnimation.Evaluate(ratio), 0.0f, 1.0f);
        transform().SetLocalPosition(glm::mix(startPoint, targetPoint, t));
        co_await EndOfFrame{};
    }
}

void PageShop::ForceSlide(int p) {
    StopAllTasks();
    const int a = ForcedIndex(p, static_cast<int>(buttonsContainers.size()));
    index = a;
    if (ScrollIndication* dots = indic.Get()) dots->SetActivePage(std::abs(a) + 1);
    transform().SetLocalPosition(initPos + glm::vec3(PageWidth() * static_cast<float>(a), 0, 0));
}

}  // namespace rf
