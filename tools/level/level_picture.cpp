/*
 * Turns a level into a picture in two stages. RenderLevel first builds the level's scene in an
 * engine of its own, makes the pads solid and traces the launches with Bouncer::CalcPath, copying
 * the points into the picture. With that engine gone it sizes the frame around pieces and arcs,
 * paints the sky and lets Canvas paint pieces and then arcs over it. The frame (worldMin, width,
 * height, scale) has to be final before drawing, because Canvas and ToPixel map world points
 * through it. WritePng encodes the finished pixels in memory before any file is written.
 */
#include "tools/level/level_picture.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The PNG encoder, compiled here with internal linkage so that it cannot
// clash with another copy elsewhere in the program.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "game/bouncer.h"
#include "game/level_catalogue.h"
#include "game/level_generator.h"
#include "game/level_pieces.h"
#include "game/player_controller.h"
#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/store/atomic_file.h"
#include "scenes/level_scene.h"
#include "tools/level/level_geometry.h"
#include "tools/level/level_layout.h"

namespace rf {

using level_geometry::ArmUp;
using level_geometry::Rotate;

// World Y runs up and rows run down, hence the flip. With worldMin (-3, -2), 16 pixels a unit and
// a height of 160, the point (0, 0) scales to (48, 32) and falls in column 48, row 160 - 1 - 32 =
// 127. Nothing is clamped, so the result may lie outside the picture.
glm::ivec2 LevelPicture::ToPixel(glm::vec2 world) const {
    const glm::vec2 p = (world - worldMin) * pixelsPerUnit;
    return {static_cast<int>(std::floor(p.x)), height - 1 - static_cast<int>(std::floor(p.y))};
}

std::array<uint8_t, 4> LevelPicture::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

namespace {

using Rgba = std::array<uint8_t, 4>;

// Clamps before scaling, so an out-of-range channel cannot wrap round in the byte: 0.45 gives
// 114.75 and rounds to 115. Alpha 255 sends Plot down its plain copy path.
Rgba FromUnit(glm::vec3 c) {
    auto u = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {u(c.r), u(c.g), u(c.b), 255};
}

const Rgba kGround = FromUnit({0.45f, 0.75f, 0.35f});
const Rgba kGroundSide = FromUnit({0.36f, 0.6f, 0.28f});
const Rgba kPad = FromUnit({0.95f, 0.35f, 0.45f});
const Rgba kStartPad = FromUnit({0.35f, 0.7f, 0.95f});
const Rgba kRamp = FromUnit({0.95f, 0.75f, 0.3f});
const Rgba kTouchable = FromUnit({0.6f, 0.5f, 0.4f});
const Rgba kDeadly = FromUnit({0.35f, 0.3f, 0.35f});
const Rgba kCatapult = FromUnit({0.55f, 0.4f, 0.25f});
const Rgba kHorse = FromUnit({0.45f, 0.28f, 0.16f});
const Rgba kRider = FromUnit({0.2f, 0.25f, 0.6f});
const Rgba kGrid = {0, 0, 0, 28};
const Rgba kSeatMark = FromUnit({1, 1, 1});

// Software rasteriser over the picture: convex polygons in pixel space,
// with simple "over" blending for translucent colours.
class Canvas {
public:
    explicit Canvas(LevelPicture& p) : p_(p) {}

    // The mapping of ToPixel with the fraction kept: the bottom edge of the frame lands at y =
    // height, so pixel centres sit at half values, as FillPx expects.
    glm::vec2 Px(glm::vec2 world) const {
        const glm::vec2 q = (world - p_.worldMin) * p_.pixelsPerUnit;
        return {q.x, static_cast<float>(p_.height) - q.y};
    }

    void Plot(int x, int y, const Rgba& c) {
        if (x < 0 || y < 0 || x >= p_.width || y >= p_.height) return;
        uint8_t* d = &p_.rgba[(static_cast<size_t>(y) * static_cast<size_t>(p_.width) + static_cast<size_t>(x)) * 4];
        if (c[3] == 255) {
            std::copy(c.begin(), c.end(), d);
            return;
        }
        // Weights out of 255: the grid's black at alpha 28 turns a channel of 255 into 255 * 227 /
        // 255 = 227.
        const int a = c[3];
        for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((c[static_cast<size_t>(k)] * a + d[k] * (255 - a)) / 255);
        d[3] = 255;
    }

    // A convex polygon given in pixel coordinates; pixels whose centres lie inside.
    void FillPx(const std::vector<glm::vec2>& v, const Rgba& c) {
        if (v.size() < 3) return;
        float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
        for (const glm::vec2& q : v) {
            x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        }
        // Winding: make edge tests agree whichever way the polygon runs.
        float area = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            const glm::vec2 a = v[i], b = v[(i + 1) % v.size()];
            area += a.x * b.y - b.x * a.y;
        }
        // The sign of the area tells which way the corners run. Px mirrors Y, so a polygon listed
        // counter-clockwise in the world arrives the other way round; with the sign applied,
        // inside is positive in both cases. A pixel centre exactly on an edge counts as inside.
        const float sign = area >= 0 ? 1.0f : -1.0f;
        const int ix0 = std::max(0, static_cast<int>(std::floor(x0))), ix1 = std::min(p_.width - 1, static_cast<int>(std::ceil(x1)));
        const int iy0 = std::max(0, static_cast<int>(std::floor(y0))), iy1 = std::min(p_.height - 1, static_cast<int>(std::ceil(y1)));
        for (int y = iy0; y <= iy1; ++y) {
            for (int x = ix0; x <= ix1; ++x) {
                const glm::vec2 q{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
                bool inside = true;
                for (size_t i = 0; i < v.size() && inside; ++i) {
                    const glm::vec2 a = v[i], b = v[(i + 1) % v.size()];
                    inside = sign * ((b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x)) >= 0;
                }
                if (inside) Plot(x, y, c);
            }
        }
    }

    // A box in world units, centred at `centre`, turned by `degrees`.
    void Box(glm::vec2 centre, glm::vec2 size, float degrees, const Rgba& c) {
        const glm::vec2 h = size * 0.5f;
        std::vector<glm::vec2> v;
        for (glm::vec2 corner : {glm::vec2(-h.x, -h.y), glm::vec2(h.x, -h.y), glm::vec2(h.x, h.y), glm::vec2(-h.x, h.y)})
            v.push_back(Px(centre + Rotate(corner, degrees)));
        FillPx(v, c);
    }

    // A line `widthPx` wide between two world points, with square dots at both ends.
    void Line(glm::vec2 a, glm::vec2 b, float widthPx, const Rgba& c) {
        const glm::vec2 pa = Px(a), pb = Px(b);
        glm::vec2 d = pb - pa;
        const float len = glm::length(d);
        // Points closer than this have no usable direction to divide out, so just the dots are
        // drawn. The dots also fill the gaps where two segments of an arc meet at an angle.
        if (len > 1e-4f) {
            d /= len;
            const glm::vec2 n = glm::vec2(-d.y, d.x) * (widthPx * 0.5f);
            FillPx({pa + n, pb + n, pb - n, pa - n}, c);
        }
        Dot(a, widthPx, c);
        Dot(b, widthPx, c);
    }

    void Dot(glm::vec2 world, float sizePx, const Rgba& c) {
        const glm::ivec2 p = p_.ToPixel(world);
        // The square spans 2r + 1 pixels: sizes 3 and 4 both give r = 2 and a 5 by 5 block, size 6
        // gives 7 by 7.
        const int r = std::max(1, static_cast<int>(std::lround(sizePx * 0.5f)));
        for (int y = p.y - r; y <= p.y + r; ++y)
            for (int x = p.x - r; x <= p.x + r; ++x) Plot(x, y, c);
    }

private:
    LevelPicture& p_;
};

glm::vec2 To2(const glm::vec3& v) { return {v.x, v.y}; }

// The colours of the level's world (its own scenery colours first).
std::vector<glm::vec3> SceneryColoursOf(const LevelData& level) {
    // The result is never empty, which RenderLevel relies on when it takes front() and back(). A
    // world without colours is passed over, and if the catalogue does not load or has no such
    // scene, the fixed three are used.
    if (!level.scenery.colors.empty()) return level.scenery.colors;
    if (const auto info = LevelsInfo::Load())
        for (const WorldScriptable& w : info->worlds)
            for (const WorldScriptable::Scene& s : w.scenes)
                if (s.sceneName == level.name && !w.sceneryColors.empty()) return w.sceneryColors;
    return {{0.93f, 0.78f, 0.52f}, {0.55f, 0.72f, 0.35f}, {0.52f, 0.78f, 0.95f}};
}

// Paints back to front, since each opaque shape covers what is under it; moving a block changes
// which pieces hide others.
void DrawPieces(Canvas& canvas, const LevelData& level, const LevelPicture& pic) {
    // Grid every 5 units.
    const glm::vec2 worldMax = pic.worldMin + glm::vec2(pic.width, pic.height) / pic.pixelsPerUnit;
    // Starts at the first multiple of 5 inside the frame: a left edge at -7 gives ceil(-1.4) * 5 =
    // -5. The line's width of 1 / pixelsPerUnit units comes to one pixel at any scale.
    for (float x = std::ceil(pic.worldMin.x / 5) * 5; x <= worldMax.x; x += 5)
        canvas.Box({x, (pic.worldMin.y + worldMax.y) * 0.5f}, {1.0f / pic.pixelsPerUnit, worldMax.y - pic.worldMin.y}, 0,
                   kGrid);
    for (float y = std::ceil(pic.worldMin.y / 5) * 5; y <= worldMax.y; y += 5)
        canvas.Box({(pic.worldMin.x + worldMax.x) * 0.5f, y}, {worldMax.x - pic.worldMin.x, 1.0f / pic.pixelsPerUnit}, 0,
                   kGrid);

    const LevelData::Ground& g = level.ground;
    canvas.Box({(g.extent.x + g.extent.y) * 0.5f, g.y - g.thickness * 0.5f}, {g.extent.y - g.extent.x, g.thickness}, 0,
               kGround);
    canvas.Box({(g.extent.x + g.extent.y) * 0.5f, g.y - g.thickness - 50}, {g.extent.y - g.extent.x, 100}, 0, kGroundSide);
    for (const LevelData::Box& b : level.deadlyBoxes) canvas.Box(b.position, b.size, b.rotation, kDeadly);
    for (const LevelData::Box& b : level.touchableBoxes) canvas.Box(b.position, b.size, b.rotation, kTouchable);
    for (const LevelData::Ramp& r : level.ramps) {
        const glm::vec2 d = r.endPoint - r.startPoint;
        // n is the ramp's direction turned a quarter left. The line from start to end is the top
        // face, and subtracting n * thickness puts the body beneath it for a ramp running towards
        // +X. The two points must differ, as their distance is the divisor.
        const glm::vec2 n = glm::vec2(-d.y, d.x) / glm::length(d);
        canvas.FillPx({canvas.Px(r.startPoint), canvas.Px(r.endPoint), canvas.Px(r.endPoint - n * r.thickness),
                       canvas.Px(r.startPoint - n * r.thickness)},
                      kRamp);
    }
    for (const LevelData::Catapult& c : level.catapults) {
        const float rest = c.startRotation;
        const glm::vec2 seat = c.SeatAt(rest);
        // The arm points along (-cos a, sin a), so a growing arm angle turns the box the opposite
        // way, hence -rest. The extra 0.6 adds 0.3 at each end.
        canvas.Box((c.pivot + seat) * 0.5f, {c.armLength + 0.6f, c.armThickness}, -rest, kCatapult);
        for (float side : {-0.9f, 0.9f})
            canvas.Box(seat + Rotate({side, c.armThickness * 0.5f + 0.35f}, -rest), {0.2f, 0.7f}, -rest, kCatapult);
        canvas.Dot(c.pivot, 6, kDeadly);
        canvas.Dot(seat + ArmUp(rest) * (c.armThickness * 0.5f), 4, kSeatMark);
    }
    for (size_t i = 0; i < level.pads.size(); ++i) {
        const LevelData::Pad& p = level.pads[i];
        canvas.Box(p.position, p.size, p.rotation, static_cast<int>(i) == level.startPad ? kStartPad : kPad);
    }
    // The horse: body under the saddle, legs to the ground, neck and head ahead.
    const glm::vec2 h = level.horse.position;
    // 1.1 below the saddle is the underside of the body box (centre 0.6 down, half height 0.5). A
    // saddle at 1.5 over ground at 0 gets legs 0.4 long; a very low one still gets 0.2, so the leg
    // boxes keep a positive height.
    const float legTop = h.y - 1.1f, legLen = std::max(0.2f, legTop - g.y);
    canvas.Box({h.x, h.y - 0.6f}, {2.6f, 1.0f}, 0, kHorse);
    for (float dx : {-1.0f, -0.6f, 0.6f, 1.0f}) canvas.Box({h.x + dx, legTop - legLen * 0.5f}, {0.25f, legLen}, 0, kHorse);
    canvas.Box({h.x + 1.45f, h.y + 0.1f}, {0.5f, 1.3f}, -25, kHorse);
    canvas.Box({h.x + 1.95f, h.y + 0.55f}, {0.9f, 0.45f}, -20, kHorse);
    // The rider waiting on the start pad.
    if (level.startPad >= 0 && level.startPad < static_cast<int>(level.pads.size())) {
        const glm::vec2 top = level.pads[static_cast<size_t>(level.startPad)].TopCentre();
        canvas.Box(top + glm::vec2(0, level.rider.height * 0.5f), {0.45f, level.rider.height}, 0, kRider);
    }
}

}  // namespace

std::optional<LevelPicture> RenderLevel(const LevelData& level, const RenderOptions& options, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<LevelPicture> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (Engine::Exists()) return fail("an engine is already running; a level picture builds its own");
    // Written as !(x > 0) so that NaN is refused too.
    if (!(options.pixelsPerUnit > 0) || options.pixelsPerUnit > 200) return fail("the scale must lie in (0, 200] pixels a unit");

    LevelPicture pic;
    pic.pixelsPerUnit = options.pixelsPerUnit;
    {
        // The engine lives only in this block and is gone before drawing starts. Pointers to scene
        // objects must not leave it; the arcs do, copied as plain points.
        Engine engine;
        HeadlessRunner runner(engine);
        const std::string sceneName = level.name.empty() ? "level" : level.name;
        engine.scenes().SetBuildList({{sceneName, [&level](Scene& scene) {
                                           BuildLevelScene(scene, level, LevelSceneOptions::ForLevelTools());
                                       }}});
        if (!engine.scenes().LoadScene(sceneName)) return fail("the level scene could not be loaded");
        runner.RunFrames(2);
        LevelGenerator* generator = LevelGenerator::instance.Get();
        if (!generator) return fail("the level scene has no pad registry");
        // The rider stands on the start pad: out of the way of the arcs. The
        // pads turn solid so that an arc stops on the pad it comes down on.
        if (PlayerController* rider = PlayerController::instance.Get()) rider->object().SetActive(false);
        generator->MakeAllBouncersColliders();

        // A positive value from the caller wins over the level's preview setting. The floor of 0.1
        // s applies to debugPeriod alone, keeping the spacing positive when that is zero; the
        // default option of 0.05 s passes unchanged.
        const float period = options.period > 0 ? options.period : std::max(generator->debugPeriod, 0.1f);
        const float time = options.time > 0 ? options.time : generator->debugTime;
        // Relies on the generator listing its pads in the level's order, so that index i means the
        // same pad in both. The labels have the form ArcsOf uses, so arcs from both can be matched
        // by name.
        for (size_t i = 0; i < generator->bouncers.size() && i < level.pads.size(); ++i) {
            Bouncer* pad = generator->bouncers[i].bouncer.Get();
            if (!pad) continue;
            const glm::vec2 top = level.pads[i].TopCentre();
            for (size_t j = 0; j < pad->bounces.size(); ++j) {
                const Bounce& b = pad->bounces[j];
                LevelPicture::Arc arc;
                arc.label = "pads/" + std::to_string(i) + "/bounces/" + std::to_string(j);
                for (const glm::vec3& p : Bouncer::CalcPath(&pad->transform(), {top.x, top.y, 0},
                                                            Bouncer::GetAngleVector(b.angle) * b.givenSpeed, time, period,
                                                            true))
                    arc.points.push_back(To2(p));
                pic.arcs.push_back(std::move(arc));
            }
        }
        // Ramps and catapults in the order the level lists them: match each
        // scene piece to its entry by position.
        const std::vector<RampBouncer*> ramps = engine.FindObjectsOfType<RampBouncer>();
        for (size_t i = 0; i < level.ramps.size(); ++i) {
            const LevelData::Ramp& r = level.ramps[i];
            RampBouncer* found = nullptr;
            for (RampBouncer* ramp : ramps) {
                SceneObject* end = ramp->endPoint.Get();
                // The end point identifies the scene piece, with 0.001 units allowed for rounding.
                // If several match, the last is used; with no match the ramp gets no arc.
                if (end && glm::distance(To2(end->transform().position()), r.endPoint) < 1e-3f) found = ramp;
            }
            if (!found) continue;
            const glm::vec2 start = RampLaunchPoint(r);
            LevelPicture::Arc arc;
            arc.label = "ramps/" + std::to_string(i);
            for (const glm::vec3& p : Bouncer::CalcPath(&found->transform(), {start.x, start.y, 0},
                                                        found->GetAngleVector() * found->velocity, time, period, true))
                arc.points.push_back(To2(p));
            pic.arcs.push_back(std::move(arc));
        }
        const std::vector<Catapult*> catapults = engine.FindObjectsOfType<Catapult>();
        for (size_t i = 0; i < level.catapults.size(); ++i) {
            const LevelData::Catapult& c = level.catapults[i];
            Catapult* found = nullptr;
            for (Catapult* cat : catapults)
                if (glm::distance(To2(cat->transform().position()), c.pivot) < 1e-3f) found = cat;
            if (!found) continue;
            const glm::vec3 start = found->GetStartPos();
            LevelPicture::Arc arc;
            arc.label = "catapults/" + std::to_string(i);
            for (const glm::vec3& p : Bouncer::CalcPath(&found->transform(), start,
                                                        found->GetStartDir(start) * found->givenSpeed, time, period,
                                                        true))
                arc.points.push_back(To2(p));
            pic.arcs.push_back(std::move(arc));
        }
    }

    // The picture covers every piece and every arc.
    glm::vec2 lo{std::numeric_limits<float>::max()}, hi{std::numeric_limits<float>::lowest()};
    auto cover = [&](glm::vec2 p) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    };
    for (const LevelData::Pad& p : level.pads) {
        cover(p.position - p.size * 0.5f);
        cover(p.position + p.size * 0.5f + glm::vec2(0, level.rider.height));
    }
    for (const LevelData::Ramp& r : level.ramps) cover(r.startPoint), cover(r.endPoint);
    for (const LevelData::Catapult& c : level.catapults)
        cover(c.pivot - glm::vec2(c.armLength + 1)), cover(c.pivot + glm::vec2(c.armLength + 1));
    for (const auto* list : {&level.touchableBoxes, &level.deadlyBoxes})
        for (const LevelData::Box& b : *list) cover(b.position - b.size * 0.5f), cover(b.position + b.size * 0.5f);
    cover(level.horse.position + glm::vec2(-2, 1));
    cover(level.horse.position + glm::vec2(3, 1));
    // For the frame, a point's height is held between 5 units under the ground and 200, so an arc
    // that misses everything and keeps falling does not stretch the picture downwards. The points
    // stored in pic.arcs stay as they are, and Canvas clips what lies outside.
    for (const LevelPicture::Arc& a : pic.arcs)
        for (glm::vec2 p : a.points) cover(glm::clamp(p, glm::vec2(lo.x - 20, level.ground.y - 5), glm::vec2(hi.x + 20, 200)));
    lo.y = std::min(lo.y, level.ground.y - 1.0f);
    lo -= glm::vec2(options.margin);
    hi += glm::vec2(options.margin);
    pic.worldMin = lo;
    pic.width = static_cast<int>(std::ceil((hi.x - lo.x) * pic.pixelsPerUnit));
    pic.height = static_cast<int>(std::ceil((hi.y - lo.y) * pic.pixelsPerUnit));
    // Tested before the pixels are allocated: at the limit they already take 16384 * 16384 * 4
    // bytes, one GiB.
    if (pic.width > 16384 || pic.height > 16384) return fail("the picture would be larger than 16384 pixels; lower the scale");
    pic.rgba.assign(static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height) * 4, 255);

    // Sky: the world's colours from the top down.
    const std::vector<glm::vec3> colours = SceneryColoursOf(level);
    // The last colour is the top of the sky; the bottom mixes 45% of the first with 55% of the
    // last. With the fallback colours red runs from 0.52 at the top to 0.93 * 0.45 + 0.52 * 0.55 =
    // 0.70 at the bottom. A single colour gives a flat sky.
    const glm::vec3 top = colours.back(), bottom = glm::mix(colours.front(), colours.back(), 0.55f);
    for (int y = 0; y < pic.height; ++y) {
        const Rgba c = FromUnit(glm::mix(top, bottom, static_cast<float>(y) / static_cast<float>(std::max(1, pic.height - 1))));
        for (int x = 0; x < pic.width; ++x) {
            uint8_t* d = &pic.rgba[(static_cast<size_t>(y) * static_cast<size_t>(pic.width) + static_cast<size_t>(x)) * 4];
            std::copy(c.begin(), c.end(), d);
        }
    }
    Canvas canvas(pic);
    DrawPieces(canvas, level, pic);
    // Arcs go on last so that no piece hides them. Starting at k = 1 copes with an empty or
    // one-point arc.
    for (const LevelPicture::Arc& a : pic.arcs) {
        for (size_t k = 1; k < a.points.size(); ++k) canvas.Line(a.points[k - 1], a.points[k], 3, kArcColour);
        for (glm::vec2 p : a.points) canvas.Dot(p, 4, kArcColour);
    }
    return pic;
}

bool WritePng(const LevelPicture& picture, const std::filesystem::path& file, std::string* error) {
    if (picture.width <= 0 || picture.height <= 0) {
        if (error) *error = "the picture is empty";
        return false;
    }
    std::string bytes;
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    // Rows are packed without padding, hence the stride of width * 4, and rgba must hold width *
    // height * 4 bytes. A failed encoding returns before the file is touched.
    if (!stbi_write_png_to_func(append, &bytes, picture.width, picture.height, 4, picture.rgba.data(),
                                picture.width * 4)) {
        if (error) *error = "the PNG could not be encoded";
        return false;
    }
    return WriteFileAtomic(file, bytes, error);
}

}  // namespace rf
