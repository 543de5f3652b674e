// Assembles a level scene from its level file: the controller, the pad
// registry and its pads, ramps, catapults, obstacles, the ground, the rider
// (and its template for restarts), the horse, the scenery strip and the
// follow camera, plus the level's controls (start, restart, next level), the
// daily reward's window and, as the game builds it, the lesson of the first
// levels.
//
// The daily reward's window opens over the level at its load only when the
// store says a reward is due (a streak day after a save the day before, not
// yet collected). The level tools (the attempt player, the bot, validate,
// sim, the pictures) play on an empty store of their own, where no reward is
// ever due, so the window never opens in their runs and their play is the
// player's; they need no switch to leave it out.
#pragma once

#include <string>

#include "platform/core/scene.h"
#include "game/level_data.h"

namespace rf {

// What a level scene holds besides what its level file describes.
struct LevelSceneOptions {
    // The lesson of the first levels (the Tutorial and its "press and hold"
    // hint; it teaches only on the catalogue positions and playthrough the
    // tutorial names). The game builds its levels with it, as a player meets
    // them. The level tools (the attempt player and so sim, the bot and
    // validate, the level pictures) and the tests of level play judge the
    // level, not the lesson: they build without it, so that an attempt plays
    // at the normal speed whatever the store says.
    bool tutorial = true;

    static LevelSceneOptions ForLevelTools() { return {.tutorial = false}; }
};

void BuildLevelScene(Scene& scene, const LevelData& level, const LevelSceneOptions& options = {});

// What a level scene does when its level file cannot be read.
enum class BrokenLevel {
    Empty,     // builds an empty scene, the reason logged (the tools: the attempt reports it)
    FallBack,  // the game: loads the first playable catalogue level instead, which shows the
               // player a short notice; the broken file and why are logged; nothing is stored
};

// The build list of the game: 0 "Start", 1 "Map", then every catalogue level
// in catalogue order, each built with `options`. A level whose file is bad
// builds an empty scene and logs why, or, with BrokenLevel::FallBack, makes
// way for the first playable level. Returns false when the catalogue cannot
// be read.
bool InstallGameScenes(const LevelSceneOptions& options = {}, BrokenLevel broken = BrokenLevel::Empty);
inline bool InstallGameScenes(BrokenLevel broken) { return InstallGameScenes({}, broken); }

// The notice a fallen-back level shows ("LEVEL 5 COULD NOT BE LOADED ..."),
// or "" when the level now in play was reached normally.
const std::string& LevelFallbackNotice();

}  // namespace rf
