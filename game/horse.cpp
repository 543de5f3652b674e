/*
 * Drives the finishing horse, its interchangeable skins and the rider's hat. A trigger contact
 * only notifies the player controller; the gallop itself begins with RunAway, after which OnFrame
 * moves the horse and RunTask counts down to the game controller's restart. HorseScript holds the
 * shared animator, and the active HorsePreset loads its own clips and avatar into it through
 * Initialize, again after each skin change. Both sides reach each other through weak references,
 * so a missing horse, preset or rider mostly turns a call into a no-op.
 */
#include "game/horse.h"

#include <algorithm>

#include "game/game_controller.h"
#include "game/player_controller.h"
#include "platform/animator/animator.h"
#include "platform/animator/animator_controller.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/render/effects.h"
#include "ui/audio_manager.h"

namespace rf {

// ---- horse ----------------------------------------------------------------------------

void HorseScript::OnCreate() {
    anim = object().GetComponentInChildren<Animator>(true);
    if (!instance) instance = this;
    if (SkinSwitch* s = scin.Get()) s->onSkinChange.AddListener(this, [this] { InitializeHorsePreset(); });
    // Nested systems are listed one by one because ManageParticles detaches and switches each
    // entry separately. They are gathered in a second list, since growing winEffectParticles while
    // looping over it would invalidate the loop.
    std::vector<Weak<ParticleSystem>> expanded;
    for (auto& w : winEffectParticles)
        if (ParticleSystem* ps = w.Get())
            for (ParticleSystem* inner : ps->object().GetComponentsInChildren<ParticleSystem>(true))
                expanded.emplace_back(inner);
    winEffectParticles = std::move(expanded);
}

void HorseScript::OnDestroyed() {
    // Only the registered horse clears the slot, so destroying a second horse leaves the first one
    // registered.
    if (instance == this) instance = nullptr;
}

void HorseScript::OnFirstFrame() {
    InitializeHorsePreset();
    // Restart returns the horse to this point; until it is recorded, startPos is the world origin.
    startPos = transform().position();
    ManageParticles(false);
}

// The cached preset counts only while it is active in the hierarchy, so a skin switch that
// deactivates it forces a new search. Without a container the old reference is returned even if
// inactive, or null if it is gone.
HorsePreset* HorseScript::GetHorsePreset() {
    if (HorsePreset* cached = horsePreset.Get(); cached && cached->object().activeInHierarchy()) return cached;
    SceneObject* container = scinsContainer.Get();
    if (!container) {
        Log::Error("SCINS CONTAINER NULL (" + object().name() + ")");
        return horsePreset.Get();
    }
    horsePreset = container->GetComponentInChildren<HorsePreset>(false);
    return horsePreset.Get();
}

void HorseScript::InitializeHorsePreset() {
    if (HorsePreset* p = GetHorsePreset()) p->Initialize();
}

void HorseScript::ManageParticles(bool enabled) {
    for (auto& w : winEffectParticles) {
        ParticleSystem* ps = w.Get();
        if (!ps) continue;
        ps->object().SetActive(enabled);
        // Detached from the horse, the effects stay behind when it gallops off. OnFirstFrame
        // already makes this call, so they are detached from the start of the level.
        ps->transform().SetParent(nullptr, true);
        if (enabled)
            ps->Play();
        else
            ps->Stop();
    }
}

void HorseScript::OnTriggerEnter(Collider&) {
    if (PlayerController* rider = PlayerController::instance.Get()) rider->PrepareForHorse();
}

void HorseScript::RunAway() {
    if (Animator* a = anim.Get()) a->SetBool("Gallop", true);
    onHorseStart.Invoke();
    ManageParticles(true);
    if (HorsePreset* p = GetHorsePreset()) p->PlayRunAwaySound();
    // With a run time of zero or less no countdown starts, and the horse gallops on until
    // something else calls Restart.
    if (runTime > 0) StartTask(RunTask());
    runAway = true;
}

FrameTask HorseScript::RunTask() {
    float elapsed = 0;
    while (elapsed < runTime) {
        elapsed += Time::deltaTime();
        co_await NextFrame{};
    }
    if (GameController* controller = GameController::instance.Get()) controller->Restart();
}

void HorseScript::OnFrame() {
    if (!runAway) return;
    // Reads the cached preset without searching; RunAway has just refreshed it through
    // GetHorsePreset. At the default speed of 8 and run time of 5 the horse covers about 40 units,
    // whatever the frame rate.
    HorsePreset* p = horsePreset.Get();
    if (!p) return;
    transform().SetPosition(transform().position() + transform().forward() * Time::deltaTime() * p->moveSpeed);
}

void HorseScript::Restart() {
    ManageParticles(false);
    transform().SetPosition(startPos);
    if (Animator* a = anim.Get()) a->SetBool("Gallop", false);
    runAway = false;
    // Ends a countdown still pending from RunAway, which would otherwise restart the level again
    // later. Listeners are called afterwards, when the horse is back in place.
    StopAllTasks();
    onReStart.Invoke();
}

// ---- horse preset --------------------------------------------------------------------------

SkinModel* HorsePreset::GetScinElement() {
    // A failed lookup is not remembered: the reference stays empty and the next call searches
    // again.
    if (!scinElement_) scinElement_ = object().GetComponent<SkinModel>();
    return scinElement_.Get();
}

SkinnedMeshRenderer* HorsePreset::MeshRenderer() {
    if (!meshRenderer_) meshRenderer_ = object().GetComponentInChildren<SkinnedMeshRenderer>(true);
    return meshRenderer_.Get();
}

void HorsePreset::OnFirstFrame() {
    // The skin is animated by the horse's shared animator, which Initialize sets up, so one of its
    // own is removed.
    if (Animator* own = object().GetComponent<Animator>()) Destroy(own);
    PrepareHorse();
}

// Sorts the skin's colliders onto two layers: those listed in body go to the horse layer and
// become kinematic, all others become touchable. With an empty body list nothing is changed.
void HorsePreset::PrepareHorse() {
    if (body.empty()) {
        Log::Error("ANIMAL DOESN'T HAVE ANY BODY COLLIDER (" + object().name() + ")");
        return;
    }
    HorseScript* horse = horseController.Get();
    // Without a horse the fallbacks equal HorseScript's own defaults, 11 and 20.
    const int touchable = horse ? horse->touchableLayerIndex : 11;
    const int horseLayer = horse ? horse->horseLayerIndex : 20;
    auto inBody = [this](const Collider* c) {
        return std::any_of(body.begin(), body.end(), [c](const Weak<Collider>& w) { return w.Get() == c; });
    };
    for (Collider* c : object().GetComponentsInChildren<Collider>(true))
        if (!inBody(c)) c->object().SetLayer(touchable);
    // Runs after the touchable pass, because layers belong to objects: where a body collider
    // shares its object with another collider, the horse layer has to win.
    for (auto& w : body) {
        Collider* c = w.Get();
        if (!c) continue;
        c->object().SetLayer(horseLayer);
        Rigidbody* rb = c->object().GetComponent<Rigidbody>();
        if (!rb) rb = c->object().AddComponent<Rigidbody>();
        // Kinematic bodies ignore gravity and forces, so the colliders follow the transform that
        // OnFrame moves.
        rb->SetKinematic(true);
    }
}

// Builds a new controller on each call, layering this skin's clip pairs over the horse's standard
// one. Null without a horse or a standard controller, in which case Initialize keeps the
// animator's current controller.
std::shared_ptr<AnimatorOverrideController> HorsePreset::OverrideController() const {
    const HorseScript* horse = horseController.Get();
    if (!horse || !horse->standartAnimatorController) return nullptr;
    auto controller = std::make_shared<AnimatorOverrideController>(horse->standartAnimatorController);
    std::vector<AnimatorOverrideController::OverridePair> pairs;
    for (const auto& p : overrideAnimations) pairs.push_back(p.AsPair());
    controller->ApplyOverrides(pairs);
    return controller;
}

void HorsePreset::Initialize() {
    transform().SetAsFirstSibling();
    HorseScript* horse = horseController.Get();
    Animator* a = horse ? horse->anim.Get() : nullptr;
    if (!a) return;
    if (auto controller = OverrideController()) a->SetRuntimeAnimatorController(controller);
    a->avatar = animationAvatar;
    // Must follow the controller and avatar changes, so that the animator binds to the new skin's
    // bones.
    a->Rebind();
}

void HorsePreset::PlayRunAwaySound() {
    if (AudioManager* audio = AudioManager::instance.Get()) audio->PlaySound(runAwaySound);
}

// ---- hat ------------------------------------------------------------------------------------

void HatOn::PutHatOn() {
    PlayerController* rider = PlayerController::instance.Get();
    if (!rider) return;
    SceneObject* hat = rider->hat.Get();
    SceneObject* head = rider->headHatPos.Get();
    if (!hat || !head) return;
    // A hat already on the head is left alone, so a repeated call does not start a second blend.
    if (hat->transform().parent() == &head->transform()) return;
    hat->transform().SetParent(&head->transform(), true);
    StartTask(Blend());
}

FrameTask HatOn::Blend() {
    PlayerController* rider = PlayerController::instance.Get();
    // Held weakly because the hat may be destroyed while the task waits between frames; it is
    // looked up again after every wait.
    Weak<SceneObject> hat = rider ? rider->hat.Get() : nullptr;
    if (!hat) co_return;
    // Read after PutHatOn has reparented the hat, so this is its offset from the head, and
    // shrinking it to zero brings the hat into place.
    const glm::vec3 startPos = hat->transform().localPosition();
    const glm::quat startRot = hat->transform().localRotation();
    float timer = 0;
    while (timer < lerpTime) {
        SceneObject* h = hat.Get();
        if (!h) co_return;
        const float k = std::clamp(timer, 0.0f, 1.0f);
        h->transform().SetLocalPosition(startPos * (1 - k));
        // Blending quaternions component by component shortens them: halfway through a 90 degree
        // turn the length is about 0.92, hence the normalize.
        h->transform().SetLocalRotation(glm::normalize(glm::lerp(startRot, glm::quat(1, 0, 0, 0), k)));
        timer += Time::deltaTime();
        co_await NextFrame{};
    }
    // The loop ends before k is applied at its final value, so the exact resting pose is set here.
    // A lerpTime of zero skips straight to it.
    if (SceneObject* h = hat.Get()) {
        h->transform().SetLocalPosition(glm::vec3(0));
        h->transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
    }
}

void HatOn::PutHatOnImmediate(PlayerController& player) {
    SceneObject* hat = player.hat.Get();
    SceneObject* head = player.headHatPos.Get();
    if (!hat || !head) return;
    hat->transform().SetParent(&head->transform(), false);
    hat->transform().SetLocalPosition(glm::vec3(0));
    hat->transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
}

}  // namespace rf
