/*
 * Kicks the rider when a collider enters the pad's trigger, and works out the path a bounce would
 * give. OnTriggerEnter chooses between a fall, a kick and nothing; Kick takes the bounces in order
 * and starts a rest during which canKick refuses more. DrawPath walks the same list with an index
 * of its own, and CalcPath samples the curve that CalcPoint defines.
 */
#include "game/bouncer.h"

#include <cmath>

#include "game/game_controller.h"
#include "game/level_generator.h"
#include "game/player_controller.h"
#include "platform/animator/animator.h"
#include "platform/core/portable_math.h"
#include "platform/physics/physics.h"
#include "platform/render/effects.h"

namespace rf {

glm::vec3 Bounce::GetAngleVector() const { return Bouncer::GetAngleVector(angle); }

// Degrees measured from the x axis towards y, in the plane of play: 0 points along +x and 90
// straight up +y.
glm::vec3 Bouncer::GetAngleVector(float angle) {
    const float r = glm::radians(angle);
    float s, c;
    pmath::SinCos(r, &s, &c);
    return {c, s, 0};
}

glm::vec3 Bouncer::CalcPoint(const glm::vec3& start, const glm::vec3& startVelocity, float time,
                             const glm::vec3& gravity) {
    // Constant acceleration: thrown up at 5 under a gravity of -10, a point is back at its
    // starting height after 1 second (5 - 5).
    return start + startVelocity * time + gravity * time * time * 0.5f;
}

std::vector<glm::vec3> Bouncer::CalcPath(const Transform* transform, const glm::vec3& pos0,
                                         const glm::vec3& startVelocity, float time, float period,
                                         bool breakOnCollision) {
    std::vector<glm::vec3> points;
    // A period of zero would keep t at 0, and the loop below would never end.
    if (period <= 0) return points;
    const uint32_t mask = ~(LayerBit(layers::kPathIgnored) | LayerBit(layers::kKicked) | LayerBit(layers::kHorse));
    // Step by index so that rounding never adds or drops a point.
    for (int i = 0;; ++i) {
        const float t = static_cast<float>(i) * period;
        // The end time is left out: a time of 1 with a period of 0.25 gives four points, at 0,
        // 0.25, 0.5 and 0.75.
        if (t >= time) break;
        points.push_back(CalcPoint(pos0, startVelocity, t, PhysicsWorld::Current().gravity()));
        if (breakOnCollision && points.size() >= 2) {
            RaycastHit hit;
            // The segment's end is already in the list when the cast is made, so a path that hits
            // something keeps one point at or beyond the hit.
            const glm::vec3& a = points[points.size() - 2];
            const glm::vec3& b = points.back();
            // Pads are triggers and the preview stops at them too.
            if (PhysicsWorld::Current().Linecast(a, b, hit, mask, QueryTriggers::Collide) && hit.collider &&
                &hit.collider->transform() != transform)
                break;
        }
    }
    return points;
}

void Bouncer::OnCreate() {
    object().SetLayer(layers::kPads);
    if (Collider* c = CachedCollider()) c->SetTrigger(true);
    anim = object().GetComponent<Animator>();
    bounceParticles = object().GetComponentInChildren<ParticleSystem>(true);
}

void Bouncer::OnFirstFrame() { playerController = PlayerController::instance.Get(); }

Collider* Bouncer::CachedCollider() {
    // Looked up again whenever the cached collider is null, so a failed search is not remembered.
    if (!cachedCollider_) cachedCollider_ = object().GetComponentInChildren<Collider>(true);
    return cachedCollider_.Get();
}

bool Bouncer::canKick() const {
    const GameController* controller = GameController::instance.Get();
    return inactiveTimer <= 0 && controller && controller->isGameStarted;
}

void Bouncer::OnTriggerEnter(Collider& other) {
    LevelGenerator* gen = levelGenerator.Get();
    // The pad the level starts from neither kicks nor drops the rider.
    if (gen && gen->startBouncer.Get() == this) return;
    PlayerController* registryRider = gen ? gen->playerController.Get() : nullptr;
    const int layer = other.object().layer();
    // Comes before the canKick test, so a collider on this layer drops the rider even while the
    // pad rests.
    if (layer == layers::kFalls && registryRider) registryRider->Fall(this);
    PlayerController* rider = playerController.Get();
    if (!canKick() || !rider) return;
    // A rider already falling can be kicked only by the pad recorded as the one it falls on.
    if (rider->falling && rider->bouncerFallOn.Get() != this) return;
    if (rider->isDead) return;
    PlayerController* player = other.object().GetComponentInParent<PlayerController>();
    if (!player) return;
    if (layer == layers::kKicked) {
        Collider* first = other.object().GetComponent<Collider>();
        const glm::vec3 contact = first ? first->ClosestPointOnBounds(transform().position()) : other.transform().position();
        Kick(*player, contact);
    }
    // Runs after a kick as well, so it sees `isFlipping` as PuppetKick left it.
    if (player->isFlipping) player->Fall(this);
}

void Bouncer::Kick(PlayerController& player, const glm::vec3& collisionPoint) {
    if (bounceIndex >= 0 && bounceIndex < static_cast<int>(bounces.size())) {
        const Bounce& b = bounces[static_cast<size_t>(bounceIndex)];
        const glm::vec3 velocity = glm::normalize(GetAngleVector(b.angle)) * b.givenSpeed;
        const glm::vec3 p = player.baseRigidbody ? player.baseRigidbody->transform().position()
                                                 : player.transform().position();
        const float dx = collisionPoint.x - p.x;
        const float s = p.x < collisionPoint.x ? -1.0f : 1.0f;
        // The spin grows with the contact's distance from the body, and its sign turns with the
        // side. With a height of 2, a speed of 10 and a contact 0.5 to the right: 0.5 / 1 * 30 *
        // 10 = 150, made negative. The height divides, so it must not be zero.
        const float angularVelocity = std::abs(dx / (player.height * 0.5f) * 30.0f) * b.givenSpeed * s;
        player.PuppetKick(velocity, angularVelocity);
        if (Animator* a = anim.Get()) a->SetTrigger("Hit");
        if (ParticleSystem* ps = bounceParticles.Get()) ps->Play();
        ++bounceIndex;
    }
    // Also started when the bounces are used up, so the pad rests even after a touch that gave no
    // kick.
    StartTask(InactiveTask());
}

FrameTask Bouncer::InactiveTask() {
    LevelGenerator* gen = levelGenerator.Get();
    // While this is above zero canKick is false, which keeps the rider's other colliders from
    // using up the next bounce in the same contact.
    inactiveTimer = gen ? gen->bouncerInactiveTime : 2.0f;
    while (inactiveTimer > 0) {
        inactiveTimer -= Time::deltaTime();
        co_await NextFrame{};
    }
}

void Bouncer::CheckCapability() {
    if (LevelGenerator* gen = levelGenerator.Get()) gen->debugPeriod = std::max(gen->debugPeriod, 0.1f);
    // Overwrites the stored angle that Kick reads too, so turning the pad changes the real bounce
    // and not just the drawn path.
    if (getAngleFromRotation && debugBounceIndex >= 0 && debugBounceIndex < static_cast<int>(bounces.size()))
        bounces[static_cast<size_t>(debugBounceIndex)].angle = transform().eulerAngles().z;
}

std::vector<glm::vec3> Bouncer::DrawPath(const glm::vec3& startPos) {
    LevelGenerator* gen = levelGenerator.Get();
    if (!gen || bounces.empty() || debugBounceIndex + 1 >= static_cast<int>(bounces.size()) || debugBounceIndex + 1 < 0)
        return {};
    // Each call moves on one bounce: from -1 with two bounces, calls draw 0, then 1, then return
    // nothing. The index must move before CheckCapability, which updates the bounce it points at
    // and raises a period too small for CalcPath.
    ++debugBounceIndex;
    CheckCapability();
    const Bounce& b = bounces[static_cast<size_t>(debugBounceIndex)];
    return CalcPath(&transform(), startPos, GetAngleVector(b.angle) * b.givenSpeed, gen->debugTime, gen->debugPeriod,
                    true);
}

}  // namespace rf
