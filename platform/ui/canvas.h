// Canvases and what applies to whole subtrees of UI elements.
//
// A root canvas (one with no canvas above it) covers the screen:
//  - ScreenSpaceOverlay: drawn over everything; its world units are screen
//    pixels (the canvas object sits at the screen centre, scaled by the
//    scale factor);
//  - ScreenSpaceCamera: a plane `planeDistance` in front of `worldCamera`,
//    filling its view, so world positions of its elements lie in the 3D
//    scene; without a camera it behaves as an overlay;
//  - WorldSpace: a rectangle placed in the world by its own transform and
//    projected through `worldCamera` (or the main camera).
// The canvas rectangle is the screen size divided by the scale factor, which
// a CanvasScaler on the same object computes from a reference resolution.
//
// CanvasGroup fades and disables a subtree; RectMask clips it.
#pragma once

#include <type_traits>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/object.h"
#include "platform/ui/ui_rect.h"

namespace rf {

class Camera;

class Canvas : public SceneComponent {
public:
    enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    Weak<Camera> worldCamera;
    float planeDistance = 100;  // world units in front of the camera
    int sortingOrder = 0;       // higher draws later (on top) among canvases of a kind
    float scaleFactor = 1;      // pixels per canvas unit; a CanvasScaler overrides it

    bool isRootCanvas() const;
    // Pixels of the screen this canvas covers.
    static glm::vec2 screenSize();
    // Canvas units of the whole canvas (root screen-space canvases).
    glm::vec2 canvasSize() const;
    // Maps world points to homogeneous screen pixels.
    glm::mat4 ScreenFromWorld() const;
    // Places the canvas object for the current screen, scaler and camera.
    void UpdateRootPose();

    // Lays out every active canvas now: scalers, layout groups, fitters and
    // element poses. The event system does this every frame.
    static void ForceUpdateCanvases();
    // Lays the canvases out only when something the layout or the canvas
    // walk reads has changed since the last pass (elements shown, hidden,
    // added, moved or resized, settings or measured texts changed, the screen
    // or a canvas camera changed); true when it laid them out. With nothing
    // changed it costs the same however many elements the canvases hold.
    static bool UpdateCanvasesIfChanged();
    // Goes up with every layout pass, and when a check finds only rotations
    // or scales changed of elements that can be hit (or hold one that can):
    // what was worked out from the canvases' hittable elements and their
    // screen mapping holds while it stays.
    static uint64_t layoutPasses();
    // Active root canvases from the one drawn first to the one drawn last.
    // The order is kept, and worked out again only when a canvas comes or
    // goes or what orders them changes; the list is valid until then.
    static const std::vector<Canvas*>& RootCanvasesInDrawOrder();

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void CopyFrom(const SceneComponent& original) override;

private:
    int registration_ = 0;
};

// Sets the canvas scale factor from the screen size: with ScaleWithScreenSize
// the canvas keeps the reference resolution's width (match 0), height
// (match 1) or a logarithmic blend; with ConstantPixelSize it is `scaleFactor`.
class CanvasScaler : public SceneComponent {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    glm::vec2 referenceResolution{1080, 1920};  // pixels
    float matchWidthOrHeight = 0;               // 0 = width, 1 = height
    float scaleFactor = 1;                      // pixels per unit, ConstantPixelSize only

    float ScaleFor(glm::vec2 screenPixels) const;
    void CopyFrom(const SceneComponent& original) override;
};

// Applies to its object and everything below: alpha multiplies the opacity
// of every graphic, `interactable` false disables every control (they show
// their disabled look and ignore presses, while still catching them), and
// `blocksRaycasts` false hides every graphic from the UI ray cast (presses go
// through to whatever lies below, UI or game). A group with
// `ignoreParentGroups` ignores the groups above it.
class CanvasGroup : public SceneComponent {
public:
    float alpha = 1;  // 0..1
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
    void CopyFrom(const SceneComponent& original) override;
};

// Clips the drawing and the ray cast of everything below its object to its
// rectangle (a scroll view's viewport).
class RectMask : public SceneComponent {};

// The combined effect of every group above (and on) an object.
struct GroupState {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};
GroupState GroupStateOf(const SceneObject& object);
// Only its `interactable`, walking no further than it must.
bool GroupInteractableOf(const SceneObject& object);

// One active element met while walking the canvases in drawing order.
struct UiNode {
    SceneObject* object = nullptr;
    Canvas* canvas = nullptr;  // the root canvas
    UiRect* rect = nullptr;    // null for an element without a rectangle
    glm::mat3 toScreen{1};     // local rectangle coordinates to screen pixels
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool clipped = false;
    RectF clip;  // screen pixels, when clipped
};
// A callable taken by reference for the length of one call, so that passing
// a lambda with captures allocates nothing.
class UiNodeVisitor {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, UiNodeVisitor>)
    UiNodeVisitor(F&& fn)  // NOLINT: converts from any callable
        : fn_(const_cast<void*>(static_cast<const void*>(&fn))),
          call_([](void* f, const UiNode& n) { (*static_cast<std::remove_reference_t<F>*>(f))(n); }) {}
    void operator()(const UiNode& n) const { call_(fn_, n); }

private:
    void* fn_;
    void (*call_)(void*, const UiNode&);
};

// Calls `fn` on every active element of every active root canvas, parents
// before children, later siblings (drawn on top) after earlier ones.
void VisitUi(UiNodeVisitor fn);

}  // namespace rf
