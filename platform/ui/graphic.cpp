/*
 * Turns UI elements into textured triangle lists and runs the tint fades laid over their colours.
 * Each `Populate` sets the mesh's texture with a shared owner beside it, then adds vertices in the
 * local units of the rectangle it is given; `Image` branches by type, and `RawImage` by which
 * texture is set. Fades live apart from drawing: `CrossFadeColor` stores the end points and enters
 * the graphic in one static list, `AdvanceFades` moves the listed tints, and drawing sees the
 * result through `finalColor`.
 */
#include "platform/ui/graphic.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/render/render_texture.h"

namespace rf {

// ---- UiMesh --------------------------------------------------------------------------

void UiMesh::AddQuad(glm::vec2 lo, glm::vec2 hi, glm::vec2 uvBL, glm::vec2 uvTR, glm::vec4 color) {
    const UiVertex bl{lo, uvBL, color};
    const UiVertex br{{hi.x, lo.y}, {uvTR.x, uvBL.y}, color};
    const UiVertex tr{hi, uvTR, color};
    const UiVertex tl{{lo.x, hi.y}, {uvBL.x, uvTR.y}, color};
    // Both triangles share the diagonal from bottom-left to top-right and run counter-clockwise
    // when `lo` is below and left of `hi`.
    vertices.insert(vertices.end(), {bl, br, tr, bl, tr, tl});
}

void UiMesh::AddTriangle(const UiVertex& a, const UiVertex& b, const UiVertex& c) {
    vertices.insert(vertices.end(), {a, b, c});
}

// ---- Graphic -------------------------------------------------------------------------

namespace {
// Weak handles, so a fade does not keep its graphic alive; `AdvanceFades` drops entries that no
// longer resolve.
std::vector<Weak<Graphic>>& Fading() {
    static std::vector<Weak<Graphic>> list;
    return list;
}
}  // namespace

void Graphic::OnCreate() { RectOf(object()); }

void Graphic::CrossFadeColor(glm::vec4 target, float duration, bool ignoreTimeScale, bool useAlpha) {
    // Both ends of the fade then have the same alpha, so mixing cannot change it. It is the alpha
    // of this moment: a fade cut short leaves it where it had got to.
    if (!useAlpha) target.a = tint_.a;
    // Handled apart because `AdvanceFades` divides by the duration. Clearing the flag also stops a
    // running fade from overwriting the tint just set.
    if (duration <= 0) {
        tint_ = target;
        fading_ = false;
        return;
    }
    // Starts from the tint as shown now, so a fade that interrupts another goes on without a jump.
    fadeFrom_ = tint_;
    fadeTo_ = target;
    fadeDuration_ = duration;
    fadeElapsed_ = 0;
    fadeUnscaled_ = ignoreTimeScale;
    if (!fading_) Fading().emplace_back(this);
    fading_ = true;
}

void Graphic::AdvanceFades(float scaledDelta, float unscaledDelta) {
    auto& list = Fading();
    // The predicate does the work as well as the test: it steps each live fade and returns true
    // for those that are finished, stopped or gone.
    std::erase_if(list, [&](const Weak<Graphic>& w) {
        Graphic* g = w.Get();
        if (!g || !g->fading_) return true;
        g->fadeElapsed_ += g->fadeUnscaled_ ? unscaledDelta : scaledDelta;
        // The clamp makes the last step land exactly on the target however long the frame was: 0.3
        // s into a 0.2 s fade gives 1, not 1.5.
        const float t = std::clamp(g->fadeElapsed_ / g->fadeDuration_, 0.0f, 1.0f);
        g->tint_ = glm::mix(g->fadeFrom_, g->fadeTo_, t);
        if (t >= 1) g->fading_ = false;
        return !g->fading_;
    });
}

// Tint and fade state are left out, so a copy does not take over a fade in progress.
void Graphic::CopyFrom(const SceneComponent& original) {
    const auto& o = static_cast<const Graphic&>(original);
    color = o.color;
    raycastTarget = o.raycastTarget;
}

// ---- Image ---------------------------------------------------------------------------

void Image::SetFillAmount(float amount) {
    // `std::clamp` would let NaN through, since every comparison with it is false.
    if (std::isnan(amount)) return;
    fillAmount_ = std::clamp(amount, 0.0f, 1.0f);
}

void Image::SetNativeSize() {
    if (!sprite) return;
    RectOf(object()).SetSize(sprite->size());
}

float Image::PreferredSize(Axis axis) {
    return sprite ? sprite->size()[static_cast<int>(axis)] : 0.0f;
}

// Shrinks one side to the sprite's shape and shares out the freed space by the pivot. A 200x100
// sprite in a 100x100 rectangle becomes 100x50, and with pivot y 0.5 its bottom edge moves up by
// 25.
RectF Image::AspectRect(const RectF& rect) const {
    if (!preserveAspect || !sprite || sprite->rect.w <= 0 || rect.size.y == 0) return rect;
    const float spriteAspect = sprite->rect.z / sprite->rect.w;
    const float rectAspect = rect.size.x / rect.size.y;
    const glm::vec2 pivot = const_cast<Image*>(this)->rectTransform().pivot;
    RectF r = rect;
    if (spriteAspect > rectAspect) {
        r.size.y = rect.size.x / spriteAspect;
        r.min.y += (rect.size.y - r.size.y) * pivot.y;
    } else {
        r.size.x = rect.size.y * spriteAspect;
        r.min.x += (rect.size.x - r.size.x) * pivot.x;
    }
    return r;
}

namespace {
glm::vec2 Uv(const Sprite* s, glm::vec2 f) { return s ? s->UvAt(f) : f; }
}  // namespace

void Image::Populate(UiMesh& mesh, const RectF& rect, const UiPopulateContext& /*context*/) {
    const glm::vec4 c = finalColor();
    if (sprite) {
        mesh.texture = sprite->texture.get();
        mesh.keepAlive = sprite->texture;
    }
    // A sliced image without a sprite or borders falls through to the plain quad, where it still
    // covers the whole rectangle because only `Simple` is fitted there.
    switch (type) {
        case Type::Sliced:
            if (sprite && sprite->hasBorder()) {
                PopulateSliced(mesh, rect, c);
                return;
            }
            break;
        case Type::Filled: PopulateFilled(mesh, AspectRect(rect), c); return;
        case Type::Simple: break;
    }
    const RectF r = type == Type::Simple ? AspectRect(rect) : rect;
    mesh.AddQuad(r.min, r.max(), Uv(sprite.get(), {0, 0}), Uv(sprite.get(), {1, 1}), c);
}

// Needs a sprite; `Populate` checks that before calling.
void Image::PopulateSliced(UiMesh& mesh, const RectF& rect, glm::vec4 c) const {
    const Sprite& s = *sprite;
    const float unitsPerTexel = 1.0f / std::max(1e-6f, s.pixelsPerUnit * pixelsPerUnitMultiplier);
    // Borders in local units, shrunk together when the rectangle is smaller.
    glm::vec4 b = s.border * unitsPerTexel;  // left, bottom, right, top
    // Each axis shrinks on its own. Borders of 30 and 30 in a width of 40 are scaled by 2/3 to 20
    // each, leaving the middle column no width.
    const float sx = b.x + b.z > rect.size.x && b.x + b.z > 0 ? rect.size.x / (b.x + b.z) : 1.0f;
    const float sy = b.y + b.w > rect.size.y && b.y + b.w > 0 ? rect.size.y / (b.y + b.w) : 1.0f;
    b.x *= sx;
    b.z *= sx;
    b.y *= sy;
    b.w *= sy;
    const float xs[4] = {rect.min.x, rect.min.x + b.x, rect.max().x - b.z, rect.max().x};
    const float ys[4] = {rect.min.y, rect.min.y + b.y, rect.max().y - b.w, rect.max().y};
    // Texture cuts come from the unshrunk border, so squeezed corners still show their whole
    // artwork. A 64-texel width with borders of 16 cuts at 0, 0.25, 0.75 and 1.
    const float us[4] = {0, s.border.x / s.rect.z, 1 - s.border.z / s.rect.z, 1};
    const float vs[4] = {0, s.border.y / s.rect.w, 1 - s.border.w / s.rect.w, 1};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && j == 1 && !fillCenter) continue;
            if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
            mesh.AddQuad({xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, s.UvAt({us[i], vs[j]}), s.UvAt({us[i + 1], vs[j + 1]}), c);
        }
}

void Image::PopulateFilled(UiMesh& mesh, const RectF& rect, glm::vec4 c) const {
    const float f = fillAmount_;
    if (f <= 0) return;
    const Sprite* s = sprite.get();
    auto at = [&](glm::vec2 frac) { return rect.min + frac * rect.size; };
    // Position and texture are cut by the same fractions, so the sprite is uncovered rather than
    // squeezed. At 0.3 from the right, the quad and its texture both run from 0.7 to 1.
    if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
        glm::vec2 lo{0, 0}, hi{1, 1};
        const int a = fillMethod == FillMethod::Horizontal ? 0 : 1;
        if (fillOrigin == 1)
            lo[a] = 1 - f;
        else
            hi[a] = f;
        mesh.AddQuad(at(lo), at(hi), Uv(s, lo), Uv(s, hi), c);
        return;
    }
    // A full circle would begin and end at the same point, so a plain quad takes its place.
    if (f >= 1) {
        mesh.AddQuad(rect.min, rect.max(), Uv(s, {0, 0}), Uv(s, {1, 1}), c);
        return;
    }
    // Radial: a sector of the unit square around its centre, in fractions.
    constexpr float kPi = 3.14159265358979f;
    const float originAngle[4] = {-kPi / 2, 0, kPi / 2, kPi};  // bottom, right, top, left
    const float start = originAngle[std::clamp(fillOrigin, 0, 3)];
    // Angles grow counter-clockwise with y up, so clockwise is negative.
    const float dir = fillClockwise ? -1.0f : 1.0f;
    const float sweep = f * 2 * kPi;
    // Stretches the direction until its larger component is 0.5, which puts the point on the
    // square's border: angle 0 gives (1, 0.5).
    auto edgePoint = [](float angle) {
        const glm::vec2 d{std::cos(angle), std::sin(angle)};
        const float t = 0.5f / std::max(std::abs(d.x), std::abs(d.y));
        return glm::vec2(0.5f) + d * t;
    };
    std::vector<std::pair<float, glm::vec2>> points;  // offset along the sweep, fraction
    points.push_back({0.0f, edgePoint(start)});
    const glm::vec2 corners[4] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    // Keeps the corners the sweep passes, by their distance along it. Half a turn clockwise from
    // the bottom meets (0, 0) at pi/4 and (0, 1) at 3pi/4; the other two lie beyond pi, so the
    // left half is drawn.
    for (const glm::vec2& corner : corners) {
        const float angle = std::atan2(corner.y - 0.5f, corner.x - 0.5f);
        float offset = std::fmod(dir * (angle - start), 2 * kPi);
        if (offset < 0) offset += 2 * kPi;
        if (offset > 0 && offset < sweep) points.push_back({offset, corner});
    }
    points.push_back({sweep, edgePoint(start + dir * sweep)});
    // The corners are listed in a fixed order, but the fan needs them in sweep order.
    std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const UiVertex centre{at({0.5f, 0.5f}), Uv(s, {0.5f, 0.5f}), c};
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const UiVertex p{at(points[i].second), Uv(s, points[i].second), c};
        const UiVertex q{at(points[i + 1].second), Uv(s, points[i + 1].second), c};
        // Counter-clockwise on screen either way.
        if (fillClockwise)
            mesh.AddTriangle(centre, q, p);
        else
            mesh.AddTriangle(centre, p, q);
    }
}

void Image::CopyFrom(const SceneComponent& original) {
    Graphic::CopyFrom(original);
    const auto& o = static_cast<const Image&>(original);
    sprite = o.sprite;
    type = o.type;
    fillMethod = o.fillMethod;
    fillOrigin = o.fillOrigin;
    fillClockwise = o.fillClockwise;
    fillCenter = o.fillCenter;
    preserveAspect = o.preserveAspect;
    pixelsPerUnitMultiplier = o.pixelsPerUnitMultiplier;
    fillAmount_ = o.fillAmount_;
}

// ---- RawImage ------------------------------------------------------------------------

void RawImage::Populate(UiMesh& mesh, const RectF& rect, const UiPopulateContext& /*context*/) {
    const glm::vec4 c = finalColor();
    const glm::vec2 lo{uvRect.x, uvRect.y};
    const glm::vec2 hi{uvRect.x + uvRect.z, uvRect.y + uvRect.w};
    if (texture) {
        // Made on the first draw and then kept, so the texture id stays the same between frames.
        if (!copy_) {
            copy_ = std::make_shared<UiTexture>();
            copy_->id = NewUiTextureId();
        }
        // Negative sizes count as zero, as the cast would otherwise make them huge. Four bytes a
        // pixel.
        const size_t bytes = static_cast<size_t>(std::max(0, texture->width)) * static_cast<size_t>(std::max(0, texture->height)) * 4;
        copy_->width = texture->width;
        copy_->height = texture->height;
        copy_->rgba.resize(bytes);
        // Copies only when the source holds enough pixels for its stated size, which keeps the
        // read within bounds.
        if (bytes > 0 && texture->pixels.size() * 4 >= bytes) std::memcpy(copy_->rgba.data(), texture->pixels.data(), bytes);
        ++copy_->version;
        mesh.texture = copy_.get();
        mesh.keepAlive = copy_;
        // Rows run bottom-up: v grows with y.
        mesh.AddQuad(rect.min, rect.max(), lo, hi, c);
        return;
    }
    if (uiTexture) {
        mesh.texture = uiTexture.get();
        mesh.keepAlive = uiTexture;
    }
    // Rows run top-down: v shrinks as y grows.
    mesh.AddQuad(rect.min, rect.max(), {lo.x, 1 - lo.y}, {hi.x, 1 - hi.y}, c);
}

// Scaled by the part shown: a 256-wide texture with a `uvRect` width of 0.5 asks for 128.
float RawImage::PreferredSize(Axis axis) {
    const bool x = axis == Axis::Horizontal;
    if (texture) return static_cast<float>(x ? texture->width : texture->height) * (x ? uvRect.z : uvRect.w);
    if (uiTexture) return static_cast<float>(x ? uiTexture->width : uiTexture->height) * (x ? uvRect.z : uvRect.w);
    return 0;
}

// `copy_` stays behind, so two images do not write into one pixel buffer.
void RawImage::CopyFrom(const SceneComponent& original) {
    Graphic::CopyFrom(original);
    const auto& o = static_cast<const RawImage&>(original);
    texture = o.texture;
    uiTexture = o.uiTexture;
    uvRect = o.uvRect;
}

}  // namespace rf
