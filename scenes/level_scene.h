// Assembles a level scene from its level file: the controller, the pad
// registry and its pads, ramps, catapults, obstacles, the ground, the rider
// (and its template for restarts), the horse, the scenery strip and the
// follow camera, plus the level's controls (start, restart, next level).
#pragma once

#include "platform/core/scene.h"
#include "game/level_data.h"

namespace rf {

void BuildLevelScene(Scene& scene, const LevelData& level);

// The build list of the game: 0 "Start", 1 "Map", then every catalogue level
// in catalogue order. A level whose file is bad builds an empty scene and
// logs why. Returns false when the catalogue cannot be read.
bool InstallGameScenes();

}  // namespace rf
