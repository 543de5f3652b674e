#include "game/player_controller.h"

#include "game/bouncer.h"
#include "game/game_controller.h"
#include "game/horse.h"
#include "game/level_data.h"
#include "game/level_pieces.h"
#include "game/rider_parts.h"
#include "game/scenery.h"
#include "platform/animator/animator.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/physics/physics.h"
#include "platform/puppet/ragdoll_puppet.h"
#include "platform/services/device.h"
#include "platform/ui/widgets.h"
#include "ui/audio_manager.h"

namespace rf {
void PlayerController::OnCreate() {
    if (!instance) instance = this;
}

void PlayerController::OnDestroyed() {
    if (instance == this) instance = nullptr;
}

void PlayerController::CopyFrom(const SceneComponent& original) {
    // A restart's copy keeps the tuning of the template it was cloned from.
    const auto& o = static_cast<const PlayerController&>(original);
    // The level file's rider tuning, then what only the component has.
    LevelData::Rider::Fields().Copy(o, *this);
    hatDropForce = o.hatDropForce;
    stallSeconds = o.stallSeconds;
    stallDistance = o.stallDistance;
    jumpSound = o.jumpSound;
    // The camera's target after death is the rider's own body: a copy looks
    // at its own part in that place, not at the template's (which waits at
    // the start). A target outside the rider is kept as it is.
    if (SceneObject* own = CounterpartIn(object(), o.object(), o.targetAfterDeath.Get()))
        targetAfterDeath = own;
    else if (o.targetAfterDeath && !o.targetAfterDeath->transform().IsChildOf(o.transform()))
        targetAfterDeath = o.targetAfterDeath;
}

void PlayerController::OnFirstFrame() {
    if (SceneObject* h = hat.Get()) {
        hatRigidbody = h->GetComponent<Rigidbody>();
        if (Rigidbody* rb = hatRigidbody.Get()) rb->SetKinematic(true);
    }
    if (GameController* gc = GameController::instance.Get())
        if (Button* start = gc->startJumpButton.Get()) start->onClick.AddListener(this, [this] { Jump(); });
    if (RagdollPuppet* p = puppet.Get()) p->SetMode(RagdollPuppet::Mode::Disabled);
    if (Rigidbody* base = baseRigidbody.Get()) base->SetKinematic(true);
    for (ContactRelay* relay : object().GetComponentsInChildren<ContactRelay>()) {
        relay->layers.clear();
        relay->onContact.AddListener(this, [this](const Collision& c) { CollisionWithSmth(c); });
        relay->layers = {layers::kDefault, layers::kTouchable, layers::kPads};
    }
    for (StickyCollider* sticky : object().GetComponentsInChildren<StickyCollider>())
        sticky->onStick.AddListener(this, [this] { OnHorse(); });
    onStart.Invoke();
}

void PlayerController::Jump() {
    Log::Info("Jump");
    if (Animator* a = anim.Get()) a->SetTrigger("Jump");
    if (AudioManager* audio = AudioManager::instance.Get()) audio->PlaySound(jumpSound);
    onJump.Invoke();
}

void PlayerController::Jumped() {
    if (jumped) return;
    Log::Info("Jumped");
    jumped = true;
    if (SceneObject* h = hat.Get()) {
        // The hat keeps its local values under its new parent.
        const glm::vec3 lp = h->transform().localPosition();
        const glm::quat lr = h->transform().localRotation();
        h->transform().SetParent(hatParent ? &hatParent->transform() : nullptr, false);
        h->transform().SetLocalPosition(lp);
        h->transform().SetLocalRotation(lr);
    }
    if (RagdollPuppet* p = puppet.Get()) {
        p->SetMode(RagdollPuppet::Mode::Active);
        if (!p->behaviours.empty())
            if (PuppetBehaviour* b = p->behaviours.front().Get()) b->Activate();
    }
    StartTask(ReleaseTask());
}

FrameTask PlayerController::ReleaseTask() {
    co_await NextFrame{};
    co_await NextFrame{};
    co_await NextFrame{};
    co_await EndOfFrame{};
    FreezeConstrains();
    readyToFlip = true;
    if (GameController* controller = GameController::instance.Get()) controller->BeginGame();
    onJumped.Invoke();
}

void PlayerController::FreezeConstrains() {
    if (Rigidbody* base = baseRigidbody.Get())
        base->SetConstraints(FreezePositionZ | FreezeRotationX | FreezeRotationY);
}

void PlayerController::UnfreezeConstrains() {
    if (Rigidbody* base = baseRigidbody.Get()) base->SetConstraints(None);
}

void PlayerController::Flip(float torq, bool useAcceleration, bool playerFlip) {
    if (!readyToFlip) return;
    if (useAcceleration) {
        SpinTuning toward = spinTuning();
        toward.torquePower = torq;
        spin.Drive(Time::deltaTime(), toward);
    } else {
        spin.rate = torq;
    }
    spin.byPlayer = playerFlip;
}

void PlayerController::OnFlip360() {
    spin.flipAngle = 0;
    onFlip360.Invoke();
}

void PlayerController::Bounce() { immortalTimer = immortalTimerAfterBounce; }

void PlayerController::OnFrame() {
    const float dt = Time::deltaTime();
    if (immortalTimer > 0) immortalTimer -= dt;

    if (readyToFlip && !onHorse) {
        // The turn, the decay and the count of the spin model; the hold of
        // this frame (below) drives the spin after them.
        const SpinTurn turn = spin.Turn(dt, isFlipping, spinTuning());
        TurnBody(-turn.degrees);
        if (turn.flipped) onFlip360.Invoke();
    }
    WatchForStall();
    heldThisFrame_ = false;
    if (isDead || falling || onHorse) return;
    if (!jumped) return;

    // A press that landed on a control is not a hold of the rider.
    const bool hold = Input::GetPointer() && !Input::pointerCapturedByUI();
    heldThisFrame_ = hold;
    if (Animator* a = anim.Get()) a->SetBool("ForwardFlip", hold);
    if (hold && !isFlipping) spin.StartHold();
    if (hold) {
        isFlipping = isCanFlip;
        if (isCanFlip) {
            // One sphere query a frame while holding; it allocates nothing.
            if (!IsNearTouchable()) Flip(torquePower, true, true);
        }
    } else {
        if (isFlipping) onFlipingFinish.Invoke();
        isFlipping = false;
    }
}

// The frame's turn reaches the body about world Z, the axis the base body's
// constraints leave free (the rider faces +X; flips are seen side on).
//
// A live ragdoll in flight turns whole, about its centre of mass: every
// muscle's pose and velocity turn as one piece, so the joints keep their
// angles and the body flips at the spin's rate, with its centre of mass on
// the same path as without the spin. Turning the base body alone does not
// carry the rest: the turn of a teleport is no motion to Bullet, so the next
// steps' joints drag the light pelvis back toward the heavy trunk and legs,
// and the whole body hardly turns. Driving the base body's angular velocity
// instead would make the joints spin up the rest through their springs, late
// and by less than the spin, and fling the limbs out with a turn that
// follows the model only roughly. Between the turns the ragdoll is a ragdoll
// as before: joints, springs, gravity, kicks and contacts act as they did.
//
// A base body held kinematic (a catapult's seat) turns alone, as it always
// did; a dead body turns by itself with the spin it had when it died (Kill).
void PlayerController::TurnBody(float degrees) {
    Rigidbody* base = baseRigidbody.Get();
    if (!base || isDead || degrees == 0) return;
    RagdollPuppet* p = puppet.Get();
    if (p && p->mode() == RagdollPuppet::Mode::Active && !base->isKinematic() && base->inWorld()) {
        p->TurnRigidly(AngleAxis(glm::radians(degrees), glm::vec3(0, 0, 1)), p->centerOfMass());
        return;
    }
    base->transform().Rotate({0, 0, degrees}, true);
}

bool PlayerController::IsNearTouchable() const {
    // Around the base body, where the rider is: the rider's own object stays
    // at the start pad for the whole flight.
    const Rigidbody* base = baseRigidbody.Get();
    const glm::vec3 centre = base ? base->transform().position() : transform().position();
    return PhysicsWorld::Current().CheckSphere(centre, overlapSphereSize, LayerBit(layers::kTouchable));
}

void PlayerController::WatchForStall() {
    Rigidbody* base = baseRigidbody.Get();
    const GameController* gc = GameController::instance.Get();
    const bool flying = base && jumped && !isDead && !falling && !onHorse && gc && gc->state() == AttemptState::Flying;
    const glm::vec3 at = base ? base->position() : glm::vec3(0);
    if (!flying || glm::distance(at, stallAnchor_) > stallDistance) {
        stallAnchor_ = at;
        stallTimer_ = 0;
        return;
    }
    stallTimer_ += Time::deltaTime();
    if (stallTimer_ >= stallSeconds) {
        Log::Info("The rider is stuck: it has barely moved for a while, so the attempt ends as a death");
        Kill();
    }
}

void PlayerController::PuppetKick(const glm::vec3& velocity, float angularVelocity) {
    if (const AudioManager* audio = AudioManager::instance.Get(); audio && audio->isVibrationOn) Haptics::PlayLightImpact();
    if (RagdollPuppet* p = puppet.Get()) {
        for (auto& m : p->muscles)
            if (Rigidbody* rb = m.rigidbody.Get()) rb->SetVelocity(velocity);
    }
    if (readyToFlip) spin.Kick(angularVelocity);
    immortalTimer = immortalTimerAfterBounce;
    onKicked.Invoke();
}

void PlayerController::CollisionWithSmth(const Collision& collision) {
    onCollisionWithSmth.Invoke(collision);
    const GameController* controller = GameController::instance.Get();
    const bool started = controller && controller->isGameStarted;
    const int layer = collision.layer;
    if (immortalTimer <= 0 && !immortal && started && (layer != layers::kTouchable || falling) &&
        (layer != layers::kPads || falling))
        Kill();
}

void PlayerController::Kill() {
    if (isDead) return;
    isFlipping = false;
    if (RagdollPuppet* p = puppet.Get()) p->SetState(RagdollPuppet::State::Dead);
    isDead = true;
    if (CameraFollow* camera = CameraFollow::instance.Get()) camera->target = targetAfterDeath;
    UnfreezeConstrains();
    DropHat();
    // From here the frame update turns the body no more: the spin it had goes
    // on as the limp ragdoll's own, and slows on what it meets.
    RagdollPuppet* p = puppet.Get();
    Rigidbody* base = baseRigidbody.Get();
    if (p && base && readyToFlip && !onHorse && !base->isKinematic())
        p->AddSpin({0, 0, -glm::radians(spin.rate)});
    onDead.Invoke();
}

void PlayerController::Fall(Bouncer* bouncer) {
    falling = true;
    isFlipping = false;
    bouncerFallOn = bouncer;
    DropHat();
    if (Animator* a = anim.Get()) {
        a->SetBool("ForwardFlip", false);
        a->SetTrigger("Fall");
    }
    onFall.Invoke();
}

void PlayerController::DropHat() {
    SceneObject* h = hat.Get();
    if (!h || !h->transform().parent()) return;
    h->transform().SetParent(nullptr, true);
    Rigidbody* rb = hatRigidbody.Get();
    if (!rb) return;
    rb->SetKinematic(false);
    rb->AddForce(hatDropForce * glm::vec3(0, 1, 0), ForceMode::Impulse);
    const glm::vec3 spin = baseRigidbody ? baseRigidbody->angularVelocity() : glm::vec3(0);
    rb->AddTorque(hatDropForce * spin, ForceMode::Impulse);
}

void PlayerController::PrepareForHorse() {
    if (Animator* a = anim.Get()) a->SetBool("HorseRiding", true);
    isPrepareForHorse = true;
}

void PlayerController::OnHorse() {
    if (onHorse) return;
    onHorse = true;
    if (Animator* a = anim.Get()) a->SetTrigger("HatOn");
    Log::Info("HatOn");
    isFlipping = false;
    if (Animator* a = anim.Get()) a->SetBool("ForwardFlip", false);
    immortal = true;
    RagdollPuppet* p = puppet.Get();
    if (p) p->blendTime = 0.5f;
    HorseScript* horse = HorseScript::instance.Get();
    if (horse) transform().SetParent(&horse->transform(), true);
    if (horse) horse->RunAway();
    if (p && !p->behaviours.empty())
        if (PuppetBehaviour* b = p->behaviours.front().Get()) b->object().SetActive(false);
    if (CameraFollow* cam = CameraFollow::instance.Get()) {
        if (horse) cam->target = &horse->object();
        cam->updateY = false;
    }
    if (p)
        for (auto& m : p->muscles)
            if (Rigidbody* rb = m.rigidbody.Get()) rb->SetVelocity(glm::vec3(0));
    if (GameController* controller = GameController::instance.Get()) controller->LevelFinish();
}

}  // namespace rf
