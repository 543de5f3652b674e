// The world map on the headless engine: a catalogue of three worlds of five
// levels ("L1" .. "L15") written to a fresh content folder, a build list of
// "Start", the game's "Map" and the fifteen (empty) level scenes, a portrait
// 540 x 960 screen, and helpers to open the map with given store entries,
// find its parts and tap or drag the pointer.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/input.h"
#include "platform/render/camera.h"
#include "platform/ui/widgets.h"
#include "progression/map_controller.h"
#include "progression/map_world.h"
#include "progression/view_drag.h"
#include "progression/world_stage.h"
#include "scenes/map_scene.h"
#include "tests/hud/level_fixture.h"

namespace rf::test {

inline std::vector<std::string> MapLevelNames(int count = 15) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back("L" + std::to_string(i));
    return names;
}

using StoreValue = std::variant<int, std::string>;

class MapTest : public ::testing::Test {
protected:
    MapTest() : saved_(Input::screenWidth(), Input::screenHeight()) {
        Input::SetScreenSize(540, 960);
        WriteWorlds({5, 5, 5});
    }
    ~MapTest() override { Input::SetScreenSize(saved_.x, saved_.y); }

    // A catalogue of worlds of the given sizes; level k (from 1) asks 10, 20
    // and 30 flips, and its gold `goldOf[k]` when given.
    void WriteWorlds(const std::vector<int>& sizes, const std::map<int, int>& goldOf = {}) {
        std::vector<std::vector<LevelDef>> worlds;
        int k = 1;
        for (int n : sizes) {
            std::vector<LevelDef> levels;
            for (int i = 0; i < n; ++i, ++k) {
                const auto gold = goldOf.find(k);
                levels.push_back({"L" + std::to_string(k), {10, true, 0}, {20, false, 0},
                                  {gold == goldOf.end() ? 30 : gold->second, false, 0}});
            }
            worlds.push_back(levels);
        }
        world.content.WriteCatalogue(worlds);
        std::vector<SceneDef> list{{"Start", nullptr}, {"Map", [](Scene& s) { BuildMapScene(s); }}};
        for (int i = 1; i < k; ++i) list.push_back({"L" + std::to_string(i), nullptr});
        world.engine.scenes().SetBuildList(std::move(list));
    }

    // Writes the entries, loads "Map" and runs its first frame.
    void OpenMap(const std::map<std::string, StoreValue>& entries = {}) {
        for (const auto& [key, value] : entries) {
            if (const int* i = std::get_if<int>(&value))
                KeyValueStore::SetInt(key, *i);
            else
                KeyValueStore::SetString(key, std::get<std::string>(value));
        }
        world.Load("Map");
        world.runner.RunFrame();
        map = world.engine.FindObjectOfType<MapController>();
        ASSERT_NE(map, nullptr);
        camera = Camera::main();
        ASSERT_NE(camera, nullptr);
        stages = map->AllStages();
    }

    std::vector<World*> Worlds() const {
        std::vector<World*> out;
        for (const ExistingWorld& e : map->existingWorldsList) out.push_back(e.world.Get());
        return out;
    }
    float CameraZ() const { return camera->transform().position().z; }
    // The depth at which the camera frames `stage`.
    float FrameZ(const WorldStage* stage) const { return stage->transform().position().z - map->cameraOffset.z; }
    // Where a stage's label shows on the screen (pixels, origin bottom-left).
    glm::vec2 PixelOf(const WorldStage* stage) const {
        return glm::vec2(camera->WorldToScreenPoint(stage->transform().position() + glm::vec3(0, 1.6f, 0)));
    }
    bool Selected(const WorldStage* stage) const {
        const SceneObject* ring = const_cast<WorldStage*>(stage)->object().FindDescendant("Ring");
        return ring && ring->activeSelf();
    }
    std::vector<int> SelectedStages() const {
        std::vector<int> out;
        for (size_t i = 0; i < stages.size(); ++i)
            if (Selected(stages[i])) out.push_back(static_cast<int>(i));
        return out;
    }
    Button* PlayButton() const { return map->playButton.Get(); }
    Button* BackButton() const { return map->backButton.Get(); }
    ViewDrag* Drag() const { return ViewDrag::instance.Get(); }
    // The centre of a UI control on the screen.
    glm::vec2 PixelOf(const Button* button) const {
        return RectOf(const_cast<Button*>(button)->object()).screenRect().center();
    }

    // A press held for `frames` frames at `at`, then released there.
    void Tap(glm::vec2 at, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            world.runner.input().SetHeld(true, at);
            world.runner.RunFrame();
        }
        world.runner.input().SetHeld(false, at);
        world.runner.RunFrame();
    }
    // A press at `from`, moved by `step` pixels a frame for `frames` frames, then released.
    void DragBy(glm::vec2 from, glm::vec2 step, int frames) {
        glm::vec2 at = from;
        for (int i = 0; i <= frames; ++i) {
            world.runner.input().SetHeld(true, at);
            world.runner.RunFrame();
            at += step;
        }
        world.runner.input().SetHeld(false, at - step);
        world.runner.RunFrame();
    }
    const std::string& Active() { return world.engine.scenes().activeScene().name(); }

    LevelWorld world{MapLevelNames()};
    MapController* map = nullptr;
    Camera* camera = nullptr;
    std::vector<WorldStage*> stages;

private:
    glm::ivec2 saved_;
};

}  // namespace rf::test
