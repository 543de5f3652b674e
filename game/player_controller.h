// PlayerController: the rider. It owns the ragdoll body and its base body,
// the animation state, the spin the player makes by holding, flip counting,
// death, the fall into a pad and mounting the horse at the finish.
//
// Death comes on touching the layer "Default"; the layer "Touchable" limits
// spinning.
#pragma once

#include <string>

#include "platform/audio/audio.h"
#include "platform/core/event_list.h"
#include "game/level_screens.h"
#include "game/spin_model.h"
#include "platform/core/object.h"

namespace rf {

class Rigidbody;
class Animator;
class RagdollPuppet;
class HatOn;
class Bouncer;
struct Collision;

// Physics layers of level play.
namespace layers {
inline constexpr int kDefault = 0;    // ground and obstacles: touching kills
inline constexpr int kPathIgnored = 8;  // ignored by the pads' path preview
inline constexpr int kKicked = 9;     // the rider part that pads kick
inline constexpr int kPads = 10;
inline constexpr int kTouchable = 11;  // safe to touch; no spin acceleration near it
inline constexpr int kFalls = 12;      // the rider part that falls into a pad
inline constexpr int kHorse = 20;      // the horse's body
}  // namespace layers

class PlayerController : public SceneComponent {
public:
    static inline Weak<PlayerController> instance;

    Weak<Rigidbody> baseRigidbody;
    Weak<Animator> anim;
    Weak<RagdollPuppet> puppet;
    Weak<SceneObject> hat;
    Weak<SceneObject> hatParent;
    Weak<SceneObject> headHatPos;
    Weak<Rigidbody> hatRigidbody;
    Weak<SkinSwitch> scin;
    Weak<HatOn> hatOn;
    EventList<> onStart;
    AudioClipRef jumpSound;
    EventList<> onJump;
    bool jumped = false;
    bool readyToFlip = false;
    EventList<> onJumped;
    float overlapSphereSize = 10;  // world units: radius of the "Touchable" test around the base body
    std::string descShown = kDescription;
    std::string desc = kDescription;
    bool isFlipping = false;
    float height = 2;                    // world units; a pad divides by half of it
    float torquePower = 5;               // degrees per second: target spin while holding
    float torqueInertion = 5;            // per second: decay of a spin the player made
    float torqueInertionAfterKick = 5;   // per second: decay of a spin a kick gave
    float acceliration = 2;              // per second: approach toward torquePower
    // The spin now: its rate (degrees per second), the degrees turned toward
    // the next flip and whether the player or a kick made it.
    SpinModel spin;
    float angleToFlip = 200;             // degrees for the first flip of a hold
    EventList<> onFlip360;
    EventList<> onFlipingFinish;
    bool isCanFlip = true;
    bool immortal = false;
    float immortalTimerAfterBounce = 1;  // seconds of immunity after every kick
    float immortalTimer = 0;             // seconds
    // Fired by every kick (a pad, a ramp's launch, a catapult's throw), after
    // it has set the rider's velocity, spin and immunity.
    EventList<> onKicked;
    EventList<const Collision&> onCollisionWithSmth;
    float hatDropForce = 1;
    Weak<SceneObject> targetAfterDeath;
    bool isDead = false;
    EventList<> onDead;
    bool falling = false;
    EventList<> onFall;
    Weak<Bouncer> bouncerFallOn;
    bool isPrepareForHorse = false;
    bool onHorse = false;
    // A rider kicked off that then barely moves for this long, neither dead
    // nor on the horse (wedged on a raised catapult arm, say), dies: the
    // attempt ends and the restart control shows instead of the game waiting
    // for ever.
    float stallSeconds = 3;      // seconds
    float stallDistance = 0.25f; // metres the base body must move to count as moving

    static constexpr const char* kDescription =
        "Смерть наступает при касании слоя Default. Слой Touchable ограничивает кручение.";

    bool IsFlipping() const { return isFlipping; }
    bool IsDead() const { return isDead; }
    bool IsFalling() const { return falling; }
    // The player held the rider in this frame's hook (a press on a control is no hold).
    bool IsHeldThisFrame() const { return heldThisFrame_; }
    bool IsPrepareForHorse() const { return isPrepareForHorse; }
    bool isMortal() const { return immortalTimer <= 0 && !immortal; }
    bool IsCanFlip() const { return isCanFlip; }
    // A collider on the "Touchable" layer lies within overlapSphereSize of
    // the base body: a hold there neither speeds up nor slows the spin.
    bool IsNearTouchable() const;
    void SetIsCanFlip(bool v) { isCanFlip = v; }

    void Jump();
    void Jumped();
    // The spin constants as the spin model takes them.
    SpinTuning spinTuning() const {
        return {torquePower, acceliration, torqueInertion, torqueInertionAfterKick, angleToFlip};
    }

    void Flip(float torq, bool useAcceleration, bool playerFlip);
    void OnFlip360();
    void Bounce();
    void PuppetKick(const glm::vec3& velocity, float angularVelocity);
    void CollisionWithSmth(const Collision& collision);
    void DropHat();
    void Kill();
    void Fall(Bouncer* bouncer);
    void PrepareForHorse();
    void OnHorse();
    void FreezeConstrains();
    void UnfreezeConstrains();

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;
    void OnDestroyed() override;
    void CopyFrom(const SceneComponent& original) override;

private:
    bool heldThisFrame_ = false;
    FrameTask ReleaseTask();
    // Turns the rider's body by `degrees` about world Z (the frame's spin).
    void TurnBody(float degrees);
    void WatchForStall();
    glm::vec3 stallAnchor_{0};
    float stallTimer_ = 0;  // seconds near stallAnchor_
};

}  // namespace rf
