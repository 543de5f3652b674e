/*
 * Gathers the scene's pads once, when the component is created, then rewinds pads and catapults on
 * each restart and hands the pads the current rider. That rider is read from GameController, so
 * the controller must hold the new one before RestartBounces runs. Ramps are not visited here:
 * they listen to onRestart, which fires after the rest is reset.
 */
#include "game/level_generator.h"

#include "game/bouncer.h"
#include "game/game_controller.h"
#include "game/level_catalogue.h"
#include "game/level_pieces.h"
#include "game/player_controller.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"

namespace rf {

LevelGenerator::BouncerInfo::BouncerInfo(LevelGenerator& generator, Bouncer& pad, float distance)
    : bouncer(&pad), distanceFromPrev(distance) {
    pad.levelGenerator = &generator;
    // True keeps the pad's world pose, so a placed pad does not shift under its new parent.
    pad.transform().SetParent(&generator.transform(), true);
    pad.object().tag = "Static";
}

void LevelGenerator::OnCreate() {
    instance = this;
    levelsInfo = LevelsInfo::GetLevelsInfo();
    bouncersObj.clear();
    for (Bouncer* b : Engine::Current().FindObjectsOfType<Bouncer>()) bouncersObj.emplace_back(b);
    if (!CustomSoftValue) ApplyAutoGem();
}

void LevelGenerator::OnDestroyed() {
    // Another generator may have taken the slot since, and that one must stay registered.
    if (instance == this) instance = nullptr;
}

void LevelGenerator::ApplyAutoGem() {
    if (!levelsInfo) return;
    if (auto* scene = levelsInfo->GetScene(Engine::Current().scenes().activeScene().name()))
        scene->levelConditions.SetAutoGem();
}

void LevelGenerator::OnFirstFrame() {
    if (PlayerController* rider = playerController.Get())
        if (Rigidbody* base = rider->baseRigidbody.Get()) base->SetKinematic(true);
}

void LevelGenerator::RestartBounces() {
    if (win) ApplyAutoGem();
    for (Catapult* c : Engine::Current().FindObjectsOfType<Catapult>()) c->Reset();
    const GameController* controller = GameController::instance.Get();
    playerController = controller ? controller->playerController.Get() : nullptr;
    for (auto& w : bouncersObj) {
        if (Bouncer* b = w.Get()) {
            b->bounceIndex = 0;
            b->playerController = playerController;
        }
    }
    // bouncersObj is a snapshot taken in OnCreate; this also covers a start pad that is not in it.
    if (Bouncer* start = startBouncer.Get()) start->bounceIndex = 0;
    onRestart.Invoke();
}

void LevelGenerator::MakeAllBouncersColliders() {
    Log::Info("MakeAllBouncersColliders");
    for (auto& info : bouncers)
        if (Bouncer* b = info.bouncer.Get())
            if (Collider* c = b->CachedCollider()) c->SetTrigger(false);
}

void LevelGenerator::MakeAllBouncersCollidersDelayed() { StartTask(MakeCollidersLater()); }

FrameTask LevelGenerator::MakeCollidersLater() {
    co_await WaitSeconds{delayToMakeAllColliders};
    MakeAllBouncersColliders();
}

}  // namespace rf
