// Bounce pads: trigger volumes that throw the rider along a scripted arc to
// the next pad. Each pad gives its bounces in order, one per visit, and
// rests for a while after every kick. A rider that arrives while the player
// still spins it falls into the pad.
#pragma once

#include <vector>

#include "platform/core/object.h"
#include "platform/physics/physics_types.h"

namespace rf {

class Animator;
class ParticleSystem;
class LevelGenerator;
class PlayerController;
class Collider;

struct Bounce {
    float givenSpeed = 10;  // world units per second
    float angle = 45;       // degrees in the X-Y plane from +X toward +Y
    glm::vec3 GetAngleVector() const;
};

class Bouncer : public SceneComponent {
public:
    Weak<Animator> anim;
    Weak<ParticleSystem> bounceParticles;
    int debugBounceIndex = 0;
    int bounceIndex = 0;
    std::vector<Bounce> bounces;
    bool infinityBounces = true;
    bool getAngleFromRotation = false;
    Weak<LevelGenerator> levelGenerator;
    Weak<PlayerController> playerController;
    float inactiveTimer = 0;  // seconds

    static glm::vec3 GetAngleVector(float angle);
    // The analytic arc point `time` seconds after `start`; needs no world.
    static glm::vec3 CalcPoint(const glm::vec3& start, const glm::vec3& startVelocity, float time,
                               const glm::vec3& gravity = kDefaultGravity);
    static std::vector<glm::vec3> CalcPath(const Transform* transform, const glm::vec3& pos0,
                                           const glm::vec3& startVelocity, float time, float period,
                                           bool breakOnCollision);

    void Kick(PlayerController& player, const glm::vec3& collisionPoint);
    bool canKick() const;
    Collider* CachedCollider();
    void CheckCapability();
    // Editor preview: the next previewed arc from `startPos` (see DrawPathList).
    std::vector<glm::vec3> DrawPath(const glm::vec3& startPos);

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnTriggerEnter(Collider& other) override;

private:
    FrameTask InactiveTask();
    Weak<Collider> cachedCollider_;
};

}  // namespace rf
