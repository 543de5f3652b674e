#include "scenes/art/hint_icons.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rf {
namespace {

using Shape = std::function<float(glm::vec2)>;  // signed distance, texels, negative inside

constexpr int kHandSize = 192;  // texels
constexpr int kRingSize = 96;   // texels
const glm::vec4 kWhite{1, 1, 1, 1};
const glm::vec4 kInkLine{0.15f, 0.08f, 0.05f, 1};
const glm::vec4 kCuff{0.25f, 0.55f, 0.9f, 1};
constexpr float kOuterLine = 6;  // texels of outline round the whole hand
constexpr float kInnerLine = 3;  // texels of line between its parts

// The hand's parts, back to front: each is outlined and filled over the ones
// before it, so the folded fingers show their creases.
float Palm(glm::vec2 p) { return Sdf::RoundedBox(p, {106, 80}, {38, 34}, 18); }
float MiddleFinger(glm::vec2 p) { return Sdf::Segment(p, {112, 108}, {124, 96}, 13); }
float RingFinger(glm::vec2 p) { return Sdf::Segment(p, {132, 102}, {142, 90}, 12); }
float LittleFinger(glm::vec2 p) { return Sdf::Segment(p, {148, 92}, {152, 80}, 10); }
float Thumb(glm::vec2 p) { return Sdf::Segment(p, {76, 78}, {52, 104}, 12); }
// Its tip is kHandFingertip: (92, 178) of 192 texels plus the half width.
float IndexFinger(glm::vec2 p) { return Sdf::Segment(p, {92, 96}, {92, 164}, 14); }
float Cuff(glm::vec2 p) { return Sdf::RoundedBox(p, {106, 34}, {34, 16}, 6); }

std::shared_ptr<const Sprite> DrawHand() {
    const std::vector<std::pair<Shape, glm::vec4>> parts{
        {Cuff, kCuff},       {Palm, kWhite},  {MiddleFinger, kWhite}, {RingFinger, kWhite},
        {LittleFinger, kWhite}, {Thumb, kWhite}, {IndexFinger, kWhite},
    };
    SpriteCanvas c(kHandSize, kHandSize);
    c.Fill(kInkLine, [&parts](glm::vec2 p) {
        float d = 1e9f;
        for (const auto& [shape, colour] : parts) d = std::min(d, shape(p));
        return d - kOuterLine;
    });
    for (const auto& part : parts) {
        const Shape& shape = part.first;
        c.Fill(kInkLine, [&shape](glm::vec2 p) { return shape(p) - kInnerLine; });
        c.Fill(part.second, shape);
    }
    return Sprites::FromTexture(c.Finish(), "hand");
}

std::shared_ptr<const Sprite> DrawRing() {
    SpriteCanvas c(kRingSize, kRingSize);
    const glm::vec2 centre(kRingSize * 0.5f);
    // A dark edge keeps the tinted ring visible over a white cloud.
    c.Fill(kInkLine, [centre](glm::vec2 p) { return std::abs(glm::length(p - centre) - 36) - 9; });
    c.Fill(kWhite, [centre](glm::vec2 p) { return std::abs(glm::length(p - centre) - 36) - 5; });
    return Sprites::FromTexture(c.Finish(), "press_ring");
}

}  // namespace

std::shared_ptr<const Sprite> HintIcon(std::string_view name) {
    static std::map<std::string, std::shared_ptr<const Sprite>, std::less<>> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    std::shared_ptr<const Sprite> sprite;
    if (name == "hand") sprite = DrawHand();
    else if (name == "press_ring") sprite = DrawRing();
    else return nullptr;
    made.emplace(std::string(name), sprite);
    return sprite;
}

}  // namespace rf
