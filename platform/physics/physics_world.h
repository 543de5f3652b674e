// PhysicsWorld: the rigid-body world over Bullet, stepped by the engine at
// the fixed step (0.02 s) after the physics-step hooks.
//
// One world per engine, made explicitly where a scene with physics is set up:
// PhysicsWorld::Ensure(engine) makes it, registers it as a fixed-step system
// and hands it to the engine, which destroys it after the scenes have
// unloaded. Current() only returns it; a collider, body or joint enabled
// while no world exists is an error.
//
// Each step, in this order:
//   1. bodies and colliders added or changed since the last step enter the
//      world; layers, shapes and static colliders' poses are brought up to
//      date; kinematic bodies move to their transforms; a dynamic body whose
//      transform was moved since the last step is teleported there;
//   2. Bullet steps once by the fixed step;
//   3. dynamic bodies write their poses to their transforms;
//   4. trigger and collision callbacks are delivered: pairs in the order of
//      their colliders' registration, each pair's enter, stay or exit to
//      both sides. A side is every enabled component on the collider's
//      object and, when its rigid body sits on another object, on that one.
//      A collider that leaves the world (disabled, destroyed) gets no
//      further calls and no exit.
// Collisions need a dynamic body on one side; trigger calls need a rigid
// body (dynamic or kinematic) on one side. Layers 0-31 collide as the layer
// matrix says (all pairs by default).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/engine.h"
#include "platform/physics/physics_types.h"

namespace rf {

class Collider;
class Rigidbody;
class FixedJoint;
namespace physics_detail {
struct WorldImpl;
struct JointDef;
}  // namespace physics_detail

class PhysicsWorld : public FixedStepSystem {
public:
    // Makes `engine`'s world if it has none yet; returns the world either way.
    static PhysicsWorld& Ensure(Engine& engine);
    // The current world. It must exist (Ensure): with none this stops the
    // program with an error line saying so.
    static PhysicsWorld& Current();
    // The current world if one exists (never makes one).
    static PhysicsWorld* Find();

    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    glm::vec3 gravity() const;  // metres per second squared
    void SetGravity(const glm::vec3& g);

    void SetLayerCollision(int a, int b, bool collide);
    bool GetLayerCollision(int a, int b) const;

    // Colliders overlapping the sphere, in registration order.
    std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius, uint32_t layerMask = ~0u,
                                         QueryTriggers triggers = QueryTriggers::Ignore);
    // Same, into `out` (cleared first); returns the count. No allocation once
    // `out` has grown.
    int OverlapSphereNonAlloc(const glm::vec3& center, float radius, std::vector<Collider*>& out,
                              uint32_t layerMask = ~0u, QueryTriggers triggers = QueryTriggers::Ignore);
    bool CheckSphere(const glm::vec3& center, float radius, uint32_t layerMask = ~0u,
                     QueryTriggers triggers = QueryTriggers::Ignore);
    // The first collider on the segment from `from` to `to`.
    bool Linecast(const glm::vec3& from, const glm::vec3& to, RaycastHit& hit, uint32_t layerMask = ~0u,
                  QueryTriggers triggers = QueryTriggers::Ignore);
    bool Linecast(const glm::vec3& from, const glm::vec3& to, uint32_t layerMask = ~0u,
                  QueryTriggers triggers = QueryTriggers::Ignore);
    // The first collider along the ray within `maxDistance` metres.
    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                 uint32_t layerMask = ~0u, QueryTriggers triggers = QueryTriggers::Ignore);

    // A hash of every rigid body's pose and velocity, in registration order.
    uint64_t StateHash() const;

    // Puts bodies and colliders added or changed since the last step into
    // the world and brings poses up to date (queries do this themselves).
    void SyncTransforms();

    int bodyCount() const;      // rigid bodies in the world
    int colliderCount() const;  // colliders in the world

    // Engine hook: one fixed step.
    void FixedStep(float dt) override;

    // The wall time Bullet's own stepSimulation takes, summed over every
    // world's steps while `on` (off by default: reading the clock costs a
    // little). The benchmarks set it to weigh an attempt against Bullet.
    struct StepTiming {
        bool on = false;
        uint64_t steps = 0;
        double bulletSeconds = 0;
    };
    static StepTiming& Timing();

    // Used by the physics components and the ragdoll puppet.
    physics_detail::WorldImpl& impl() { return *impl_; }

private:
    std::unique_ptr<physics_detail::WorldImpl> impl_;
};

}  // namespace rf
