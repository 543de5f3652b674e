// What a scenery block looks like: the meadow behind and in front of the
// track, a fence, trees, rolling hills, two ridges of far hills and clouds,
// all flat-shaded meshes under the block (no colliders: nothing here touches
// play). A block covers `length` units along X centred on its origin and
// sits behind the track (the level's blocks stand at z = -15); its edges
// match so blocks laid end to end make one strip.
//
// World colours (a world file's "sceneryColors"): [0] the far hills, [1] the
// near hills and meadow, [2] the sky. Missing ones take the prairie's.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace rf {

class SceneObject;

// What stands in a block besides the meadow, the clouds and the far ridges:
//   Meadow  a post-and-rail fence, leafy trees, rolling hills;
//   Canyon  cacti, tall rock spires, boulders;
//   Mesa    flat-topped buttes, a dry stone wall, low junipers.
enum class SceneryPieces { Meadow, Canyon, Mesa };
// A world file's "sceneryPieces" name; anything else is the meadow.
SceneryPieces SceneryPiecesNamed(std::string_view name);

struct SceneryLook {
    float length = 50;               // units along X (the block's repeat distance)
    float trackBackZ = 5;            // units: local Z of the track ground's back edge (world -10 for a block at -15)
    float trackFrontZ = 25;          // units: local Z of the track ground's front edge
    std::vector<glm::vec3> colors;   // world colours, see above
    uint32_t seed = 1;               // varies the hills and trees
    SceneryPieces pieces = SceneryPieces::Meadow;
};

// Adds the dressing as children of `block` (call it from the block's prefab
// builder so clones get it too). Children take the block's layer.
void DressSceneryBlock(SceneObject& block, const SceneryLook& look);

// The sky colour for a camera's background from world colours.
glm::vec4 ScenerySkyColor(const std::vector<glm::vec3>& colors);

}  // namespace rf
