// FixedJoint: a weld made by the world at its next flush (see physics_joints.cpp).
#include "platform/physics/fixed_joint.h"

#include "platform/physics/physics_internal.h"

namespace rf {

// Joint changes go to the world instead of acting on Bullet here: enabling or reconnecting marks
// the joint for a later flush, while disabling, destroying or reconnecting reports it as leaving
// at once.
FixedJoint::FixedJoint() : state_(std::make_unique<physics_detail::JointState>()) {}

FixedJoint::~FixedJoint() {
    if (PhysicsWorld* w = PhysicsWorld::Find()) w->impl().JointLeaving(this);
}

// Reports the old weld as leaving even when the body is the same, so the next is made afresh; a
// disabled joint is marked only by OnEnable.
void FixedJoint::SetConnectedBody(Rigidbody* body) {
    state_->connected = body;
    state_->toWorld = body == nullptr;
    PhysicsWorld* w = PhysicsWorld::Find();
    if (!w) return;
    w->impl().JointLeaving(this);
    if (isActiveAndEnabled()) w->impl().MarkJoint(this);
}

Rigidbody* FixedJoint::connectedBody() const { return state_->connected.Get(); }

Rigidbody* FixedJoint::body() const { return object().GetComponent<Rigidbody>(); }

bool FixedJoint::holding() const {
    PhysicsWorld* w = PhysicsWorld::Find();
    return w && state_->jointId != 0 && w->impl().JointInWorld(state_->jointId);
}

void FixedJoint::OnEnable() { PhysicsWorld::Current().impl().MarkJoint(this); }

void FixedJoint::OnDisable() {
    if (PhysicsWorld* w = PhysicsWorld::Find()) w->impl().JointLeaving(this);
}

}  // namespace rf
