// World: one world of the map. It holds a stage slot per level of its
// catalogue world, in the same order, the points where the path enters and
// leaves it, and how far behind it the next world starts. The map
// controller lays the worlds out and calls Init, InitStages and, after the
// fly-over to a newly opened world, OpenWorld.
#pragma once

#include <vector>

#include "game/level_catalogue.h"
#include "platform/core/event_list.h"
#include "platform/core/object.h"

namespace rf {

class WorldStage;

class World : public SceneComponent {
public:
    int worldParamsIndex = -1;            // position of the world in the map's list; written by the map
    Weak<SceneObject> inputPoint;         // where the path enters the world
    Weak<SceneObject> outPoint;           // where the path leaves it
    Weak<SceneObject> stagesContainer;    // parent of the stage objects; else the child "StagesContainer"
    std::vector<Weak<WorldStage>> stages;  // one slot per scene of the catalogue world
    float offsetBetween = 0;              // world units of depth from this world to the next
    EventList<> onWorldOpen;              // the fly-over has just opened this world

    // Makes the slot count match the catalogue world's scene count (a new,
    // empty set of slots when it differs).
    void Init(const WorldScriptable& world);
    // Sets up each filled slot whose scene has a name, for the player's
    // stage ("LevelIndex" modulo the scene count) and "finishAllLevels".
    void InitStages(const WorldScriptable& world, const LevelsInfo& levelsInfo);
    void OpenWorld();
    // Fills `stages` with the WorldStages below the world sorted by rising
    // depth (z), as far as both lengths allow.
    void AutoFindStages();

    void OnCreate() override;
    // Keeps the filled slots in order under `stagesContainer` and moves
    // anything else in the container back under the world.
    void OnFrame() override;
    void KeepStagesContained();
};

}  // namespace rf
