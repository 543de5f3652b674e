/*
 * Draws four pictures in code from distance-field shapes and hands them out as shared textures.
 * Each Draw function paints a SpriteCanvas from back to front, as later shapes cover earlier ones,
 * and closes it with Finish. The public functions hold the results in local statics, so a picture
 * is drawn on its first request and later calls return the same texture. Shape coordinates run
 * upward from the bottom, while Gradient walks pixel rows from the top.
 */
#include "platform/ads/ad_creatives.h"

#include <cmath>

#include "platform/ui/sprites.h"

namespace rf::AdCreatives {
namespace {

using glm::vec2;
using glm::vec4;

// A vertical blend from `bottom` to `top` over the whole picture.
void Gradient(SpriteCanvas& c, vec4 bottom, vec4 top) {
    for (int y = 0; y < c.height(); ++y) {
        // Dividing by height - 1 makes both ends exact: of 360 rows, row 0 gets t = 1 and row 359
        // gets t = 0. The canvas needs at least two rows.
        const float t = 1.0f - static_cast<float>(y) / static_cast<float>(c.height() - 1);  // row 0 is the top
        for (int x = 0; x < c.width(); ++x) c.Blend(x, y, glm::mix(bottom, top, t), 1);
    }
}

void Disc(SpriteCanvas& c, vec4 color, vec2 centre, float radius) {
    c.Fill(color, [&](vec2 p) { return Sdf::Circle(p, centre, radius); });
}

void Box(SpriteCanvas& c, vec4 color, vec2 centre, vec2 half, float radius) {
    c.Fill(color, [&](vec2 p) { return Sdf::RoundedBox(p, centre, half, radius); });
}

// A block of the tower: a body, a lighter top face and a shadowed side.
void Block(SpriteCanvas& c, vec2 centre, vec2 half, vec4 color) {
    // The dark copy goes first, shifted 3 right and 3 down, so the body leaves only its right and
    // lower edges visible.
    Box(c, vec4(glm::vec3(color) * 0.55f, 1), centre + vec2(3, -3), half, 4);
    Box(c, color, centre, half, 4);
    // The light strip is 5 units high and centred 4 below the top edge, so it stays inside the
    // body. Its colour is the block's own, mixed 45 percent toward white.
    Box(c, vec4(glm::mix(glm::vec3(color), glm::vec3(1), 0.45f), 1), centre + vec2(0, half.y - 4),
        vec2(half.x - 4, 2.5f), 2);
}

std::shared_ptr<const UiTexture> DrawTower() {
    SpriteCanvas c(360, 360);
    Gradient(c, {0.62f, 0.86f, 1, 1}, {0.16f, 0.5f, 0.95f, 1});
    Disc(c, {1, 0.93f, 0.45f, 1}, {300, 300}, 34);
    // The glow is a wider, mostly transparent disc laid over the sun, so it tints the sun a little
    // and the sky around it.
    Disc(c, {1, 0.97f, 0.7f, 0.35f}, {300, 300}, 48);
    for (vec2 cloud : {vec2(70, 290), vec2(190, 320)}) {
        Disc(c, {1, 1, 1, 0.95f}, cloud, 18);
        Disc(c, {1, 1, 1, 0.95f}, cloud + vec2(20, 6), 22);
        Disc(c, {1, 1, 1, 0.95f}, cloud + vec2(42, 0), 16);
    }
    // The hills are the tops of huge discs centred below the picture: this one peaks at y = -260 +
    // 330 = 70, the next at 60.
    Disc(c, {0.36f, 0.74f, 0.32f, 1}, {60, -260}, 330);
    Disc(c, {0.28f, 0.64f, 0.26f, 1}, {330, -300}, 360);
    // The tower, each block a little off the one below, leaning to the right.
    const vec4 colors[] = {{0.93f, 0.3f, 0.3f, 1}, {1, 0.65f, 0.2f, 1}, {0.98f, 0.86f, 0.25f, 1},
                           {0.35f, 0.8f, 0.45f, 1}, {0.3f, 0.6f, 0.98f, 1}, {0.7f, 0.42f, 0.95f, 1},
                           {0.95f, 0.4f, 0.7f, 1}};
    float y = 70;
    for (int i = 0; i < 7; ++i) {
        // Blocks narrow by 3 on each side per level, from a half width of 52 down to 34 for the
        // seventh.
        const vec2 half(52 - i * 3.0f, 16);
        const float x = 170 + std::sin(static_cast<float>(i) * 0.9f) * 10 + static_cast<float>(i) * 3;
        Block(c, {x, y + half.y}, half, colors[i]);
        // Each level climbs 34: a block height of 32 plus a gap of 2. The seventh block therefore
        // spans y 274 to 306, under the falling one.
        y += half.y * 2 + 2;
    }
    // The falling block and a star of "perfect!".
    Block(c, {268, 318}, {30, 14}, {0.2f, 0.85f, 0.9f, 1});
    c.Fill({1, 0.95f, 0.3f, 1}, [](vec2 p) {
        std::vector<vec2> star;
        for (int k = 0; k < 10; ++k) {
            // Ten corners, 36 degrees apart and starting straight up, alternate between radius 22
            // and 9, which makes five points.
            const float a = 1.5708f + static_cast<float>(k) * 0.6283f;
            const float r = k % 2 ? 9.0f : 22.0f;
            star.push_back(vec2(70, 190) + r * vec2(std::cos(a), std::sin(a)));
        }
        return Sdf::Polygon(p, star);
    });
    return c.Finish();
}

std::shared_ptr<const UiTexture> DrawMoon() {
    SpriteCanvas c(360, 360);
    Gradient(c, {0.2f, 0.12f, 0.38f, 1}, {0.03f, 0.03f, 0.12f, 1});
    for (int i = 0; i < 40; ++i) {
        // Multiplying the index and wrapping the result scatters the stars without a random
        // source, so the picture comes out the same each time. Star 4 lands at x = 389.2 - 360 =
        // 29.2 and y = 150 + 4.8 = 154.8; none falls below 150.
        const float x = std::fmod(static_cast<float>(i) * 97.3f, 360.0f);
        const float y = 150 + std::fmod(static_cast<float>(i) * 53.7f, 210.0f);
        const float size = static_cast<float>(i % 3);
        Disc(c, {1, 1, 0.9f, 0.5f + 0.25f * size}, {x, y}, 1.2f + size * 0.5f);
    }
    // Painted before the solid disc, so only a ring 16 wide remains as glow.
    Disc(c, {0.98f, 0.95f, 0.8f, 0.25f}, {250, 250}, 82);
    Disc(c, {0.97f, 0.93f, 0.78f, 1}, {250, 250}, 66);
    for (vec2 crater : {vec2(230, 270), vec2(275, 235), vec2(240, 220)})
        Disc(c, {0.85f, 0.8f, 0.65f, 1}, crater, 11);
    // The moon's surface and its craters.
    Disc(c, {0.55f, 0.55f, 0.62f, 1}, {180, -420}, 560);
    for (vec2 crater : {vec2(60, 95), vec2(300, 80), vec2(190, 50)}) {
        c.Fill({0.38f, 0.38f, 0.46f, 1}, [&](vec2 p) {
            // Stretching y before measuring turns the circle into a flat ellipse, 28 to each side
            // and 28 * 0.35 = 9.8 up and down. The factor on the next line brings the distance
            // back to canvas units along the short axis.
            const vec2 d = (p - crater) / vec2(1, 0.35f);
            return (glm::length(d) - 28) * 0.35f;
        });
    }
    // The track: a glowing band with dashes.
    c.Fill({0.95f, 0.35f, 0.7f, 1}, [](vec2 p) { return std::abs(p.y - (120 + 8 * std::sin(p.x / 40))) - 6; });
    for (int i = 0; i < 9; ++i) {
        // Dashes stand 42 apart, from x = 20 to 356. Their height uses the same sine as the band,
        // so they stay on its middle line.
        const float x = 20 + static_cast<float>(i) * 42;
        Box(c, {1, 1, 1, 0.9f}, {x, 120 + 8 * std::sin(x / 40)}, {9, 1.5f}, 1);
    }
    return c.Finish();
}

std::shared_ptr<const UiTexture> DrawKart() {
    SpriteCanvas c(96, 64);
    Box(c, {0.98f, 0.82f, 0.2f, 1}, {48, 30}, {38, 12}, 8);
    Box(c, {0.95f, 0.35f, 0.25f, 1}, {40, 44}, {16, 8}, 6);   // the driver's seat
    Disc(c, {0.85f, 0.92f, 1, 1}, {40, 54}, 9);               // the helmet
    Box(c, {0.3f, 0.6f, 0.98f, 1}, {44, 54}, {5, 3}, 2);      // its visor
    c.Fill({1, 0.6f, 0.2f, 0.8f}, [](vec2 p) { return Sdf::Segment(p, {2, 26}, {12, 30}, 3); });  // the exhaust flame
    // The wheels come last so that they cover the lower edge of the body.
    for (float x : {24.0f, 72.0f}) {
        Disc(c, {0.12f, 0.12f, 0.15f, 1}, {x, 16}, 12);
        Disc(c, {0.7f, 0.7f, 0.75f, 1}, {x, 16}, 5);
    }
    return c.Finish();
}

std::shared_ptr<const UiTexture> DrawGem() {
    SpriteCanvas c(96, 96);
    Box(c, {0.3f, 0.75f, 0.4f, 1}, {48, 48}, {46, 46}, 18);
    const std::vector<vec2> outline{{48, 84}, {78, 58}, {48, 14}, {18, 58}};
    c.Fill({0.2f, 0.55f, 1, 1}, [&](vec2 p) { return Sdf::Polygon(p, outline); });
    // Shares the outline's three upper corners, so the lighter crown meets the gem's edge exactly
    // and ends at y = 58, where the facet begins.
    const std::vector<vec2> top{{48, 84}, {78, 58}, {18, 58}};
    c.Fill({0.55f, 0.8f, 1, 1}, [&](vec2 p) { return Sdf::Polygon(p, top); });
    const std::vector<vec2> facet{{48, 58}, {62, 58}, {48, 22}};
    c.Fill({0.35f, 0.68f, 1, 1}, [&](vec2 p) { return Sdf::Polygon(p, facet); });
    Disc(c, {1, 1, 1, 0.9f}, {38, 68}, 4);
    return c.Finish();
}

}  // namespace

std::shared_ptr<const UiTexture> TowerPicture() {
    // The static holds a reference of its own, so the texture outlives callers that drop theirs.
    // The language runs the initialiser once, even if several threads ask together.
    static const std::shared_ptr<const UiTexture> texture = DrawTower();
    return texture;
}
std::shared_ptr<const UiTexture> MoonPicture() {
    static const std::shared_ptr<const UiTexture> texture = DrawMoon();
    return texture;
}
std::shared_ptr<const UiTexture> Kart() {
    static const std::shared_ptr<const UiTexture> texture = DrawKart();
    return texture;
}
std::shared_ptr<const UiTexture> GemIcon() {
    static const std::shared_ptr<const UiTexture> texture = DrawGem();
    return texture;
}

}  // namespace rf::AdCreatives
