// PageShop: the skin shop's swipe pager. Its object holds the pages side by
// side; dragging the pointer moves it sideways, and on release it slides to
// the nearest page (page p shows at `initPos` + p page widths to the left,
// `index` = -p). In void mode it ignores the pointer: the shop is closed or a
// random unlock is sweeping. The page dots follow the page shown.
#pragma once

#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/curve.h"
#include "platform/core/object.h"

namespace rf {

class ScrollIndication;
class UiRect;

class PageShop : public SceneComponent {
public:
    static inline Weak<PageShop> pageShop;

    std::function<void()> loop;  // the per-frame action: nothing (void mode) or the drag handler
    bool modeVoid = false;
    glm::vec3 delta{0, 0, 0};    // the last drag step, canvas units
    glm::vec3 lastPos{0, 0, 0};  // the pointer where it was last seen, pixels
    AnimationCurve slideAnimation = AnimationCurve::EaseInOut(0, 0, 1, 1);  // easing of the snap, over 0..1
    Weak<UiRect> root;  // its width is the width of one page
    std::vector<Weak<SceneObject>> buttonsContainers;
    glm::vec3 initPos{0, 0, 0};  // local position showing page 0
    Weak<ScrollIndication> indic;
    float speedSlide = 1.0f;  // curve units per second
    bool hasinit = false;
    int index = 0;  // the page shown, as 0 or a negative number
    float sensi = 0.1f;   // kept for the scene's settings; nothing reads it
    int numberChild = 0;  // kept for the scene's settings; nothing reads it

    void Init();
    void SetModeVoid();
    void SetModeNormal();
    // Shows page `p` at once (a negative p shows page 0; beyond the last, the last).
    void ForceSlide(int p);
    FrameTask slide(glm::vec3 startPoint, glm::vec3 targetPoint);

    // The page a release at local x `localX` snaps to, as an `index` (0 or
    // below), for pages `pageWidth` wide and `containers` pages.
    static int SnapIndex(float localX, float pageWidth, int containers);
    // The `index` ForceSlide takes page `p` to.
    static int ForcedIndex(int p, int containers);

    void OnCreate() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    void Drag();
    float PageWidth() const;
    // Canvas units per screen pixel along the pager's x.
    float UnitsPerPixel() const;
};

}  // namespace rf
