/*
 * Draws the interface's sprites in code, from signed distances that are negative inside a shape
 * and positive outside. Sprites::Get finds a name's factory, runs it once and keeps the sprite.
 * The factory, through Make, only attaches a painter to a texture of known size; when that painter
 * runs, it fills a SpriteCanvas shape by shape, later shapes over earlier ones, and FinishInto
 * turns the result into bytes.
 */
#include "platform/ui/sprites.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "platform/core/log.h"
#include "platform/ui/ui_types.h"

namespace rf {

// ---- Sprite --------------------------------------------------------------------------

glm::vec2 Sprite::UvAt(glm::vec2 f) const {
    // A missing texture or a size of zero counts as 1, so the division below stays defined.
    const float w = texture && texture->width > 0 ? static_cast<float>(texture->width) : 1.0f;
    const float h = texture && texture->height > 0 ? static_cast<float>(texture->height) : 1.0f;
    // `f` runs upwards and the texture's v downwards, hence 1 - f.y. For a rect of 0, 0, 64, 64 in
    // a 128 x 128 texture, f = (0.5, 0.25) gives (0.25, 0.375).
    return {(rect.x + f.x * rect.z) / w, (rect.y + (1 - f.y) * rect.w) / h};
}

// ---- SpriteCanvas --------------------------------------------------------------------

SpriteCanvas::SpriteCanvas(int width, int height)
    : w_(width), h_(height), px_(static_cast<size_t>(width) * static_cast<size_t>(height), glm::vec4(0)) {}

// Paints `color` over the texel with alpha kept separate from the colour. Half coverage of an
// opaque colour on an empty texel gives alpha 0.5 and the full colour, not a darkened one, because
// the sum is divided by the resulting alpha. Texels outside the canvas are ignored.
void SpriteCanvas::Blend(int x, int y, glm::vec4 color, float coverage) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    glm::vec4& d = px_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
    const float a = color.a * coverage;
    const float outA = a + d.a * (1 - a);
    // Nothing here and nothing added: the division would be 0 / 0.
    if (outA <= 0) return;
    const glm::vec3 rgb = (glm::vec3(color) * a + glm::vec3(d) * d.a * (1 - a)) / outA;
    d = glm::vec4(rgb, outA);
}

namespace {
std::atomic<long long> g_painted{0};
}

// Writes size, format and texels but leaves `id` and `version` alone; Finish and Later set those.
void SpriteCanvas::FinishInto(UiTexture& t) const {
    ++g_painted;
    t.width = w_;
    t.height = h_;
    t.format = UiTextureFormat::Rgba;
    t.rgba.resize(px_.size() * 4);
    // Rounded half away from zero, as lround does: the value is never
    // negative and adding a half in double is exact for a float. A texel
    // nothing was painted on stays all zero.
    for (size_t i = 0; i < px_.size(); ++i) {
        uint8_t* out = &t.rgba[i * 4];
        if (px_[i] == glm::vec4(0)) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        // For example 0.5 becomes 127.5 and then 128. The clamp keeps the cast within 0..255.
        for (int c = 0; c < 4; ++c)
            out[c] = static_cast<uint8_t>(
                static_cast<int>(static_cast<double>(glm::clamp(px_[i][c], 0.0f, 1.0f) * 255.0f) + 0.5));
    }
}

std::shared_ptr<UiTexture> SpriteCanvas::Finish() const {
    auto t = std::make_shared<UiTexture>();
    t->id = NewUiTextureId();
    FinishInto(*t);
    t->version = 1;
    return t;
}

// Gives the texture its id and size at once and leaves the texels to `painter`. The drawing
// function is stored in the texture and runs after this call has returned, so it must hold its
// data by value and not refer to the caller's locals.
std::shared_ptr<UiTexture> SpriteCanvas::Later(int width, int height, std::function<void(SpriteCanvas&)> draw) {
    auto t = std::make_shared<UiTexture>();
    t->id = NewUiTextureId();
    t->width = width;
    t->height = height;
    t->version = 1;
    t->painter = [width, height, draw = std::move(draw)](UiTexture& into) {
        SpriteCanvas c(width, height);
        draw(c);
        c.FinishInto(into);
    };
    return t;
}

long long SpriteCanvas::Painted() { return g_painted.load(); }

// ---- distances -----------------------------------------------------------------------

float Sdf::Circle(glm::vec2 p, glm::vec2 centre, float radius) { return glm::length(p - centre) - radius; }

// Shrinks the box by `radius`, measures to that inner box, then takes the radius off again, which
// rounds the corners. For a half size of 32 and radius 16, the box's sharp corner has q = (16, 16)
// and lies 22.6 - 16 = 6.6 outside, while the centre gives -32.
float Sdf::RoundedBox(glm::vec2 p, glm::vec2 centre, glm::vec2 halfSize, float radius) {
    const glm::vec2 q = glm::abs(p - centre) - halfSize + radius;
    return glm::length(glm::max(q, glm::vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

float Sdf::Segment(glm::vec2 p, glm::vec2 a, glm::vec2 b, float halfWidth) {
    const glm::vec2 pa = p - a, ba = b - a;
    // Position of the nearest point along the segment, 0 at `a` and 1 at `b`. The clamp gives the
    // stroke round ends, and the lower limit on the divisor lets a segment of no length act as a
    // circle.
    const float h = glm::clamp(glm::dot(pa, ba) / std::max(1e-6f, glm::dot(ba, ba)), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - halfWidth;
}

// Keeps the smallest squared distance to an edge and takes one root at the end. The sign flips for
// every edge that crosses the horizontal ray from `p`, so an odd number of crossings means inside,
// whichever way round the points run. Needs a non-empty list in which neighbouring points differ,
// the last and first included, since the edge length is a divisor.
float Sdf::Polygon(glm::vec2 p, const std::vector<glm::vec2>& v) {
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1;
    // `j` trails `i` by one and starts at the last point, so the first edge closes the outline.
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        const glm::vec2 e = v[j] - v[i];
        const glm::vec2 w = p - v[i];
        const glm::vec2 b = w - e * glm::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

// ---- the game's sprites ----------------------------------------------------------------

namespace {
constexpr float kPi = 3.14159265358979f;
const glm::vec4 kWhite{1, 1, 1, 1};

// Ten points in steps of 36 degrees, starting straight up: even ones on the outer radius, odd ones
// on the inner.
std::vector<glm::vec2> StarPoints(glm::vec2 c, float outer, float inner) {
    std::vector<glm::vec2> pts;
    for (int i = 0; i < 10; ++i) {
        const float a = kPi / 2 + static_cast<float>(i) * kPi / 5;
        const float r = i % 2 == 0 ? outer : inner;
        pts.push_back(c + r * glm::vec2(std::cos(a), std::sin(a)));
    }
    return pts;
}

// A sprite of a `width` x `height` texture that `draw` paints when the
// sprite is first drawn.
std::shared_ptr<Sprite> Make(const std::string& name, int width, int height, std::function<void(SpriteCanvas&)> draw,
                             glm::vec4 border = glm::vec4(0)) {
    auto s = std::make_shared<Sprite>();
    s->name = name;
    s->texture = SpriteCanvas::Later(width, height, std::move(draw));
    // The sprite covers its whole texture, and its size is known before anything is painted.
    s->rect = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    s->border = border;
    return s;
}

// Where a circle or a stroke can cover texels: the box its fill may be
// limited to (see SpriteCanvas::Fill).
struct Box {
    glm::vec2 low, high;
};
Box AroundCircle(glm::vec2 centre, float radius) { return {centre - radius, centre + radius}; }
// The ends are round, so widening the box of the two end points by `halfWidth` on every side holds
// the whole stroke.
Box AroundSegment(glm::vec2 a, glm::vec2 b, float halfWidth) {
    return {glm::min(a, b) - halfWidth, glm::max(a, b) + halfWidth};
}
// `box` must contain the whole shape, as the fill may leave out what lies beyond it. Change a
// shape and its box together.
template <class F>
void FillIn(SpriteCanvas& c, glm::vec4 color, Box box, F&& dist) {
    c.Fill(color, std::forward<F>(dist), box.low, box.high);
}

// Layers go from back to front: the straps come first because their lower ends, about 29 texels
// from the centre, have to vanish under the disc of radius 54.
std::shared_ptr<Sprite> Medal(const std::string& name, glm::vec3 metal, glm::vec3 ribbon) {
    return Make(name, 128, 160, [=](SpriteCanvas& c) {
        const glm::vec2 centre{64, 56};
        // Ribbon: two straps meeting behind the disc.
        const glm::vec4 strap(ribbon, 1), stripe(ribbon * 0.7f, 1);
        const glm::vec2 leftTop{36, 144}, leftBottom{58, 84}, rightTop{92, 144}, rightBottom{70, 84};
        FillIn(c, strap, AroundSegment(leftTop, leftBottom, 14),
               [&](glm::vec2 p) { return Sdf::Segment(p, leftTop, leftBottom, 14); });
        FillIn(c, strap, AroundSegment(rightTop, rightBottom, 14),
               [&](glm::vec2 p) { return Sdf::Segment(p, rightTop, rightBottom, 14); });
        FillIn(c, stripe, AroundSegment(leftTop, leftBottom, 4),
               [&](glm::vec2 p) { return Sdf::Segment(p, leftTop, leftBottom, 4); });
        FillIn(c, stripe, AroundSegment(rightTop, rightBottom, 4),
               [&](glm::vec2 p) { return Sdf::Segment(p, rightTop, rightBottom, 4); });
        // Disc: dark outline, rim, face, a soft highlight and a raised star.
        FillIn(c, {metal * 0.45f, 1}, AroundCircle(centre, 54), [&](glm::vec2 p) { return Sdf::Circle(p, centre, 54); });
        // Radii 54, 51 and 42 leave an outline 3 texels wide and a rim 9 wide around the face.
        FillIn(c, {metal * 0.78f, 1}, AroundCircle(centre, 51), [&](glm::vec2 p) { return Sdf::Circle(p, centre, 51); });
        FillIn(c, {metal, 1}, AroundCircle(centre, 42), [&](glm::vec2 p) { return Sdf::Circle(p, centre, 42); });
        // The larger of two distances is the overlap of both shapes. The highlight's circle
        // reaches about 43.6 from the medal's centre, so without the second term it would spill
        // onto the rim.
        FillIn(c, {1, 1, 1, 0.28f}, AroundCircle(centre, 42), [&](glm::vec2 p) {
            return std::max(Sdf::Circle(p, centre + glm::vec2(-10, 12), 28), Sdf::Circle(p, centre, 42));
        });
        const auto star = StarPoints(centre, 25, 11);
        // The star lies inside its points' circle: more than a texel outside
        // that circle nothing of it is covered, and the circle's distance
        // says so without walking the star's edges (the painting stays the same).
        auto starAt = [&](glm::vec2 p) {
            const float outside = glm::length(p - centre) - 25;
            return outside > 1 ? outside : Sdf::Polygon(p, star);
        };
        const glm::vec2 shadow(-1.5f, 1.5f);
        // Sampling at p + shadow moves the star by -shadow, which is 1.5 right and 1.5 down; the
        // box moves the same way.
        FillIn(c, {metal * 0.8f, 1}, AroundCircle(centre - shadow, 25),
               [&](glm::vec2 p) { return starAt(p + shadow); });
        // The limit holds brightened channels at 1: gold's red of 1.00 stays 1, while its green of
        // 0.80 rises to 0.944.
        FillIn(c, {glm::min(metal * 1.18f, glm::vec3(1)), 1}, AroundCircle(centre, 25),
               [&](glm::vec2 p) { return starAt(p); });
    });
}

std::shared_ptr<Sprite> Coin() {
    return Make("coin", 96, 96, [=](SpriteCanvas& c) {
        const glm::vec2 centre{48, 48};
        FillIn(c, {0.55f, 0.36f, 0.05f, 1}, AroundCircle(centre, 46), [&](glm::vec2 p) { return Sdf::Circle(p, centre, 46); });
        FillIn(c, {0.95f, 0.70f, 0.10f, 1}, AroundCircle(centre, 43), [&](glm::vec2 p) { return Sdf::Circle(p, centre, 43); });
        FillIn(c, {1.00f, 0.84f, 0.22f, 1}, AroundCircle(centre, 35), [&](glm::vec2 p) { return Sdf::Circle(p, centre, 35); });
        // A thin ring on the face: everything within 1.5 of radius 31, so from 29.5 to 32.5, which
        // is also the box's radius.
        FillIn(c, {0.88f, 0.62f, 0.10f, 1}, AroundCircle(centre, 32.5f),
               [&](glm::vec2 p) { return std::abs(glm::length(p - centre) - 31) - 1.5f; });
        // The corner radius equals the half width of 5, so this highlight is an upright bar with
        // round ends.
        FillIn(c, {1, 1, 1, 0.4f}, Box{{33, 35}, {43, 69}},
               [](glm::vec2 p) { return Sdf::RoundedBox(p, {38, 52}, {5, 17}, 5); });
    });
}

std::shared_ptr<Sprite> Star() {
    return Make("star", 96, 96, [=](SpriteCanvas& c) {
        // The outer points reach from about y 9 to y 92, so the star fits its 96 texels.
        const auto pts = StarPoints({48, 46}, 46, 19);
        c.Fill(kWhite, [&](glm::vec2 p) { return Sdf::Polygon(p, pts); });
    });
}

std::shared_ptr<Sprite> Check() {
    return Make("check", 96, 96, [=](SpriteCanvas& c) {
        // The smaller of two distances joins the shapes. Both strokes share the point (38, 26),
        // where their round ends make a smooth elbow.
        c.Fill(kWhite, [](glm::vec2 p) {
            return std::min(Sdf::Segment(p, {18, 50}, {38, 26}, 8), Sdf::Segment(p, {38, 26}, {80, 72}, 8));
        });
    });
}

std::shared_ptr<Sprite> Play() {
    return Make("play", 96, 96, [=](SpriteCanvas& c) {
        const std::vector<glm::vec2> tri{{30, 18}, {78, 48}, {30, 78}};
        // Taking 3 off the distance grows the triangle by 3 texels and rounds its corners, so its
        // left edge lies at x 27.
        c.Fill(kWhite, [&](glm::vec2 p) { return Sdf::Polygon(p, tri) - 3; });
    });
}

std::shared_ptr<Sprite> Restart() {
    return Make("restart", 96, 96, [=](SpriteCanvas& c) {
        const glm::vec2 centre{48, 46};
        const float radius = 28, half = 6;
        const float from = kPi / 2, to = 2 * kPi + kPi / 6;  // counter-clockwise, leaving a gap at the upper right
        const glm::vec2 endDir{std::cos(to), std::sin(to)};
        const glm::vec2 end = centre + endDir * radius;
        const glm::vec2 tangent{-endDir.y, endDir.x};
        c.Fill(kWhite, [&](glm::vec2 p) {
            const glm::vec2 d = p - centre;
            // atan2 returns -pi..pi, and whole turns are added until the angle is at least `from`.
            // A point at 0 degrees becomes 360 and lies on the arc, which ends at 390; one at 60
            // becomes 420 and falls in the gap.
            float a = std::atan2(d.y, d.x);
            while (a < from) a += 2 * kPi;
            const float ring = std::abs(glm::length(d) - radius) - half;
            // Round cap for the start of the arc, and the only part measured inside the gap. The
            // far end needs none, as the arrowhead covers it.
            const float start = Sdf::Circle(p, centre + glm::vec2(std::cos(from), std::sin(from)) * radius, half);
            return a <= to ? std::min(ring, start) : start;
        });
        // The head's base reaches 15 to either side of the ring's middle line, set back 2 so that
        // it overlaps the stroke, and its tip lies 16 ahead along the direction of travel.
        const std::vector<glm::vec2> head{end + endDir * 15.0f - tangent * 2.0f, end + tangent * 16.0f,
                                          end - endDir * 15.0f - tangent * 2.0f};
        c.Fill(kWhite, [&](glm::vec2 p) { return Sdf::Polygon(p, head); });
    });
}

std::shared_ptr<Sprite> Next() {
    return Make("next", 96, 96, [=](SpriteCanvas& c) {
        const std::vector<glm::vec2> head{{50, 18}, {84, 48}, {50, 78}};
        c.Fill(kWhite, [&](glm::vec2 p) {
            // The shaft runs on to x 56, past the head's base at 50, so the two join without a
            // notch.
            return std::min(Sdf::Segment(p, {16, 48}, {56, 48}, 9), Sdf::Polygon(p, head) - 2);
        });
    });
}

std::shared_ptr<Sprite> Lock() {
    return Make("lock", 96, 96, [=](SpriteCanvas& c) {
        c.Fill(kWhite, [](glm::vec2 p) {
            // Shackle: the upper half of a ring and two short legs.
            const glm::vec2 top{48, 58};
            // Below its centre the ring counts as very far away, so the minimum ignores it and the
            // legs continue from its ends at x 48 - 18 and 48 + 18.
            const float ring = p.y >= top.y ? std::abs(glm::length(p - top) - 18) - 5 : 1e9f;
            const float legs = std::min(Sdf::Segment(p, {30, 58}, {30, 44}, 5), Sdf::Segment(p, {66, 58}, {66, 44}, 5));
            // Body with a keyhole cut out.
            const float body = Sdf::RoundedBox(p, {48, 32}, {31, 24}, 7);
            const float hole = std::min(Sdf::Circle(p, {48, 36}, 6), Sdf::RoundedBox(p, {48, 26}, {2.5f, 8}, 1));
            // The keyhole, as a negated distance, is cut from the body alone; the shackle is
            // joined afterwards and stays whole.
            return std::min(std::min(ring, legs), std::max(body, -hole));
        });
    });
}

std::shared_ptr<Sprite> MapPin() {
    return Make("map", 96, 96, [=](SpriteCanvas& c) {
        c.Fill(kWhite, [](glm::vec2 p) {
            // A pin: a round head tapering to a point, with a hole in the head.
            const float head = Sdf::Circle(p, {48, 60}, 26);
            const float tail = Sdf::Polygon(p, {{26, 50}, {48, 8}, {70, 50}});
            const float hole = Sdf::Circle(p, {48, 60}, 10);
            // Head and tail are joined before the hole is cut, so the tail cannot fill it again.
            return std::max(std::min(head, tail), -hole);
        });
    });
}

// Rounded panels: 64 texels square, corners of 16, sliced 24 from each edge.
constexpr glm::vec4 kPanelBorder{24, 24, 24, 24};

std::shared_ptr<Sprite> Panel() {
    return Make("panel", 64, 64, [=](SpriteCanvas& c) {
        // The box reaches the texture's edges, so a stretched panel fills its rectangle with no
        // margin.
        c.Fill(kWhite, [](glm::vec2 p) { return Sdf::RoundedBox(p, {32, 32}, {32, 32}, 16); });
    }, kPanelBorder);
}

std::shared_ptr<Sprite> PanelBordered() {
    return Make("panel_bordered", 64, 64, [=](SpriteCanvas& c) {
        c.Fill({0.22f, 0.22f, 0.28f, 1}, [](glm::vec2 p) { return Sdf::RoundedBox(p, {32, 32}, {32, 32}, 16); });
        // The inner box is 5 smaller on each side and its radius is 16 - 5 = 11, which keeps the
        // border equally wide around the corners.
        c.Fill(kWhite, [](glm::vec2 p) { return Sdf::RoundedBox(p, {32, 32}, {27, 27}, 11); });
    }, kPanelBorder);
}

std::shared_ptr<Sprite> Frame() {
    return Make("frame", 64, 64, [=](SpriteCanvas& c) {
        c.Fill(kWhite, [](glm::vec2 p) {
            // Cuts the inner box out of the outer one, leaving a band 6 texels wide with a
            // transparent middle.
            return std::max(Sdf::RoundedBox(p, {32, 32}, {32, 32}, 16), -Sdf::RoundedBox(p, {32, 32}, {26, 26}, 10));
        });
    }, kPanelBorder);
}

std::shared_ptr<Sprite> Circle() {
    return Make("circle", 64, 64, [=](SpriteCanvas& c) {
        // A radius of 31 in a half width of 32 leaves one texel of room at the sides.
        c.Fill(kWhite, [](glm::vec2 p) { return Sdf::Circle(p, {32, 32}, 31); });
    });
}

std::shared_ptr<Sprite> White() {
    return Make("white", 4, 4, [=](SpriteCanvas& c) {
        // A constant negative distance counts as inside everywhere, so the whole texture is
        // filled.
        c.Fill(kWhite, [](glm::vec2) { return -1.0f; });
    });
}

using Factory = std::function<std::shared_ptr<Sprite>()>;

// Built on the first call. Each key is repeated as the sprite's own name inside its factory, so
// change both together. std::less<> allows a lookup by string_view without building a string.
const std::map<std::string, Factory, std::less<>>& Factories() {
    static const std::map<std::string, Factory, std::less<>> f{
        {"medal_bronze", [] { return Medal("medal_bronze", {0.80f, 0.50f, 0.25f}, {0.20f, 0.45f, 0.85f}); }},
        {"medal_silver", [] { return Medal("medal_silver", {0.80f, 0.82f, 0.87f}, {0.20f, 0.62f, 0.35f}); }},
        {"medal_gold", [] { return Medal("medal_gold", {1.00f, 0.80f, 0.20f}, {0.86f, 0.20f, 0.25f}); }},
        {"coin", Coin},
        {"star", Star},
        {"check", Check},
        {"play", Play},
        {"restart", Restart},
        {"next", Next},
        {"lock", Lock},
        {"map", MapPin},
        {"panel", Panel},
        {"panel_bordered", PanelBordered},
        {"frame", Frame},
        {"circle", Circle},
        {"white", White},
    };
    return f;
}
}  // namespace

std::shared_ptr<const Sprite> Sprites::Get(std::string_view name) {
    static std::map<std::string, std::shared_ptr<const Sprite>, std::less<>> made;
    static std::set<std::string, std::less<>> reported;
    // Later calls share the first call's sprite, and the map keeps it alive until the program
    // ends.
    if (auto it = made.find(name); it != made.end()) return it->second;
    const auto& factories = Factories();
    auto f = factories.find(name);
    if (f == factories.end()) {
        // insert reports whether the name is new, so an unknown name is logged once however often
        // it is asked for.
        if (reported.insert(std::string(name)).second) Log::Error("no sprite named \"" + std::string(name) + "\"");
        return nullptr;
    }
    std::shared_ptr<const Sprite> s = f->second();
    made.emplace(std::string(name), s);
    return s;
}

const std::vector<std::string>& Sprites::Names() {
    // Copied once from the factories, in alphabetical order because the map is sorted by key.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, factory] : Factories()) out.push_back(name);
        return out;
    }();
    return names;
}

std::shared_ptr<const Sprite> Sprites::FromTexture(std::shared_ptr<const UiTexture> texture, std::string name, glm::vec4 border) {
    auto s = std::make_shared<Sprite>();
    s->name = std::move(name);
    // Must come before `texture` is moved from on the next line. Without a texture the rect is
    // empty.
    s->rect = {0, 0, static_cast<float>(texture ? texture->width : 0), static_cast<float>(texture ? texture->height : 0)};
    s->texture = std::move(texture);
    s->border = border;
    return s;
}

}  // namespace rf
