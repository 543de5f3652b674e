// The horses the shop sells, made by code: each horse item is a coat and a
// mane colour for the horse's bones and barrel, plus its own marks (socks,
// spots, stripes, a horn, a saddle). The marks are only drawn: every horse
// keeps the same colliders, so the rider lands on each alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace rf {

class SceneObject;

struct HorseColours {
    glm::vec4 coat{0.55f, 0.33f, 0.18f, 1};
    glm::vec4 mane{0.2f, 0.12f, 0.07f, 1};
};

// The horse items that have a look; the first is the horse of a first start.
const std::vector<std::string>& HorseLookNames();
bool HasHorseLook(std::string_view item);
HorseColours HorseColoursOf(std::string_view item);
// Draws every bone but the body of a preset whose bones are built as a
// capsule in the coat (the neck and the tail in the mane's colour); the
// bones' colliders are never drawn, so a horse copy without them looks the same.
void AddHorseBoneShapes(SceneObject& preset, const HorseColours& colours);
// Adds the marks of `item` to a preset whose bones are built (BuildHorseBones).
void AddHorseMarks(SceneObject& preset, std::string_view item);

}  // namespace rf
