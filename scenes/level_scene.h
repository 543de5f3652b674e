// Assembles a level scene from its level file: the controller, the pad
// registry and its pads, ramps, catapults, obstacles, the ground, the rider
// (and its template for restarts), the horse, the scenery strip and the
// follow camera, plus the level's controls (start, restart, next level).
#pragma once

#include <string>

#include "platform/core/scene.h"
#include "game/level_data.h"

namespace rf {

void BuildLevelScene(Scene& scene, const LevelData& level);

// What a level scene does when its level file cannot be read.
enum class BrokenLevel {
    Empty,     // builds an empty scene, the reason logged (the tools: the attempt reports it)
    FallBack,  // the game: loads the first playable catalogue level instead, which shows the
               // player a short notice; the broken file and why are logged; nothing is stored
};

// The build list of the game: 0 "Start", 1 "Map", then every catalogue level
// in catalogue order. Returns false when the catalogue cannot be read.
bool InstallGameScenes(BrokenLevel broken = BrokenLevel::Empty);

// The notice a fallen-back level shows ("LEVEL 5 COULD NOT BE LOADED ..."),
// or "" when the level now in play was reached normally.
const std::string& LevelFallbackNotice();

}  // namespace rf
