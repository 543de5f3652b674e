// A small level for tests of level play: a fresh engine, a throwaway store,
// the controller, the pad registry and a rider whose body is one base body.
// Tests that need the whole level (puppet, horse, scenery) build it from a
// level file with LevelSceneTest instead.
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

}  // namespace rf::test
