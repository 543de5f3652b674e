// Rigidbody: makes its object (and the colliders on it and on descendants
// without a body of their own) a moving body of the physics world.
//
// Dynamic bodies write their pose to the transform after every step; moving
// the transform teleports the body before the next step (its velocity is
// kept). Kinematic bodies follow their transform every step and push
// dynamic bodies out of the way. All vectors are in world space; linear
// velocity is the centre of mass's, in metres per second; angular velocity
// is in radians per second.
//
// A disabled Rigidbody, or one whose `simulated` is off, leaves the world
// together with its colliders.
#pragma once

#include <cstdint>
#include <memory>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/object.h"
#include "platform/physics/physics_types.h"

namespace rf {

class PhysicsWorld;
class Collider;
namespace physics_detail {
struct BodyState;
struct WorldImpl;
}

class Rigidbody : public SceneComponent {
public:
    Rigidbody();
    ~Rigidbody() override;

    float mass() const { return mass_; }  // kilograms
    void SetMass(float kilograms);
    bool isKinematic() const { return isKinematic_; }
    void SetKinematic(bool kinematic);

    bool useGravity = true;
    float drag = 0;            // per second: linear speed lost to air, as 1/(1 + drag * dt) per step
    float angularDrag = 0.05f; // per second: the same for turning

    glm::vec3 velocity() const;
    void SetVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;  // radians per second
    void SetAngularVelocity(const glm::vec3& w);

    uint32_t constraints() const { return constraints_; }
    void SetConstraints(uint32_t flags);  // RigidbodyConstraints

    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);

    // The pose of the body's object (not of its centre of mass).
    glm::vec3 position() const;
    glm::quat rotation() const;
    // Kinematic: moves there during the next step (pushing what it meets);
    // dynamic: moves there at once, keeping its velocity.
    void MovePosition(const glm::vec3& position);
    void MoveRotation(const glm::quat& rotation);
    glm::vec3 worldCenterOfMass() const;

    void WakeUp();
    bool IsSleeping() const;

    // Off: the body and its colliders leave the world; the transform is free.
    bool simulated() const { return simulated_; }
    void SetSimulated(bool simulated);

    // Bodies that share a non-zero group never collide with each other
    // (a ragdoll's own parts).
    uint32_t collisionGroup() const { return collisionGroup_; }
    void SetCollisionGroup(uint32_t group);

    bool inWorld() const;

    void OnEnable() override;
    void OnDisable() override;
    void CopyFrom(const SceneComponent& original) override;

    // The physics layer's own bookkeeping.
    physics_detail::BodyState& internalState() const { return *state_; }

private:
    friend struct physics_detail::WorldImpl;
    float mass_ = 1;
    bool isKinematic_ = false;
    bool simulated_ = true;
    uint32_t constraints_ = None;
    uint32_t collisionGroup_ = 0;
    std::unique_ptr<physics_detail::BodyState> state_;
};

}  // namespace rf
