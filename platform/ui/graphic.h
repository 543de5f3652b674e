// Graphics: UI elements that draw into their rectangle. A graphic's final
// colour is its `color` times the tint a control cross-fades onto it (a
// button's state colour), with the alpha of the canvas groups above it.
// A graphic with `raycastTarget` is what the UI ray cast hits.
//
// Image draws a sprite (or a plain colour): simple, nine-sliced or filled
// (horizontal, vertical or radial, by `fillAmount`). RawImage draws a whole
// texture: a render texture a camera draws into, or a UI texture.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/object.h"
#include "platform/render/draw_list.h"
#include "platform/ui/sprites.h"
#include "platform/ui/ui_rect.h"

namespace rf {

class RenderTexture;

// Triangles a graphic produces, in its local rectangle coordinates.
struct UiMesh {
    const UiTexture* texture = nullptr;      // null: plain white
    std::shared_ptr<const void> keepAlive;  // holds the texture while a draw list shows it
    std::vector<UiVertex> vertices;         // triangle list

    // An axis-aligned quad; `uvBL`/`uvTR` are the texture coordinates at its
    // bottom-left and top-right corners.
    void AddQuad(glm::vec2 lo, glm::vec2 hi, glm::vec2 uvBL, glm::vec2 uvTR, glm::vec4 color);
    void AddTriangle(const UiVertex& a, const UiVertex& b, const UiVertex& c);
};

struct UiPopulateContext {
    float pixelsPerUnit = 1;  // screen pixels per local unit, for crisp text
};

class Graphic : public SceneComponent {
public:
    glm::vec4 color{1, 1, 1, 1};
    UiField<bool> raycastTarget = true;

    UiRect& rectTransform() { return RectOf(object()); }
    // The tint multiplied onto `color` (a control's state colour).
    glm::vec4 tint() const { return tint_; }
    // Fades the tint to `target` over `duration` seconds (at once when 0),
    // on the unscaled clock when `ignoreTimeScale`; without `useAlpha` the
    // tint's alpha stays.
    void CrossFadeColor(glm::vec4 target, float duration, bool ignoreTimeScale, bool useAlpha = true);
    // Colour and tint together (before canvas groups).
    glm::vec4 finalColor() const { return color * tint_; }

    // Fills `mesh` for the rectangle `rect` (local units).
    virtual void Populate(UiMesh& mesh, const RectF& rect, const UiPopulateContext& context) = 0;
    // The size this graphic would like along an axis, or below 0 for none.
    virtual float PreferredSize(Axis /*axis*/) { return -1; }

    void OnCreate() override;
    void CopyFrom(const SceneComponent& original) override;

    // Advances every running cross-fade (the event system calls it each frame).
    static void AdvanceFades(float scaledDelta, float unscaledDelta);

private:
    glm::vec4 tint_{1, 1, 1, 1};
    glm::vec4 fadeFrom_{1, 1, 1, 1};
    glm::vec4 fadeTo_{1, 1, 1, 1};
    float fadeDuration_ = 0;
    float fadeElapsed_ = 0;
    bool fadeUnscaled_ = true;
    bool fading_ = false;
};

class Image : public Graphic {
public:
    enum class Type { Simple, Sliced, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };
    // Fill origins: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top;
    // Radial360 0 bottom, 1 right, 2 top, 3 left.
    std::shared_ptr<const Sprite> sprite;  // null: a plain rectangle of `color`
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool fillCenter = true;     // sliced: draw the middle part
    bool preserveAspect = false;  // simple and filled: keep the sprite's shape, centred on the pivot
    float pixelsPerUnitMultiplier = 1;  // sliced: border texels per canvas unit

    float fillAmount() const { return fillAmount_; }
    // Kept within 0..1; NaN is ignored.
    void SetFillAmount(float amount);
    // Sizes the rectangle to the sprite.
    void SetNativeSize();

    void Populate(UiMesh& mesh, const RectF& rect, const UiPopulateContext& context) override;
    float PreferredSize(Axis axis) override;
    void CopyFrom(const SceneComponent& original) override;

private:
    RectF AspectRect(const RectF& rect) const;
    void PopulateSliced(UiMesh& mesh, const RectF& rect, glm::vec4 c) const;
    void PopulateFilled(UiMesh& mesh, const RectF& rect, glm::vec4 c) const;
    float fillAmount_ = 1;
};

class RawImage : public Graphic {
public:
    // A camera's render texture: its pixels are copied each time the image
    // is drawn (rows bottom-up, as a camera reads them back). Not owned.
    RenderTexture* texture = nullptr;
    // Or a texture the UI owns (rows top-down), used when `texture` is null.
    std::shared_ptr<const UiTexture> uiTexture;
    glm::vec4 uvRect{0, 0, 1, 1};  // x, y, width, height in fractions of the texture

    void Populate(UiMesh& mesh, const RectF& rect, const UiPopulateContext& context) override;
    float PreferredSize(Axis axis) override;
    void CopyFrom(const SceneComponent& original) override;

private:
    std::shared_ptr<UiTexture> copy_;
};

}  // namespace rf
