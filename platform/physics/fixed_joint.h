// FixedJoint: welds the rigid body on its object to another body, or to the
// world where it stands when it has no connected body. The weld keeps the
// relative pose the two had when it was made (at the next physics step after
// the joint was added or its connection changed). Welded bodies do not
// collide with each other. A joint whose body goes away stops holding.
#pragma once

#include <memory>

#include "platform/core/object.h"

namespace rf {

class Rigidbody;
class PhysicsWorld;
namespace physics_detail {
struct JointState;
struct WorldImpl;
}

class FixedJoint : public SceneComponent {
public:
    FixedJoint();
    ~FixedJoint() override;

    // Null: fixed to the world.
    void SetConnectedBody(Rigidbody* body);
    Rigidbody* connectedBody() const;
    // The body this joint holds (on the joint's own object).
    Rigidbody* body() const;
    // True while the weld acts in the world.
    bool holding() const;

    void OnEnable() override;
    void OnDisable() override;

    // The physics layer's own bookkeeping.
    physics_detail::JointState& internalState() const { return *state_; }

private:
    friend struct physics_detail::WorldImpl;
    std::unique_ptr<physics_detail::JointState> state_;
};

}  // namespace rf
