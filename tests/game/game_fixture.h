// A small level for tests of level play: a fresh engine, a throwaway store,
// the controller, the pad registry and a rider whose body is one base body.
// Tests that need the whole level (puppet, horse, scenery) build it from its
// level file with LevelSceneFixture instead.
#pragma once

#include <gtest/gtest.h>

#include "game/bouncer.h"
#include "game/game_controller.h"
#include "game/level_generator.h"
#include "game/player_controller.h"
#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/physics/physics.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "sdk/vuvavev_azi.h"
#include "tests/support/temp_dir.h"

namespace rf::test {

class StoreScope {
public:
    StoreScope() { KeyValueStore::Open(dir_.Path()); }
    ~StoreScope() { KeyValueStore::Close(); }
    const std::filesystem::path& path() const { return dir_.Path(); }

private:
    TempDir dir_;
};

// Controller, registry and a one-body rider with the spin tuning of the levels.
class MiniLevel : public ::testing::Test {
protected:
    void SetUp() override {
        VuvavevAzi::ResetForNewRun();
        PhysicsWorld::Ensure(engine);
        controller = CreateObject("GameController")->AddComponent<GameController>();
        generator = CreateObject("LevelGenerator")->AddComponent<LevelGenerator>();
        SceneObject* riderObj = CreateObject("Rider");
        rider = riderObj->AddComponent<PlayerController>();
        SceneObject* baseObj = CreateObject("Base", &riderObj->transform());
        base = baseObj->AddComponent<Rigidbody>();
        baseObj->AddComponent<SphereCollider>()->radius = 0.3f;
        baseObj->SetLayer(layers::kKicked);
        rider->baseRigidbody = base;
        rider->height = 1.8f;
        rider->torquePower = 720;
        rider->acceliration = 8;
        generator->playerController = rider;
    }
    // Puts the rider in the air as after the release step.
    void Release() {
        rider->jumped = true;
        rider->readyToFlip = true;
        controller->MarkStarted();
        base->SetKinematic(false);
        base->useGravity = false;
    }

    StoreScope store;
    Engine engine;
    HeadlessRunner runner{engine};
    GameController* controller = nullptr;
    LevelGenerator* generator = nullptr;
    PlayerController* rider = nullptr;
    Rigidbody* base = nullptr;
};

// A whole level scene built from its level file by the game's own builders,
// as the level tools build it (without the lesson of the first levels),
// played on the headless clock with a throwaway store.
class LevelSceneFixture : public ::testing::Test {
protected:
    void Load(const std::string& level) {
        VuvavevAzi::ResetForNewRun();
        ASSERT_TRUE(InstallGameScenes(LevelSceneOptions::ForLevelTools()));
        ASSERT_TRUE(engine.scenes().LoadScene(level)) << level;
        runner.RunFrames(30);
        ASSERT_NE(GameController::instance.Get(), nullptr) << level;
    }
    GameController& Controller() { return *GameController::instance.Get(); }
    PlayerController* Rider() { return Controller().playerController.Get(); }
    // The start control, pressed as the scene binds it.
    void Tap() { Controller().startJumpButton->Click(); }
    // The first object of that name in the level scene.
    SceneObject* Find(const char* name) {
        for (SceneObject* root : engine.scenes().activeScene().roots())
            if (SceneObject* o = root->FindDescendant(name)) return o;
        return nullptr;
    }

    StoreScope store;
    Engine engine;
    HeadlessRunner runner{engine};
};

}  // namespace rf::test
