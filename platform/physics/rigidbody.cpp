// Rigidbody: settings, velocities, forces and poses over its Bullet body.
// The Bullet body lives as long as the component, in or out of the world,
// so velocities set while it is out are kept for when it comes in.
#include "platform/physics/rigidbody.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/physics/physics_internal.h"

namespace rf {

using physics_detail::Bt;
using physics_detail::Glm;

namespace {
// A body becomes a candidate for sleep only while its linear and its angular speed are both below
// these limits.
constexpr float kSleepLinear = 0.15f;  // metres per second
constexpr float kSleepAngular = 0.2f;  // radians per second

// Null when no world exists, where PhysicsWorld::Current would abort. Settings can therefore
// change, and components be disabled or destroyed, before a world is made or after it is gone.
physics_detail::WorldImpl* World() {
    PhysicsWorld* w = PhysicsWorld::Find();
    return w ? &w->impl() : nullptr;
}

// Multiplies axis by axis, so a factor of 0 clears a frozen axis: (3, 2, 1) with factor (1, 0, 1)
// gives (3, 0, 1). Bullet applies its factors to forces and impulses but not in its velocity
// setters, so code that sets a velocity must mask it first.
btVector3 Mask(const btVector3& v, const btVector3& factor) { return v * factor; }
}  // namespace

// The Bullet body starts with an empty shape and a small non-zero inertia. Its user pointer leads
// to the tag inside state_, which LayerFilter reads to tell whose body it is.
Rigidbody::Rigidbody() : state_(std::make_unique<physics_detail::BodyState>()) {
    btRigidBody::btRigidBodyConstructionInfo info(mass_, nullptr, &state_->emptyShape, btVector3(0.1f, 0.1f, 0.1f));
    state_->body = std::make_unique<btRigidBody>(info);
    state_->body->setSleepingThresholds(kSleepLinear, kSleepAngular);
    state_->body->setUserPointer(&state_->tag);
    state_->tag.body = this;
    state_->tag.hasBody = true;
}

Rigidbody::~Rigidbody() {
    if (auto* w = World()) w->BodyDestroyed(this);
}

bool Rigidbody::inWorld() const { return state_->id != 0 && state_->inBulletWorld; }

void Rigidbody::SetMass(float kilograms) {
    // Written as a negated test so that NaN is refused too; `kilograms <= 0` would let it through.
    if (!(kilograms > 0)) {
        Log::Warning("the mass of \"" + object().name() + "\" must be above zero; kept at " + std::to_string(mass_));
        return;
    }
    const float old = mass_;
    mass_ = kilograms;
    btRigidBody* rb = state_->body.get();
    if (!isKinematic_ && rb->getInvMass() > 0) {
        // With the shape unchanged, inertia grows in proportion to mass: going from 2 to 6 kg
        // triples it. setMassProps changes only the local inertia, so the world tensor is
        // refreshed after it.
        btVector3 inertia = rb->getLocalInertia() * (kilograms / old);
        rb->setMassProps(kilograms, inertia);
        rb->updateInertiaTensor();
    }
}

void Rigidbody::SetKinematic(bool kinematic) {
    if (kinematic == isKinematic_) return;
    isKinematic_ = kinematic;
    if (auto* w = World()) w->KinematicChanged(this);
}

glm::vec3 Rigidbody::velocity() const { return Glm(state_->body->getLinearVelocity()); }

void Rigidbody::SetVelocity(const glm::vec3& v) {
    btRigidBody* rb = state_->body.get();
    rb->setLinearVelocity(Mask(Bt(v), rb->getLinearFactor()));
    // Bullet does not move a sleeping body, so a new velocity would have no effect until something
    // else woke it.
    if (inWorld()) rb->activate(true);
}

glm::vec3 Rigidbody::angularVelocity() const { return Glm(state_->body->getAngularVelocity()); }

void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
    btRigidBody* rb = state_->body.get();
    rb->setAngularVelocity(Mask(Bt(w), rb->getAngularFactor()));
    if (inWorld()) rb->activate(true);
}

void Rigidbody::SetConstraints(uint32_t flags) {
    constraints_ = flags & FreezeAll;
    if (auto* w = World())
        w->ConstraintsChanged(this);
    else {
        // With no world to pass the change on, the factors are set here: FreezePositionY alone
        // gives a linear factor of (1, 0, 1).
        btRigidBody* rb = state_->body.get();
        rb->setLinearFactor(btVector3((flags & FreezePositionX) ? 0.f : 1.f, (flags & FreezePositionY) ? 0.f : 1.f,
                                      (flags & FreezePositionZ) ? 0.f : 1.f));
        rb->setAngularFactor(btVector3((flags & FreezeRotationX) ? 0.f : 1.f, (flags & FreezeRotationY) ? 0.f : 1.f,
                                       (flags & FreezeRotationZ) ? 0.f : 1.f));
    }
}

void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
    // Unlike a velocity set outside the world, a force given there is dropped, not kept for later.
    if (!inWorld() || isKinematic_) return;
    btRigidBody* rb = state_->body.get();
    switch (mode) {
        case ForceMode::Force: rb->applyCentralForce(Bt(force)); break;
        // Scaled by mass to cancel Bullet's division by it: an acceleration of 3 on a 2 kg body
        // becomes a force of 6. Force and Acceleration add up until the step; the other two modes
        // change the velocity at once.
        case ForceMode::Acceleration: rb->applyCentralForce(Bt(force * mass_)); break;
        case ForceMode::Impulse: rb->applyCentralImpulse(Bt(force)); break;
        case ForceMode::VelocityChange:
            rb->setLinearVelocity(rb->getLinearVelocity() + Mask(Bt(force), rb->getLinearFactor()));
            break;
    }
    rb->activate(true);
}

void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
    if (!inWorld() || isKinematic_) return;
    btRigidBody* rb = state_->body.get();
    // Finds the torque that yields a wanted angular acceleration, by turning it into body axes,
    // dividing by the inverse inertia and turning it back. An acceleration of 4 about an axis with
    // inverse inertia 0.5 needs a torque of 8.
    auto inertiaTimes = [rb](const btVector3& alpha) {
        // The world inertia tensor applied to an angular acceleration.
        const btMatrix3x3& r = rb->getWorldTransform().getBasis();
        const btVector3 inv = rb->getInvInertiaDiagLocal();
        btVector3 local = r.transpose() * alpha;
        // An inverse inertia of 0 marks an axis that cannot turn; it gets no torque, which also
        // avoids dividing by zero.
        for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0;
        return r * local;
    };
    switch (mode) {
        case ForceMode::Force: rb->applyTorque(Bt(torque)); break;
        case ForceMode::Acceleration: rb->applyTorque(inertiaTimes(Bt(torque))); break;
        case ForceMode::Impulse: rb->applyTorqueImpulse(Bt(torque)); break;
        case ForceMode::VelocityChange:
            rb->setAngularVelocity(rb->getAngularVelocity() + Mask(Bt(torque), rb->getAngularFactor()));
            break;
    }
    rb->activate(true);
}

glm::vec3 Rigidbody::position() const {
    if (!inWorld() || isKinematic_) return transform().position();
    const btTransform& t = state_->body->getWorldTransform();
    // Bullet's origin is the centre of mass, so the rotated offset is taken off to reach the
    // object's own position. With comLocal (0, 1, 0), no rotation and a Bullet origin at height 5,
    // the object is at height 4.
    return Glm(t.getOrigin()) - Glm(t.getRotation()) * state_->comLocal;
}

glm::quat Rigidbody::rotation() const {
    if (!inWorld() || isKinematic_) return transform().rotation();
    return Glm(state_->body->getWorldTransform().getRotation());
}

void Rigidbody::MovePosition(const glm::vec3& p) {
    const glm::quat q = rotation();
    transform().SetPosition(p);
    if (inWorld() && !isKinematic_) {
        const btTransform t(Bt(q), Bt(p + q * state_->comLocal));
        state_->body->setWorldTransform(t);
        // The interpolation pose jumps along with the body, so Bullet keeps no trace of the place
        // it left.
        state_->body->setInterpolationWorldTransform(t);
        state_->body->activate(true);
    }
}

void Rigidbody::MoveRotation(const glm::quat& q) {
    const glm::vec3 p = position();
    transform().SetRotation(q);
    if (inWorld() && !isKinematic_) {
        // Normalized because a quaternion that is not of unit length would distort the
        // centre-of-mass offset as well as turn it.
        const btTransform t(Bt(glm::normalize(q)), Bt(p + glm::normalize(q) * state_->comLocal));
        state_->body->setWorldTransform(t);
        state_->body->setInterpolationWorldTransform(t);
        state_->body->activate(true);
    }
}

glm::vec3 Rigidbody::worldCenterOfMass() const {
    if (inWorld() && !isKinematic_) return Glm(state_->body->getWorldTransform().getOrigin());
    return transform().position() + transform().rotation() * state_->comLocal;
}

void Rigidbody::WakeUp() {
    if (inWorld()) state_->body->activate(true);
}

bool Rigidbody::IsSleeping() const { return inWorld() && state_->body->getActivationState() == ISLAND_SLEEPING; }

void Rigidbody::SetSimulated(bool simulated) {
    if (simulated == simulated_) return;
    simulated_ = simulated;
    auto* w = World();
    if (!w) return;
    if (simulated) {
        // A disabled component is not marked here; OnEnable does that when it is enabled.
        if (isActiveAndEnabled()) w->MarkBody(this);
    } else {
        w->BodyLeaving(this);
    }
}

void Rigidbody::SetCollisionGroup(uint32_t group) {
    if (group == collisionGroup_) return;
    collisionGroup_ = group;
    if (auto* w = World()) w->GroupChanged(this);
}

// Stops the program when there is no world, so Ensure must have run first. OnDisable tolerates a
// missing world.
void Rigidbody::OnEnable() { PhysicsWorld::Current().impl().MarkBody(this); }

void Rigidbody::OnDisable() {
    if (auto* w = World()) w->BodyLeaving(this);
}

void Rigidbody::CopyFrom(const SceneComponent& original) {
    const auto* o = dynamic_cast<const Rigidbody*>(&original);
    if (!o) return;
    mass_ = o->mass_;
    isKinematic_ = o->isKinematic_;
    simulated_ = o->simulated_;
    collisionGroup_ = o->collisionGroup_;
    useGravity = o->useGravity;
    drag = o->drag;
    angularDrag = o->angularDrag;
    // Goes through the setter because the Bullet factors must follow the flags. Pose and
    // velocities are not copied.
    SetConstraints(o->constraints_);
}

}  // namespace rf
