// What a world of the map looks like around its path: the ground in the
// world's meadow colour and, on both sides of the path, the pieces its
// levels stand among (a world file's "sceneryPieces" and "sceneryColors",
// as in scenes/art/scenery_dressing.h): trees, fences and hills on the
// meadow, cacti, rock spires and boulders in the canyon, buttes, stone walls
// and junipers on the mesa. Pieces of one colour are merged into one mesh;
// nothing here has a collider.
//
// Local frame of a map world: the path runs along +Z from z = 0 to
// `length`, near x = 0; the ground's top is at y = 0.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "scenes/art/scenery_dressing.h"

namespace rf {

class SceneObject;

struct MapWorldLook {
    std::vector<glm::vec3> colors;   // world colours: [0] far hills, [1] meadow, [2] sky
    SceneryPieces pieces = SceneryPieces::Meadow;
    float length = 40;               // world units of depth the world covers
    float groundBefore = 6;          // world units of ground in front of z = 0
    float groundAfter = 6;           // world units of ground beyond `length`
    std::vector<glm::vec2> path;     // (x, z) points of the path, kept clear of pieces
    float clearance = 3.2f;          // world units around the path with no piece
    uint32_t seed = 1;
};

// Adds the ground and the pieces as children of `world`.
void DressMapWorld(SceneObject& world, const MapWorldLook& look);

// The world's colour `i` (see MapWorldLook::colors), the prairie's when missing.
glm::vec3 MapWorldColour(const std::vector<glm::vec3>& colors, size_t i);

}  // namespace rf
