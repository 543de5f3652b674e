// Assembles a level scene from its level file: the controller, the pad
// registry and its pads, ramps, catapults, obstacles, the ground, the rider
// (and its template for restarts), the horse, the scenery strip and the
// follow camera, plus the level's controls (start, restart, next level) and
// the daily reward's window.
//
// The daily reward's window opens over the level at its load only when the
// store says a reward is due (a streak day after a save the day before, not
// yet collected). The level tools (the attempt player, the bot, validate,
// sim, the pictures) play on an empty store of their own, where no reward is
// ever due, so the window never opens in their runs and their play is the
// player's; they need no switch to leave it out.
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
