// Sprites: a region of a UI texture with optional nine-slice borders, and the
// game's own sprites, drawn by code into RGBA textures the first time one
// is drawn (asking for one gives its size and borders at once, its texels
// later: a headless run paints none).
//
// Named sprites:
//   "medal_bronze", "medal_silver", "medal_gold"  discs on a ribbon
//   "coin"                                         a gold coin
//   "star", "check"                                white icons (tint them)
//   "play", "restart", "next", "lock", "map"       white icons (tint them)
//   "panel"            white rounded rectangle (nine-slice)
//   "panel_bordered"   white rounded rectangle with a dark border (nine-slice)
//   "frame"            rounded border only, clear inside (nine-slice)
//   "circle"           white disc
//   "white"            plain white
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/draw_list.h"

namespace rf {

struct Sprite {
    std::string name;
    std::shared_ptr<const UiTexture> texture;
    glm::vec4 rect{0, 0, 0, 0};    // texels: x, y (from row 0, the top), width, height
    glm::vec4 border{0, 0, 0, 0};  // nine-slice texels: left, bottom, right, top
    float pixelsPerUnit = 1;       // texels per canvas unit

    glm::vec2 size() const { return glm::vec2(rect.z, rect.w) / pixelsPerUnit; }  // canvas units
    bool hasBorder() const { return border != glm::vec4(0); }
    // Texture coordinates of a point given in fractions of the sprite (0,0 bottom-left).
    glm::vec2 UvAt(glm::vec2 fraction) const;
};

// An RGBA image being drawn, row 0 at the top; coverage values blend over.
class SpriteCanvas {
public:
    SpriteCanvas(int width, int height);
    int width() const { return w_; }
    int height() const { return h_; }
    // Blends `color` over the texel with `coverage` (0..1).
    void Blend(int x, int y, glm::vec4 color, float coverage);
    // Fills every texel whose signed distance (texels, negative inside) is
    // below zero, anti-aliased over one texel. `dist` takes texel centres
    // with y growing upwards from the bottom.
    template <class F>
    void Fill(glm::vec4 color, F&& dist) {
        Fill(color, std::forward<F>(dist), {0, 0}, {static_cast<float>(w_), static_cast<float>(h_)});
    }
    // The same, with `dist` asked only for texel centres within a texel of
    // the box from `low` to `high` (dist's coordinates): for a shape wholly
    // inside that box, the texels left out would get no cover anyway, so the
    // painting is the same.
    template <class F>
    void Fill(glm::vec4 color, F&& dist, glm::vec2 low, glm::vec2 high) {
        const int x0 = std::max(0, static_cast<int>(std::floor(low.x)) - 2);
        const int x1 = std::min(w_ - 1, static_cast<int>(std::ceil(high.x)) + 1);
        const int y0 = std::max(0, h_ - 1 - (static_cast<int>(std::ceil(high.y)) + 1));
        const int y1 = std::min(h_ - 1, h_ - 1 - (static_cast<int>(std::floor(low.y)) - 2));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float d = dist(glm::vec2(static_cast<float>(x) + 0.5f, static_cast<float>(h_ - 1 - y) + 0.5f));
                const float c = glm::clamp(0.5f - d, 0.0f, 1.0f);
                if (c > 0) Blend(x, y, color, c);
            }
    }
    // The texture, ready for the draw list.
    std::shared_ptr<UiTexture> Finish() const;
    // Writes the texels into `t` (its size set to the canvas's).
    void FinishInto(UiTexture& t) const;

    // A `width` x `height` texture that `draw` paints when it is first drawn
    // (UiTexture::texels), not now: a run that draws nothing paints nothing.
    static std::shared_ptr<UiTexture> Later(int width, int height, std::function<void(SpriteCanvas&)> draw);
    // How many canvases have been painted into textures so far, in this process.
    static long long Painted();

private:
    int w_, h_;
    std::vector<glm::vec4> px_;
};

namespace Sprites {
// The named sprite; null (with one error line) for an unknown name.
std::shared_ptr<const Sprite> Get(std::string_view name);
// Every name Get knows.
const std::vector<std::string>& Names();
// A sprite covering a whole texture.
std::shared_ptr<const Sprite> FromTexture(std::shared_ptr<const UiTexture> texture, std::string name = {},
                                          glm::vec4 border = glm::vec4(0));
}  // namespace Sprites

// Signed distances (negative inside) used to draw sprites.
namespace Sdf {
float Circle(glm::vec2 p, glm::vec2 centre, float radius);
float RoundedBox(glm::vec2 p, glm::vec2 centre, glm::vec2 halfSize, float radius);
float Segment(glm::vec2 p, glm::vec2 a, glm::vec2 b, float halfWidth);
// A convex or concave polygon, points in order.
float Polygon(glm::vec2 p, const std::vector<glm::vec2>& points);
}  // namespace Sdf

}  // namespace rf
