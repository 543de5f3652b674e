/*
 * Builds the map from the level catalogue and runs it. UpdateList() matches the entries to the
 * catalogue, lines the worlds up along z and splits the path into an opened and a closed line.
 * OnFirstFrame() calls it before anything else reads the stages, then opens them up to the current
 * one and places the camera, or flies it to a newly opened world. From then on OnAfterFrame()
 * keeps the camera within limits, and picking a stage points the play button at it.
 */
#include "progression/map_controller.h"

#include <algorithm>
#include <limits>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/render/camera.h"
#include "platform/render/effects.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/selectable.h"
#include "progression/map_world.h"
#include "progression/scene_loader.h"
#include "progression/view_drag.h"
#include "progression/world_stage.h"

namespace rf {
namespace {

// Loads `name` through the persistent loader when there is one, else at once.
void LoadSceneNamed(const std::string& name) {
    if (SceneLoader* loader = SceneLoader::instance.Get()) {
        loader->LoadScene(name);
        return;
    }
    Engine::Current().scenes().LoadScene(name);
}

}  // namespace

// Keeps the last camera found and looks up the main one again when that is gone or inactive. The
// result can be null, so callers test it.
Camera* MapController::MapCamera() const {
    if (Camera* c = camera_.Get(); c && c->isActiveAndEnabled()) return c;
    camera_ = Camera::main();
    return camera_.Get();
}

// Positions in this list run on across worlds and are compared with the current scene index. Empty
// slots are left out, so a gap would shift the stages after it.
std::vector<WorldStage*> MapController::AllStages() const {
    std::vector<WorldStage*> out;
    DoWithStages([&out](WorldStage* s) { out.push_back(s); }, false);
    return out;
}

// With `ignoreNull` true the action is also called for empty slots, with a null stage, so such an
// action must test its argument. With false, empty slots are skipped.
void MapController::DoWithStages(const std::function<void(WorldStage*)>& action, bool ignoreNull) const {
    for (const ExistingWorld& entry : existingWorldsList) {
        World* world = entry.world.Get();
        if (!world) continue;
        for (const Weak<WorldStage>& slot : world->stages) {
            WorldStage* stage = slot.Get();
            if (stage || ignoreNull) action(stage);
        }
    }
}

void MapController::AddPointToLineRendererList(std::vector<glm::vec3>& points, const glm::vec3& point) {
    points.push_back(point);
}

// Brings the entries in line with the catalogue first, because the layout below takes an entry's
// position in the list as its catalogue index. Without a catalogue it logs an error and changes
// nothing.
void MapController::UpdateList() {
    if (!levelsInfo) levelsInfo = LevelsInfo::GetLevelsInfo();
    if (!levelsInfo) {
        Log::Error("LEVELS INFO DOESN'T EXIST");
        return;
    }
    const std::vector<WorldScriptable>& worlds = levelsInfo->worlds;
    const int worldCount = static_cast<int>(worlds.size());

    // The catalogue worlds no entry stands for yet, and the entries that stay.
    std::vector<int> missing;
    for (int w = 0; w < worldCount; ++w) missing.push_back(w);
    // Runs backwards so that an erase does not shift entries still to be visited. With three
    // catalogue worlds and entries 0 and 5, entry 5 goes and `missing` keeps 1 and 2, which are
    // then appended with no world linked.
    for (int i = static_cast<int>(existingWorldsList.size()) - 1; i >= 0; --i) {
        const int index = existingWorldsList[static_cast<size_t>(i)].worldParamsIndex;
        if (index >= 0 && index < worldCount) {
            std::erase(missing, index);
        } else {
            existingWorldsList.erase(existingWorldsList.begin() + i);
        }
    }
    for (int w : missing) existingWorldsList.push_back({w, {}});
    std::stable_sort(existingWorldsList.begin(), existingWorldsList.end(),
                     [](const ExistingWorld& a, const ExistingWorld& b) { return a.worldParamsIndex < b.worldParamsIndex; });
    std::erase_if(existingWorldsList,
                  [worldCount](const ExistingWorld& e) { return e.worldParamsIndex < 0 || e.worldParamsIndex >= worldCount; });
    // Twins both go; the next synchronisation adds one back.
    {
        std::vector<ExistingWorld> kept;
        for (const ExistingWorld& e : existingWorldsList) {
            const auto twins = std::count_if(existingWorldsList.begin(), existingWorldsList.end(),
                                             [&e](const ExistingWorld& o) { return o.worldParamsIndex == e.worldParamsIndex; });
            if (twins == 1) kept.push_back(e);
        }
        existingWorldsList = std::move(kept);
    }
    const int entryCount = static_cast<int>(existingWorldsList.size());
    // Links the scene's worlds to their entries by index. If two share an index the later one
    // found wins, and the other is unlinked below if it hangs under the map.
    for (World* world : Engine::Current().FindObjectsOfType<World>())
        if (world->worldParamsIndex >= 0 && world->worldParamsIndex < entryCount)
            existingWorldsList[static_cast<size_t>(world->worldParamsIndex)].world = world;

    // Lay the worlds out and collect the path's points.
    Camera* camera = MapCamera();
    const glm::vec3 origin = (camera ? camera->transform().position() : glm::vec3(0)) + cameraOffset;
    // `c` counts the slots of the worlds already laid out, so `c + k` is a stage's index over the
    // whole map. With three slots a world and `s` at 4, the second world starts at 3: its first
    // two stages (3 and 4) join the opened path, its third (5) and its exit point the closed one.
    int c = 0;
    const int s = levelsInfo->GetCurrentSceneIndex();
    std::vector<glm::vec3> opened, closed;
    bool joined = false;
    World* previous = nullptr;
    for (int i = 0; i < entryCount; ++i) {
        const ExistingWorld& entry = existingWorldsList[static_cast<size_t>(i)];
        World* world = entry.world.Get();
        if (!world) continue;
        const WorldScriptable& catalogueWorld = worlds[static_cast<size_t>(i)];
        world->worldParamsIndex = i;
        world->Init(catalogueWorld);
        Transform& t = world->transform();
        if (t.parent() != &transform()) t.SetParent(&transform());
        t.SetSiblingIndex(i);
        world->object().SetName(worlds[static_cast<size_t>(entry.worldParamsIndex)].id);
        glm::vec3 at = origin;
        // Only z depends on the world before; x and y stay at the origin. A previous world at z 10
        // with an `offsetBetween` of 25 puts this one at z 35.
        if (previous) at.z = previous->transform().position().z + previous->offsetBetween;
        // Must come before the path points are read, since those are world positions and move with
        // the world they hang under.
        t.SetPosition(at);

        const int slots = static_cast<int>(world->stages.size());
        if (SceneObject* in = world->inputPoint.Get())
            AddPointToLineRendererList(s < c ? closed : opened, in->transform().position());
        for (int k = 0; k < slots; ++k)
            if (WorldStage* stage = world->stages[static_cast<size_t>(k)].Get())
                AddPointToLineRendererList(s < c + k ? closed : opened, stage->transform().position());
        if (SceneObject* out = world->outPoint.Get())
            AddPointToLineRendererList(s < c + slots ? closed : opened, out->transform().position());
        if (!joined && !opened.empty() && !closed.empty()) {
            // The closed line starts at the last opened point, so the two lines meet without a
            // gap. The indices only grow, so once a point is closed no later one is opened, and
            // joining once is enough.
            closed.insert(closed.begin(), opened.back());
            joined = true;
        }
        world->InitStages(catalogueWorld, *levelsInfo);
        c += slots;
        previous = world;
    }

    LineRenderer* openedLine = lineRendererOpened.Get();
    LineRenderer* closedLine = lineRendererClosed.Get();
    if (openedLine && closedLine) {
        // Both lines are flattened to the lowest point of either, so they lie at one height. With
        // no points at all the starting value is never used.
        float lowest = std::numeric_limits<float>::max();
        for (const auto* list : {&opened, &closed})
            for (const glm::vec3& p : *list) lowest = std::min(lowest, p.y);
        // The line renderer holds world points, so the points go in as they are.
        auto place = [lowest](LineRenderer& line, std::vector<glm::vec3> points) {
            for (glm::vec3& p : points) p.y = lowest;
            line.positions = std::move(points);
        };
        place(*openedLine, opened);
        place(*closedLine, closed);
    }

    // Whatever else hangs under the map goes to the scene root.
    const std::vector<Transform*>& children = transform().children();
    // Unparenting takes a child out of the list being walked, so the walk goes from the end.
    for (int i = static_cast<int>(children.size()) - 1; i >= 0; --i) {
        Transform* child = children[static_cast<size_t>(i)];
        const World* world = child->object().GetComponent<World>();
        const bool linked = world && std::any_of(existingWorldsList.begin(), existingWorldsList.end(),
                                                 [world](const ExistingWorld& e) { return e.world.Get() == world; });
        if (!linked) child->SetParent(nullptr);
    }
}

// The order matters: worlds are laid out first, then the camera limits are taken from them, the
// stage handlers are set, and only then is the current stage activated and the camera moved.
void MapController::OnFirstFrame() {
    // The back button is off when the stored scene is the map itself, and also when none is
    // stored, since the default is the map.
    if (Button* back = backButton.Get())
        back->interactable = KeyValueStore::GetString(kGoFromKey, kMapSceneName) != kMapSceneName;
    UpdateList();
    Camera* camera = MapCamera();
    if (!camera || !levelsInfo) return;
    // The nearest limit is the camera's z before this method moves it; the farthest is the z of
    // the last linked world.
    cameraMinZ_ = camera->transform().position().z;
    cameraMaxZ_ = cameraMinZ_;
    limitsKnown_ = true;
    for (const ExistingWorld& e : existingWorldsList)
        if (World* w = e.world.Get()) cameraMaxZ_ = w->transform().position().z;

    glm::vec3 from = camera->transform().position();
    glm::vec3 target = from;
    // Empty slots cannot take part; the map's builder fills every slot.
    DoWithStages([this](WorldStage* st) {
        if (st) st->onStageActivate = [this](WorldStage* picked) { OnStageActivated(picked); };
    }, true);
    DoWithStages([](WorldStage* st) {
        if (st) st->Disactivate();
    }, true);

    // With `s` at 2, stages 0 to 2 open, later ones close and stage 2 is activated. The camera's
    // target is that stage's z less the offset (stage at 50, offset 10: camera at 40), and `from`
    // is the same for stage 1. At `s` 0 there is no stage before, so `from` stays where the camera
    // stands.
    const int s = levelsInfo->GetCurrentSceneIndex();
    const std::vector<WorldStage*> stages = AllStages();
    for (int b = 0; b < static_cast<int>(stages.size()); ++b) {
        WorldStage* stage = stages[static_cast<size_t>(b)];
        if (s < b)
            stage->Close();
        else
            stage->Open();
        if (b == s) {
            stage->Activate();
            target.z = stage->transform().position().z - cameraOffset.z;
        }
        if (b == s - 1) from.z = stage->transform().position().z - cameraOffset.z;
    }

    if (KeyValueStore::GetInt(kNewWorldOpenedKey, 0) == 1 && s >= 0 && s < static_cast<int>(stages.size())) {
        World* opened = nullptr;
        for (const ExistingWorld& e : existingWorldsList) {
            World* w = e.world.Get();
            if (!w) continue;
            const bool holds = std::any_of(w->stages.begin(), w->stages.end(), [&](const Weak<WorldStage>& slot) {
                return slot.Get() == stages[static_cast<size_t>(s)];
            });
            if (holds) {
                opened = w;
                break;
            }
        }
        // Cleared before the flight starts, so it is not repeated on the next visit to the map.
        KeyValueStore::SetInt(kNewWorldOpenedKey, 0);
        // Held weakly because the world may be gone by the time the flight ends.
        Weak<World> openedWorld = opened;
        StartTask(MoveToNewWorldCoroutine(moveToNewWorldTime, from, target, [openedWorld] {
            if (World* w = openedWorld.Get()) w->OpenWorld();
        }));
        // The flight starts where it starts: placing the camera at its end
        // now would show the new world for one frame before the flight.
        return;
    }
    camera->transform().SetPosition(target);
}

// Moves the camera over several frames, with dragging switched off so that it does not pull
// against the flight. The camera and the drag are looked up again after each wait, as either may
// have gone meanwhile.
FrameTask MapController::MoveToNewWorldCoroutine(float time, glm::vec3 fromPos, glm::vec3 toPos,
                                                 std::function<void()> onFinish) {
    flyingOver_ = true;
    ViewDrag* drag = ViewDrag::instance.Get();
    if (drag) drag->SetEnabled(false);
    Camera* camera = MapCamera();
    if (camera) camera->transform().SetPosition(fromPos);
    float timer = 0;
    // A `time` of zero or less skips the loop, and with it the division, and goes straight to the
    // end position.
    while (timer < time) {
        const float blend = std::clamp(moveToNewWorldCurve.Evaluate(timer / time), 0.0f, 1.0f);
        timer += Time::deltaTime();
        if ((camera = MapCamera())) camera->transform().SetPosition(glm::mix(fromPos, toPos, blend));
        co_await NextFrame{};
    }
    // The loop stops short of a full blend, so the exact end position is set here.
    if ((camera = MapCamera())) camera->transform().SetPosition(toPos);
    if ((drag = ViewDrag::instance.Get())) drag->SetEnabled(true);
    flyingOver_ = false;
    if (onFinish) onFinish();
}

void MapController::OnAfterFrame() {
    Camera* camera = limitsKnown_ ? MapCamera() : nullptr;
    if (!camera) return;
    glm::vec3 p = camera->transform().position();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. With both limits at 0 and an offset of -5, the camera is pinned at 0. The limits
    // hold during the flight as well.
    const float clamped = std::clamp(p.z, cameraMinZ_, std::max(cameraMinZ_, cameraMaxZ_ + maxCameraPosZOffset));
    if (clamped != p.z) {
        p.z = clamped;
        camera->transform().SetPosition(p);
    }
}

// Makes `stage` the only active one and ties the play button to it. The button can be pressed only
// if the stage is opened.
void MapController::OnStageActivated(WorldStage* stage) {
    if (!stage) return;
    if (Button* play = playButton.Get()) play->interactable = stage->IsOpened();
    DoWithStages([stage](WorldStage* other) {
        if (other != stage) other->Disactivate();
    }, false);
    if (Button* play = playButton.Get()) {
        // Only the map's own listener goes: the button's click sound stays.
        play->onClick.RemoveListeners(this);
        // The listener keeps the index and not the stage, so a click does not depend on the stage
        // object. Without the removal above, each pick would add a listener and one click would
        // start several stages.
        const int index = stage->Index();
        play->onClick.AddListener(this, [this, index] { PlayStage(index); });
    }
}

// Plays the stage at catalogue position `index`; "LevelIndex" is left as it is.
void MapController::PlayStage(int index) {
    if (!levelsInfo) return;
    if (SceneLoader::instance.Get()) {
        // With a loader present, an index the catalogue has no usable scene for does nothing.
        const WorldScriptable::Scene* scene = levelsInfo->GetScene(index);
        if (scene && !scene->IsNull()) LoadSceneNamed(scene->sceneName);
        return;
    }
    levelsInfo->LoadSceneByIndex(index);
}

// Reads the same key and default as the back button's check in OnFirstFrame(), so the two must
// change together.
void MapController::GoBack() { LoadSceneNamed(KeyValueStore::GetString(kGoFromKey, kMapSceneName)); }

}  // namespace rf
