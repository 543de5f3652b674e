/*
 * Each icon is a function giving the signed distance from a texel to a white shape on a 96 by 96
 * canvas, with y growing upward. Simple shapes are joined with min, and one is cut from another
 * with max and a negated distance. OptionIcon finds the function for a name, has Draw wrap it in a
 * sprite, and keeps the sprite so later requests share it.
 */
#include "scenes/art/option_icons.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

namespace rf {
namespace {

using Shape = std::function<float(glm::vec2)>;  // signed distance, texels, negative inside

constexpr int kSize = 96;
const glm::vec4 kWhite{1, 1, 1, 1};

// Eight teeth, since cos(8a) peaks eight times a turn. Clamping flattens each peak and valley, so
// the rim steps between 31 and 42 texels with short slopes; 13 - r cuts the hole in the middle.
float Gear(glm::vec2 p) {
    const glm::vec2 d = p - glm::vec2(48, 48);
    const float r = glm::length(d);
    const float a = std::atan2(d.y, d.x);
    const float tooth = std::clamp((std::cos(8 * a) - 0.15f) * 2.5f, 0.0f, 1.0f);
    const float outer = 31 + 11 * tooth;
    return std::max(r - outer, 13 - r);
}

// An arc of a ring about `c`, within `spread` radians of +X.
float Arc(glm::vec2 p, glm::vec2 c, float radius, float halfWidth, float spread) {
    const glm::vec2 d = p - c;
    const float a = std::atan2(d.y, d.x);
    if (std::abs(a) <= spread) return std::abs(glm::length(d) - radius) - halfWidth;
    // Beyond the spread the nearest point is one of the two ends, picked by the sign of the angle,
    // which gives the arc round caps.
    const glm::vec2 end = c + radius * glm::vec2(std::cos(spread), std::sin(a > 0 ? spread : -spread));
    return glm::length(p - end) - halfWidth;
}

float Speaker(glm::vec2 p) {
    const std::vector<glm::vec2> body{{12, 36}, {28, 36}, {48, 18}, {48, 78}, {28, 60}, {12, 60}};
    return Sdf::Polygon(p, body) - 2;
}

float SpeakerWaves(glm::vec2 p) {
    return std::min(Arc(p, {50, 48}, 16, 4, 0.8f), Arc(p, {50, 48}, 31, 4, 0.8f));
}

float Note(glm::vec2 p) {
    const float head = Sdf::Circle(p, {38, 28}, 13);
    const float stem = Sdf::Segment(p, {48, 30}, {48, 80}, 4);
    const float flag = Sdf::Segment(p, {48, 80}, {70, 62}, 5);
    return std::min(std::min(head, stem), flag);
}

float Phone(glm::vec2 p) {
    const float body = Sdf::RoundedBox(p, {48, 48}, {15, 27}, 6);
    const float screen = Sdf::RoundedBox(p, {48, 50}, {9, 18}, 2);
    return std::max(body, -screen);
}

// The bars stand at x = 23 and 73, with shorter ones at 12 and 84.
float Shakes(glm::vec2 p) {
    float d = 1e9f;
    for (float side : {-1.0f, 1.0f}) {
        d = std::min(d, Sdf::Segment(p, {48 + side * 25, 38}, {48 + side * 25, 58}, 3.5f));
        d = std::min(d, Sdf::Segment(p, {48 + side * 36, 42}, {48 + side * 36, 54}, 3.5f));
    }
    return d;
}

// A little ghost: a round head, a wavy hem and two eyes cut out.
float Ghost(glm::vec2 p) {
    const float head = Sdf::Circle(p, {48, 56}, 24);
    const float body = Sdf::RoundedBox(p, {48, 40}, {24, 20}, 2);
    // Head and body are joined before anything is cut out; cut from one alone, a hole could be
    // filled again by the other.
    float d = std::min(head, body);
    // The hem: three bites out of the bottom edge.
    for (float x : {36.0f, 60.0f}) d = std::max(d, -Sdf::Circle(p, {x, 18}, 6));
    for (float eye : {-9.0f, 9.0f}) d = std::max(d, -Sdf::Circle(p, {48 + eye, 58}, 5));
    return d;
}

// `shape` crossed out: a slash with a clear gap either side.
Shape Slashed(Shape shape) {
    return [shape](glm::vec2 p) {
        const float slash = Sdf::Segment(p, {16, 14}, {82, 82}, 5);
        const float gap = Sdf::Segment(p, {16, 14}, {82, 82}, 11);
        // The gap is cut from the shape before the slash is added; the other way round it would
        // remove the slash too.
        return std::min(std::max(shape(p), -gap), slash);
    };
}

// The canvas gets its own copy of the shape, because OptionIcon's table of shapes lasts only for
// that call.
std::shared_ptr<const Sprite> Draw(const std::string& name, const Shape& shape) {
    // Painted when first drawn.
    return Sprites::FromTexture(SpriteCanvas::Later(kSize, kSize, [shape](SpriteCanvas& c) { c.Fill(kWhite, shape); }), name);
}

}  // namespace

std::shared_ptr<const Sprite> OptionIcon(std::string_view name) {
    static std::map<std::string, std::shared_ptr<const Sprite>, std::less<>> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    const Shape speakerOn = [](glm::vec2 p) { return std::min(Speaker(p), SpeakerWaves(p)); };
    const Shape speakerOff = [](glm::vec2 p) {
        const float cross = std::min(Sdf::Segment(p, {60, 36}, {82, 60}, 4), Sdf::Segment(p, {60, 60}, {82, 36}, 4));
        return std::min(Speaker(p), cross);
    };
    const Shape phoneOn = [](glm::vec2 p) { return std::min(Phone(p), Shakes(p)); };
    const std::map<std::string, Shape, std::less<>> shapes{
        {"gear", Gear},
        {"sound_on", speakerOn},
        {"sound_off", speakerOff},
        {"music_on", Note},
        {"music_off", Slashed(Note)},
        {"vibration_on", phoneOn},
        {"vibration_off", Slashed(Phone)},
        {"ghost_on", Ghost},
        {"ghost_off", Slashed(Ghost)},
    };
    const auto it = shapes.find(name);
    if (it == shapes.end()) return nullptr;
    auto sprite = Draw(it->first, it->second);
    made.emplace(it->first, sprite);
    return sprite;
}

}  // namespace rf
