// MapController: the world map of the scene "Map". It keeps the map's worlds
// in step with the level catalogue, lays them out one behind the other in
// depth, opens every stage up to the player's level ("LevelIndex") and
// closes the rest, selects the current stage and centres the camera on it,
// draws the path as two lines (the part reached and the part still closed),
// and plays the selected stage with the play button. The back button returns
// to the scene named in "GoFrom". After the last level of a world
// ("NewWorldOpened" = 1) the camera flies from the finished stage to the
// first stage of the new world, and that world hears it has been opened.
//
// The camera is the main camera (it carries the drag view, ViewDrag); every
// frame the map keeps its depth between the authored start and the last
// world plus `maxCameraPosZOffset`.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "game/level_catalogue.h"
#include "platform/core/curve.h"
#include "platform/core/object.h"

namespace rf {

class Button;
class Camera;
class LineRenderer;
class World;
class WorldStage;

// One catalogue world and the map world object that shows it.
struct ExistingWorld {
    int worldParamsIndex = -1;  // index of the catalogue world
    Weak<World> world;          // the map's world object, or none
};

class MapController : public SceneComponent {
public:
    static constexpr const char* kNewWorldOpenedKey = "NewWorldOpened";
    static constexpr const char* kGoFromKey = "GoFrom";
    static constexpr const char* kMapSceneName = "Map";

    std::shared_ptr<LevelsInfo> levelsInfo;     // loaded from "LevelsInfo" when unset
    std::vector<ExistingWorld> existingWorldsList;  // one entry per catalogue world, by world index
    glm::vec3 cameraOffset{0};                 // from the camera to the map point it frames
    Weak<LineRenderer> lineRendererOpened;     // the reached part of the path
    Weak<LineRenderer> lineRendererClosed;     // the rest of the path
    Weak<Button> playButton;                   // plays the selected stage
    Weak<Button> backButton;                   // back to "GoFrom"
    float maxCameraPosZOffset = 10;            // world units the camera may go beyond the last world
    float moveToNewWorldTime = 2;              // seconds of the fly-over to a new world
    AnimationCurve moveToNewWorldCurve = AnimationCurve::EaseInOut(0, 0, 1, 1);  // elapsed fraction to blend

    // Every filled stage slot, worlds in list order and slots in order (a new list).
    std::vector<WorldStage*> AllStages() const;
    // Calls `action` for every stage slot of every linked world, in order;
    // empty slots too (as null) when `ignoreNull`.
    void DoWithStages(const std::function<void(WorldStage*)>& action, bool ignoreNull) const;
    // The selection: the play button follows the stage, every other stage is cleared.
    void OnStageActivated(WorldStage* stage);
    // Synchronises the worlds with the catalogue, lays them out and draws the path.
    void UpdateList();
    static void AddPointToLineRendererList(std::vector<glm::vec3>& points, const glm::vec3& point);
    // Loads the scene named in "GoFrom" (default "Map").
    void GoBack();

    float cameraMinZ() const { return cameraMinZ_; }
    float cameraMaxZ() const { return cameraMaxZ_; }
    bool isFlyingOver() const { return flyingOver_; }

    void OnFirstFrame() override;
    void OnAfterFrame() override;  // the camera limit, after the drag and the fly-over moved it

private:
    FrameTask MoveToNewWorldCoroutine(float time, glm::vec3 fromPos, glm::vec3 toPos, std::function<void()> onFinish);
    void PlayStage(int index);
    Camera* MapCamera() const;

    mutable Weak<Camera> camera_;  // the main camera, looked up when first needed
    float cameraMaxZ_ = 0;
    float cameraMinZ_ = 0;
    bool flyingOver_ = false;
    bool limitsKnown_ = false;  // the map started: the camera limit holds from then on
};

}  // namespace rf
