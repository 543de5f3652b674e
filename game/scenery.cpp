/*
 * Lays out a ring of scenery blocks along +X and keeps it ahead of the rider, and places the
 * cameras. The manager clones one template block and links each block to the one before it; a
 * block's trigger exit then starts a delayed move to just past its predecessor. Restart puts the
 * blocks back at the recorded start positions. CameraFollow places itself from its target, and
 * FollowCamera takes its x and z from CameraFollow.
 */
#include "game/scenery.h"

#include <algorithm>
#include <cmath>

#include "game/game_controller.h"
#include "game/lerp.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"

namespace rf {

// ---- scenery blocks --------------------------------------------------------------------

void ObjectRepeater::CopyFrom(const SceneComponent& original) {
    // `trigger` and `prevObj` are left out on purpose: a copy must find its own box in
    // OnFirstFrame, and the manager links it to its predecessor.
    const auto& o = static_cast<const ObjectRepeater&>(original);
    distanceToRepeat = o.distanceToRepeat;
    repeatersCount = o.repeatersCount;
    nextPosDelay = o.nextPosDelay;
    offset = o.offset;
    usingLayers = o.usingLayers;
}

void ObjectRepeater::OnFirstFrame() {
    if (trigger) return;
    if (BoxCollider* own = object().GetComponent<BoxCollider>()) {
        trigger = own;
        return;
    }
    BoxCollider* box = object().AddComponent<BoxCollider>();
    box->size = glm::vec3(distanceToRepeat);
    box->center = offset;
    box->SetTrigger(true);
    trigger = box;
}

void ObjectRepeater::OnTriggerExit(Collider& other) {
    const GameController* controller = GameController::instance.Get();
    if (!controller || !controller->isGameStarted) return;
    const int layer = other.object().layer();
    if (std::find(usingLayers.begin(), usingLayers.end(), layer) == usingLayers.end()) return;
    const RepeaterManager* repeaters = RepeaterManager::instance.Get();
    // The manager's delay wins over the block's own, which serves only when there is no manager.
    const float delay = repeaters ? repeaters->setNextPosDelay : nextPosDelay;
    StartTask(MoveLater(delay));
    if (Log::Enabled(LogLevel::Warning))
        Log::Warning("Scenery block \"" + object().name() + "\" left by \"" + other.object().name() + "\"");
}

FrameTask ObjectRepeater::MoveLater(float delay) {
    co_await WaitSeconds{delay};
    SetNextPos();
}

// Places the block one step past its predecessor, wherever that now stands. With four blocks of
// length 50 at 0, 50, 100 and 150 and no offset, the first goes to 200, then the second to 250.
void ObjectRepeater::SetNextPos() {
    ObjectRepeater* prev = prevObj.Get();
    if (!prev) return;
    transform().SetPosition(prev->transform().position() +
                            glm::vec3(1, 0, 0) * (prev->distanceToRepeat + prev->offset.x));
}

void ObjectRepeater::StopAll() { StopAllTasks(); }

// ---- scenery manager ---------------------------------------------------------------------

void RepeaterManager::OnCreate() { instance = this; }

void RepeaterManager::OnDestroyed() {
    // Another manager may have taken over `instance` by now; its entry must stay.
    if (instance == this) instance = nullptr;
}

void RepeaterManager::OnFirstFrame() {
    ObjectRepeater* templ = Engine::Current().FindObjectOfType<ObjectRepeater>();
    if (!templ) return;
    repeatersCount = templ->repeatersCount;
    setNextPosDelay = static_cast<float>(templ->nextPosDelay);
    repeaters.clear();
    startPoses.clear();
    repeaters.emplace_back(templ);
    const glm::vec3 origin = templ->transform().position();
    startPoses.push_back(origin);
    const glm::vec3 step = glm::vec3(1, 0, 0) * (templ->distanceToRepeat + templ->offset.x);
    // The template is the first block, so repeatersCount 4 makes three copies, i = 0 to 2. Copy i
    // + 1 follows block i.
    for (int i = 0; i <= repeatersCount - 2; ++i) {
        SceneObject* copy = Clone(templ->object(), templ->transform().parent());
        ObjectRepeater* block = copy ? copy->GetComponent<ObjectRepeater>() : nullptr;
        if (!block) break;
        block->prevObj = repeaters[static_cast<size_t>(i)];
        const glm::vec3 pos = origin + step * static_cast<float>(i + 1);
        block->transform().SetPosition(pos);
        repeaters.emplace_back(block);
        startPoses.push_back(pos);
    }
    // Closes the ring: the first block follows the last. If no copy was made, the template follows
    // itself and moves on by its own step.
    templ->prevObj = repeaters.back();
}

void RepeaterManager::Restart() {
    for (size_t i = 0; i < repeaters.size() && i < startPoses.size(); ++i) {
        if (ObjectRepeater* r = repeaters[i].Get()) {
            r->transform().SetPosition(startPoses[i]);
            // Cancels moves still waiting out their delay, which would otherwise shift a block out
            // of the restored strip.
            r->StopAll();
        }
    }
}

void RepeaterManager::SetCurrentRepeaterIndexToMax() {
    currentRepeaterIndex = static_cast<int>(repeaters.size()) - 1;
}

// ---- cameras --------------------------------------------------------------------------------

void CameraFollow::OnCreate() { instance = this; }

void CameraFollow::OnDestroyed() {
    if (instance == this) instance = nullptr;
}

void CameraFollow::Adapt() {
    SceneObject* t = target.Get();
    if (!t) return;
    glm::vec3 desired = t->transform().position() + offset;
    // Keeps the camera's present height, so the target's jumps don't move it.
    if (!updateY) desired.y = transform().position().y;
    if (lerpOn) {
        // Covers a share of the remaining gap each frame: at 60 frames per second and lerpSpeed
        // 10, about a sixth. The rotation below is set at once in either case.
        transform().SetPosition(Lerp(transform().position(), desired, Time::deltaTime() * lerpSpeed));
    } else {
        transform().SetPosition(desired);
    }
    transform().SetRotation(rotation);
}

// Takes the camera's present placement relative to the target as the one Adapt will keep.
void CameraFollow::Save() {
    SceneObject* t = target.Get();
    if (!t) return;
    offset = transform().position() - t->transform().position();
    rotation = transform().rotation();
}

void FollowCamera::OnCreate() { cameraFollow = Engine::Current().FindObjectOfType<CameraFollow>(); }

void FollowCamera::OnFrame() {
    CameraFollow* cam = cameraFollow.Get();
    if (!cam) return;
    const glm::vec3 c = cam->transform().position();
    transform().SetPosition({c.x, transform().position().y, c.z});
}

// The half-angle's tangent scales with the screen side, so it is divided by width over height: 90
// degrees across at aspect 2 gives 2 x atan(0.5), about 53.1 degrees.
float ScalablePerspectiveCamera::calcVertivalFOV(float hFOVInDeg, float aspectRatio) {
    const double pi = 3.14159265358979323846;
    return static_cast<float>(2.0 * std::atan(std::tan(hFOVInDeg * pi / 180.0 * 0.5) / aspectRatio) * 180.0 / pi);
}

void ScalablePerspectiveCamera::Adapt() {
    if (!cam) cam = object().GetComponent<Camera>();
    Camera* c = cam.Get();
    if (!c) return;
    Camera* main = Camera::main();
    c->fieldOfView = calcVertivalFOV(horizontalFOV, main ? main->aspect() : c->aspect());
}

}  // namespace rf
