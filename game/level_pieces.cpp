/*
 * Drives bodies over ramps, throws the rider from catapults and welds body parts to what they
 * touch. Ramp contacts fill collisionStay; OnFrame sets the speed of the bodies in it and launches
 * the rider once the list is empty and the rider is past the end. A catapult's Kick starts
 * ThrowTask, which waits, seats the base body, swings the arm and ends in KickPlayer, while Reset
 * can cut it off at any wait. The live rider is looked up at the moment of use, because a restart
 * replaces it.
 */
#include "game/level_pieces.h"

#include <algorithm>
#include <cmath>

#include "game/game_controller.h"
#include "game/player_controller.h"
#include "game/lerp.h"
#include "game/level_generator.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/core/portable_math.h"
#include "platform/puppet/ragdoll_puppet.h"
#include "platform/render/effects.h"

namespace rf {
namespace {
PlayerController* LiveRider() { return PlayerController::instance.Get(); }
}  // namespace

// ---- ramp ------------------------------------------------------------------------

void RampBouncer::OnFirstFrame() {
    if (LevelGenerator* gen = levelGenerator.Get()) gen->onRestart.AddListener(this, [this] { Reset(); });
}

Collider* RampBouncer::CachedCollider() {
    if (!cachedCollider_) cachedCollider_ = object().GetComponentInChildren<Collider>(true);
    return cachedCollider_.Get();
}

MeshFilter* RampBouncer::CachedMeshFilter() {
    if (!cachedMeshFilter_) cachedMeshFilter_ = object().GetComponentInChildren<MeshFilter>(true);
    return cachedMeshFilter_.Get();
}

// Start (0,0,0) and end (3,4,0) give (0.6,0.8,0), so a velocity of 10 launches at (6,8,0). Missing
// or coinciding points fall back to +X.
glm::vec3 RampBouncer::GetAngleVector() const {
    const SceneObject* a = startPoint.Get();
    const SceneObject* b = endPoint.Get();
    if (!a || !b) return {1, 0, 0};
    const glm::vec3 d = b->transform().position() - a->transform().position();
    const float len = glm::length(d);
    return len > 0 ? d / len : glm::vec3(1, 0, 0);
}

void RampBouncer::OnCollisionEnter(const Collision& collision) {
    PlayerController* rider = LiveRider();
    if (rider && rider->isDead) return;
    wasCollision = true;
    SceneObject* other = collision.otherObject();
    if (!other) return;
    Rigidbody* body = other->GetComponent<Rigidbody>();
    if (!body) return;
    Collider* own = CachedCollider();
    if (own && body->transform().position().x < own->bounds().min().x) return;
    const float endX = endPoint ? endPoint->transform().position().x : transform().position().x;
    collisionStay.push_back({body, endX - other->transform().position().x, glm::length(body->velocity())});
}

void RampBouncer::OnCollisionExit(const Collision& collision) {
    SceneObject* other = collision.otherObject();
    auto it = std::find_if(collisionStay.begin(), collisionStay.end(), [other](const StayCollider& s) {
        Rigidbody* rb = s.rigid.Get();
        return !rb || &rb->object() == other;
    });
    if (it != collisionStay.end()) collisionStay.erase(it);
}

void RampBouncer::OnFrame() {
    const float endX = endPoint ? endPoint->transform().position().x : transform().position().x;
    // Dropping dead handles first lets the loop below use Get() without a null check.
    std::erase_if(collisionStay, [](const StayCollider& s) { return !s.rigid; });
    for (StayCollider& s : collisionStay) {
        Rigidbody* rb = s.rigid.Get();
        const glm::vec3 v = rb->velocity();
        const float len = glm::length(v);
        // A body at rest has no direction; zero keeps it at rest and avoids a division by zero.
        const glm::vec3 dir = len > 0 ? v / len : glm::vec3(0);
        const float t = (endX - rb->transform().position().x) * s.allPathLength;
        rb->SetVelocity(dir * Lerp(s.startMagnitude, velocity, t));
    }
    PlayerController* rider = LiveRider();
    if (wasCollision && collisionStay.empty() && rider && rider->baseRigidbody &&
        rider->baseRigidbody->transform().position().x > endX) {
        // Cleared with the launch, so one pass over the ramp gives one kick and the next needs a
        // new contact.
        wasCollision = false;
        rider->PuppetKick(GetAngleVector() * velocity, 0);
    }
}

void RampBouncer::Reset() {
    // Contacts of the last attempt must neither drive a body nor launch the new rider.
    wasCollision = false;
    collisionStay.clear();
}

// ---- catapult ------------------------------------------------------------------------

glm::quat Catapult::StartRotation() const { return EulerToQuat({0, 0, -startRotation}); }
// The minus makes positive angles turn clockwise with +X right and +Y up. GetStartPos relies on
// this: the seat lies on the -X side at 0 and above the pivot at 90.
glm::quat Catapult::TargetRotationQuat() const { return EulerToQuat({0, 0, -targetRotation}); }

void Catapult::OnCreate() { Reset(); }

void Catapult::Reset() {
    kicking = false;
    // A restart while the rider sits on the seat drops the throw that would
    // have handed its base body back: hand it back here, so that the body
    // goes with its rider (a restart destroys the old rider whole).
    ReturnSeatedBody();
    // Ends a ThrowTask suspended at any of its waits, which would otherwise go on into the next
    // attempt.
    StopAllTasks();
    if (SceneObject* arm = rotationPart.Get()) arm->transform().SetRotation(StartRotation());
}

void Catapult::ReturnSeatedBody() {
    Rigidbody* base = seated_.Get();
    seated_ = nullptr;
    SceneObject* seat = bulletKeeper.Get();
    // A body that has since been moved to another parent is no longer the catapult's to return or
    // destroy.
    if (!base || !seat || base->transform().parent() != &seat->transform()) return;
    if (SceneObject* home = seatedFrom_.Get()) {
        base->transform().SetParent(&home->transform(), true);
    } else {
        // Its rider is gone already: nothing is left to carry it away.
        Destroy(&base->object());
    }
}

void Catapult::Kick() {
    if (kicking) return;
    // Only Reset clears this here, so there is one throw per attempt and further body parts
    // entering the trigger change nothing.
    kicking = true;
    player = LiveRider();
    // Holding the pointer adds no spin until KickPlayer turns this back on.
    if (PlayerController* p = player.Get()) p->isCanFlip = false;
    StartTask(ThrowTask());
}

FrameTask Catapult::ThrowTask() {
    co_await WaitSeconds{kickDelay};
    for (;;) {
        // The rider may be destroyed during a wait, so it is fetched again after each one.
        PlayerController* p = player.Get();
        if (!p || !p->baseRigidbody) co_return;
        if (glm::length(p->baseRigidbody->velocity()) <= 1) break;
        co_await NextFrame{};
    }
    {
        // No wait lies between the check above and this block, so both pointers are still valid.
        PlayerController* p = player.Get();
        Rigidbody* base = p->baseRigidbody.Get();
        base->SetVelocity(glm::vec3(0));
        base->SetKinematic(true);
        if (SceneObject* seat = bulletKeeper.Get()) {
            seated_ = base;
            seatedFrom_ = base->transform().parent() ? &base->transform().parent()->object() : nullptr;
            base->transform().SetParent(&seat->transform(), true);
        }
    }
    float timer = 0;
    // The timer advances before the curve is read, so the last step reaches the end: with 0.2 s
    // and frames of 0.08 s the fractions are 0.4, 0.8 and 1.2, and the clamp makes the last 1. A
    // rotationTime of 0 skips the swing, and the division with it.
    while (timer < rotationTime) {
        timer += Time::deltaTime();
        const float k = std::clamp(rotationCurve.Evaluate(timer / rotationTime), 0.0f, 1.0f);
        if (SceneObject* arm = rotationPart.Get())
            arm->transform().SetRotation(glm::normalize(glm::lerp(StartRotation(), TargetRotationQuat(), k)));
        co_await NextFrame{};
    }
    KickPlayer();
}

void Catapult::KickPlayer() {
    PlayerController* p = player.Get();
    // seated_ is kept when the rider is gone, so that Reset can still clear a body left on the
    // seat.
    if (!p) return;
    seated_ = nullptr;
    if (Rigidbody* base = p->baseRigidbody.Get()) {
        RagdollPuppet* puppet = p->puppet.Get();
        base->transform().SetParent(puppet ? &puppet->transform() : &p->transform(), true);
        // The body must be dynamic again before PuppetKick sets its velocity, or physics would not
        // carry it off.
        base->SetKinematic(false);
    }
    // Computed from targetRotation, not from the arm's present pose, and used only for the
    // direction: the rider is not moved there.
    const glm::vec3 startPos = GetStartPos();
    const glm::vec3 dir = GetStartDir(startPos);
    p->PuppetKick(dir * givenSpeed, 0);
    p->isCanFlip = true;
}

glm::vec3 Catapult::GetStartPos() const {
    const SceneObject* arm = rotationPart.Get();
    const SceneObject* seat = bulletKeeper.Get();
    if (!arm || !seat) return transform().position();
    const glm::vec3 pivot = arm->transform().position();
    const float d = glm::distance(pivot, seat->transform().position());
    const float c = pmath::Cos(targetRotation * 3.14159265358979f / 180.0f);
    // With d = 2 and 60 degrees, c is 0.5 and the seat is 1 left of the pivot and about 1.73 above
    // it. The max keeps a rounding error from giving sqrt a negative value.
    return {pivot.x - d * c, pivot.y + std::sqrt(std::max(0.0f, d * d - (d * c) * (d * c))), pivot.z};
}

// The throw follows the tangent of the seat's clockwise arc. An offset of (-1,1.73,0) gives about
// (0.87,0.5,0), and a seat straight above the pivot gives +X.
glm::vec3 Catapult::GetStartDir(const glm::vec3& startPos) const {
    const SceneObject* arm = rotationPart.Get();
    const glm::vec3 v = startPos - (arm ? arm->transform().position() : transform().position());
    const glm::vec3 t(-v.y, v.x, v.z);
    const float len = glm::length(t);
    return len > 0 ? -t / len : glm::vec3(1, 0, 0);
}

void CatapultTrigger::OnTriggerEnter(Collider& other) {
    // Searching the parents lets any body part of the rider set off the catapult.
    if (!other.object().GetComponentInParent<PlayerController>()) return;
    if (Catapult* c = catapult.Get()) c->Kick();
}

// ---- sticky collider ----------------------------------------------------------------------

void StickyCollider::OnCreate() { rigid = object().GetComponent<Rigidbody>(); }

void StickyCollider::OnCollisionEnter(const Collision& collision) { TryStick(collision); }

void StickyCollider::OnCollisionStay(const Collision& collision) {
    if (!joint) TryStick(collision);
}

void StickyCollider::TryStick(const Collision& collision) {
    SceneObject* other = collision.otherObject();
    if (!other) return;
    if (std::find(stickLayers.begin(), stickLayers.end(), other->layer()) == stickLayers.end() || joint) return;
    lastOther = other->GetComponent<Collider>();
    PlayerController* rider = LiveRider();
    if (rider && (rider->falling || rider->isDead)) return;
    if (onlyOnTop) {
        const Collider* c = lastOther.Get();
        const float half = c ? c->bounds().extents.y : 0;
        // The rider's base body is measured, not this part, so a hand reaching the top does not
        // weld while the body hangs below. With a centre at 1 and a half height of 0.5, the base
        // must be at 1.5 or higher.
        const float baseY = rider && rider->baseRigidbody ? rider->baseRigidbody->transform().position().y
                                                         : transform().position().y;
        if (baseY < other->transform().position().y + half) return;
    }
    joint = object().AddComponent<FixedJoint>();
    Rigidbody* body = other->GetComponent<Rigidbody>();
    if (!body) return;
    joint->SetConnectedBody(body);
    if (Rigidbody* own = rigid.Get()) own->SetVelocity(glm::vec3(0));
    // Raised last, with the weld in place: the rider's OnHorse listens and finishes the level, and
    // ignores parts that weld later.
    onStick.Invoke();
}

}  // namespace rf
