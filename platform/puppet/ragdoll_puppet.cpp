// RagdollPuppet: modes, the Dead fade, and the joints between muscles.
//
// Each joint is a Bullet 6-DoF spring constraint: its three linear axes are
// locked, its three angular axes carry the muscle's limits and a spring
// whose rest angle is the bone's animated angle relative to its parent bone
// (Euler X, Y, Z as the constraint measures them); an axis its limits lock
// has no spring, the lock holds it. Spring stiffness comes
// from the two bodies' effective mass about the joint and muscleFrequency,
// kept below what Bullet's explicit spring can take at the fixed step.
#include "platform/puppet/ragdoll_puppet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/physics/physics_internal.h"

namespace rf {

using physics_detail::Bt;
using physics_detail::BulletBody;
using physics_detail::Glm;
using physics_detail::StateOf;

struct RagdollPuppet::Joints {
    struct Joint {
        int muscle = 0;  // the child muscle
        std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
        uint32_t id = 0;
        float stiffness = 0;  // N m per radian, at full weight
        float damping = 0;    // N m s per radian, at full weight
        glm::quat lastTarget{0, 0, 0, 0};
        // The angular limits as the constraint holds them (radians, its own
        // sign convention); lo > hi: that axis is free.
        std::array<float, 3> lo{}, hi{};
        bool measured = false;  // the constraint has measured its angles once
    };
    std::vector<Joint> list;
    std::vector<glm::vec3> lastPinTargets;
    bool built = false;
};

namespace {

// Mass times squared lever plus the body's own mean inertia, about a joint
// at `lever` from the centre of mass.
float EffectiveMass(Rigidbody& rb, float lever) {
    const float m = rb.mass();
    btVector3 inertia(0, 0, 0);
    const physics_detail::BodyState& bs = StateOf(rb);
    if (bs.shapes.size() == 1 && StateOf(*bs.shapes[0]).shape)
        StateOf(*bs.shapes[0]).shape->calculateLocalInertia(m, inertia);
    else
        inertia = btVector3(1, 1, 1) * (0.01f * m);
    return m * lever * lever + (inertia.x() + inertia.y() + inertia.z()) / 3.0f;
}

}  // namespace

// ---- behaviours ------------------------------------------------------------------------

void BehaviourPuppet::Activate() {
    activated_ = true;
    if (RagdollPuppet* p = puppet.Get()) p->SetMode(RagdollPuppet::Mode::Active);
}

void BehaviourPuppet::CopyFrom(const SceneComponent&) {}

// ---- puppet ------------------------------------------------------------------------------

RagdollPuppet::RagdollPuppet() : joints_(std::make_unique<Joints>()) {}

RagdollPuppet::~RagdollPuppet() { DropJoints(); }

Rigidbody* RagdollPuppet::baseRigidbody() const { return muscles.empty() ? nullptr : muscles.front().rigidbody.Get(); }

glm::vec3 RagdollPuppet::centerOfMass() const {
    glm::vec3 sum(0);
    float mass = 0;
    for (const Muscle& m : muscles)
        if (Rigidbody* rb = m.rigidbody.Get()) {
            sum += rb->worldCenterOfMass() * rb->mass();
            mass += rb->mass();
        }
    return mass > 0 ? sum / mass : transform().position();
}

void RagdollPuppet::TurnRigidly(const glm::quat& turn, const glm::vec3& pivot) {
    glm::vec3 momentum(0);
    float mass = 0;
    for (const Muscle& m : muscles)
        if (Rigidbody* rb = m.rigidbody.Get(); rb && !rb->isKinematic() && rb->inWorld()) {
            momentum += rb->velocity() * rb->mass();
            mass += rb->mass();
        }
    const glm::vec3 mean = mass > 0 ? momentum / mass : glm::vec3(0);
    for (Muscle& m : muscles) {
        Rigidbody* rb = m.rigidbody.Get();
        if (!rb) continue;
        Transform& t = rb->transform();
        t.SetPositionAndRotation(pivot + turn * (t.position() - pivot), glm::normalize(turn * t.rotation()));
        if (rb->isKinematic() || !rb->inWorld()) continue;
        rb->SetVelocity(mean + turn * (rb->velocity() - mean));
        rb->SetAngularVelocity(turn * rb->angularVelocity());
    }
}

void RagdollPuppet::AddSpin(const glm::vec3& angularVelocity) {
    const glm::vec3 centre = centerOfMass();
    for (Muscle& m : muscles)
        if (Rigidbody* rb = m.rigidbody.Get(); rb && !rb->isKinematic() && rb->inWorld()) {
            rb->SetVelocity(rb->velocity() + glm::cross(angularVelocity, rb->worldCenterOfMass() - centre));
            rb->SetAngularVelocity(rb->angularVelocity() + angularVelocity);
        }
}

void RagdollPuppet::OnCreate() {
    modeApplied_ = false;
    ApplyMode(mode_);
}

void RagdollPuppet::OnEnable() { EnsureJoints(); }

void RagdollPuppet::OnDestroyed() { DropJoints(); }

void RagdollPuppet::SetMode(Mode mode) {
    if (mode == mode_ && modeApplied_) return;
    const Mode from = mode_;
    mode_ = mode;
    ApplyMode(from);
}

void RagdollPuppet::SetState(State state) {
    state_ = state;
    if (blendTime <= 0) fade_ = state == State::Alive ? 1.0f : 0.0f;
}

void RagdollPuppet::ApplyMode(Mode from) {
    const bool fresh = !modeApplied_;
    modeApplied_ = true;
    switch (mode_) {
        case Mode::Disabled:
            for (Muscle& m : muscles)
                if (Rigidbody* rb = m.rigidbody.Get()) rb->SetSimulated(false);
            PlaceOnPose();
            break;
        case Mode::Kinematic:
            PlaceOnPose();
            for (Muscle& m : muscles)
                if (Rigidbody* rb = m.rigidbody.Get()) {
                    rb->SetKinematic(true);
                    rb->SetSimulated(true);
                }
            madeKinematic_ = true;
            break;
        case Mode::Active:
            if (!fresh && from == Mode::Active) break;
            // From Disabled the ragdoll starts where the character stands, at
            // rest; from Kinematic it starts moving where it was placed. A
            // body the game itself made kinematic stays so.
            if (from == Mode::Disabled || fresh) PlaceOnPose();
            for (Muscle& m : muscles)
                if (Rigidbody* rb = m.rigidbody.Get()) {
                    if (madeKinematic_) rb->SetKinematic(false);
                    if (from == Mode::Disabled) {
                        rb->SetVelocity(glm::vec3(0));
                        rb->SetAngularVelocity(glm::vec3(0));
                    }
                    rb->SetSimulated(true);
                }
            madeKinematic_ = false;
            for (Joints::Joint& j : joints_->list) j.lastTarget = glm::quat(0, 0, 0, 0);
            break;
    }
}

void RagdollPuppet::PlaceOnPose() {
    for (Muscle& m : muscles) {
        Rigidbody* rb = m.rigidbody.Get();
        SceneObject* bone = m.target.Get();
        if (!rb || !bone) continue;
        rb->transform().SetPositionAndRotation(bone->transform().position(), bone->transform().rotation());
    }
}

void RagdollPuppet::RebuildJoints() {
    DropJoints();
    EnsureJoints();
}

void RagdollPuppet::DropJoints() {
    if (!joints_) return;
    PhysicsWorld* world = PhysicsWorld::Find();
    for (Joints::Joint& j : joints_->list)
        if (world && j.id) world->impl().RemoveJoint(j.id);
    joints_->list.clear();
    joints_->built = false;
    appliedSpring_ = -1;
}

void RagdollPuppet::EnsureJoints() {
    if (joints_->built || !Engine::Exists()) return;
    joints_->built = true;
    PhysicsWorld& world = PhysicsWorld::Current();
    for (size_t i = 0; i < muscles.size(); ++i) {
        const Muscle& m = muscles[i];
        if (m.parent < 0) continue;
        if (static_cast<size_t>(m.parent) >= muscles.size() || static_cast<size_t>(m.parent) == i) {
            Log::Error("muscle \"" + m.name + "\" of the puppet on \"" + object().name() +
                       "\" names a parent that is not in the list; it hangs from nothing");
            continue;
        }
        Rigidbody* a = muscles[static_cast<size_t>(m.parent)].rigidbody.Get();
        Rigidbody* b = m.rigidbody.Get();
        if (!a || !b) continue;
        Joints::Joint j;
        j.muscle = static_cast<int>(i);
        j.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(
            *BulletBody(*a), *BulletBody(*b), btTransform::getIdentity(), btTransform::getIdentity(), RO_XYZ);
        btGeneric6DofSpring2Constraint& c = *j.constraint;
        c.setLinearLowerLimit(btVector3(0, 0, 0));
        c.setLinearUpperLimit(btVector3(0, 0, 0));
        // The constraint measures its angles the other way round (the turn
        // of frame A seen from B): the "reversed" setters take ours.
        c.setAngularLowerLimitReversed(Bt(glm::radians(m.lowerLimit)));
        c.setAngularUpperLimitReversed(Bt(glm::radians(m.upperLimit)));
        for (int axis = 0; axis < 3; ++axis) {
            j.lo[static_cast<size_t>(axis)] = c.getRotationalLimitMotor(axis)->m_loLimit;
            j.hi[static_cast<size_t>(axis)] = c.getRotationalLimitMotor(axis)->m_hiLimit;
        }
        for (int axis = 0; axis < 6; ++axis) c.setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, axis);
        if (jointSolverIterations > 0) c.setOverrideNumSolverIterations(jointSolverIterations);
        physics_detail::JointDef def;
        def.constraint = j.constraint.get();
        def.a = a;
        def.b = b;
        def.frameA = btTransform(btQuaternion::getIdentity(), Bt(m.jointAnchor));
        def.frameB = btTransform::getIdentity();
        def.disableCollisions = true;
        j.id = world.impl().AddJoint(def);
        joints_->list.push_back(std::move(j));
    }
    joints_->lastPinTargets.assign(muscles.size(), glm::vec3(std::numeric_limits<float>::quiet_NaN()));
    appliedSpring_ = -1;
    world.SyncTransforms();  // the bodies and joints enter the world now
}

void RagdollPuppet::UpdateSprings(bool force) {
    const float w = std::clamp(muscleWeight, 0.0f, 1.0f) * fade_;
    if (!force && std::abs(w - appliedSpring_) < 1e-5f) return;
    appliedSpring_ = w;
    const float dt = Time::fixedDeltaTime();
    for (Joints::Joint& j : joints_->list) {
        const Muscle& m = muscles[static_cast<size_t>(j.muscle)];
        if (j.stiffness <= 0) {
            Rigidbody* a = muscles[static_cast<size_t>(m.parent)].rigidbody.Get();
            Rigidbody* b = m.rigidbody.Get();
            if (!a || !b || StateOf(*a).shapes.empty() || StateOf(*b).shapes.empty()) {
                appliedSpring_ = -1;  // try again once the bodies are in the world
                continue;
            }
            const float ma = EffectiveMass(*a, glm::length(StateOf(*a).comLocal - m.jointAnchor));
            const float mb = EffectiveMass(*b, glm::length(StateOf(*b).comLocal));
            const float me = ma * mb / (ma + mb);
            const float omega = std::min(muscleFrequency, 0.9f / dt);  // an explicit spring diverges past ~2/dt
            j.stiffness = me * omega * omega;
            j.damping = std::min(2.0f * muscleDampingRatio * me * omega, me / dt);
        }
        const float wj = w * std::clamp(m.strength, 0.0f, 1.0f);
        // A limp joint keeps a little friction (damping only).
        const float friction = std::clamp(limpDamping, 0.0f, 1.0f);
        const float wd = std::max(wj, friction);
        for (int axis = 3; axis < 6; ++axis) {
            const size_t i = static_cast<size_t>(axis - 3);
            j.constraint->enableSpring(axis, wd > 0 && j.lo[i] != j.hi[i]);
            j.constraint->setStiffness(axis, j.stiffness * wj, false);
            j.constraint->setDamping(axis, j.damping * wd, true);
        }
    }
}

void RagdollPuppet::DriveJoints() {
    bool moved = false;
    for (Joints::Joint& j : joints_->list) {
        const Muscle& m = muscles[static_cast<size_t>(j.muscle)];
        SceneObject* bone = m.target.Get();
        SceneObject* parentBone = muscles[static_cast<size_t>(m.parent)].target.Get();
        if (!bone || !parentBone) continue;
        const Transform& tb = bone->transform();
        const glm::quat q = tb.parent() == &parentBone->transform()
                                ? tb.localRotation()
                                : glm::inverse(parentBone->transform().rotation()) * tb.rotation();
        if (q == j.lastTarget) continue;
        j.lastTarget = q;
        btVector3 angles;
        btGeneric6DofSpring2Constraint::matrixToEulerXYZ(btMatrix3x3(Bt(q)), angles);
        for (int k = 0; k < 3; ++k) j.constraint->setEquilibriumPoint(3 + k, angles[k]);
        moved = true;
    }
    if (!moved) return;
    for (Muscle& m : muscles)
        if (Rigidbody* rb = m.rigidbody.Get(); rb && rb->IsSleeping()) rb->WakeUp();
}

// A ranged angular limit costs the solver two rows every step, even while
// the joint is nowhere near it. An axis farther from both its limits than it
// can turn in two steps, with room to spare, is left free for the next step;
// the limit is back as soon as the axis comes near it. The angles are those
// the constraint measured at the last step.
void RagdollPuppet::GateLimits() {
    constexpr float kSlack = 0.15f;  // radians of room kept beyond two steps' turn
    const float dt = Time::fixedDeltaTime();
    PhysicsWorld* world = PhysicsWorld::Find();
    if (!world) return;
    for (Joints::Joint& j : joints_->list) {
        if (!j.id || !world->impl().JointInWorld(j.id)) {
            j.measured = false;
            continue;
        }
        btGeneric6DofSpring2Constraint& c = *j.constraint;
        const bool measured = j.measured;
        j.measured = true;
        const btVector3 turning = c.getRigidBodyB().getAngularVelocity() - c.getRigidBodyA().getAngularVelocity();
        for (int axis = 0; axis < 3; ++axis) {
            const size_t i = static_cast<size_t>(axis);
            bool limited = !measured || j.lo[i] >= j.hi[i];  // locked, or free as built: as it is
            if (!limited) {
                const float angle = c.getAngle(axis);
                const float reach = kSlack + 2.0f * turning.length() * dt;
                limited = angle - j.lo[i] < reach || j.hi[i] - angle < reach;
            }
            btRotationalLimitMotor2* motor = c.getRotationalLimitMotor(axis);
            motor->m_loLimit = limited ? j.lo[i] : 1.0f;
            motor->m_hiLimit = limited ? j.hi[i] : -1.0f;
        }
    }
}

void RagdollPuppet::ApplyPins() {
    const float w = std::clamp(pinWeight, 0.0f, 1.0f) * fade_;
    const float dt = Time::fixedDeltaTime();
    for (size_t i = 0; i < muscles.size(); ++i) {
        Muscle& m = muscles[i];
        Rigidbody* rb = m.rigidbody.Get();
        SceneObject* bone = m.target.Get();
        if (!rb || !bone) continue;
        const glm::vec3 target = bone->transform().position();
        glm::vec3& last = joints_->lastPinTargets[i];
        const glm::vec3 targetVelocity = std::isnan(last.x) ? glm::vec3(0) : (target - last) / dt;
        last = target;
        const float wi = w * std::clamp(m.pinStrength, 0.0f, 1.0f);
        if (wi <= 0 || rb->isKinematic() || !rb->inWorld()) continue;
        const float kp = pinFrequency * pinFrequency, kd = 2.0f * pinFrequency;
        const glm::vec3 accel = kp * (target - rb->position()) + kd * (targetVelocity - rb->velocity());
        rb->AddForce(accel * wi, ForceMode::Acceleration);
    }
}

void RagdollPuppet::OnPhysicsStep() {
    EnsureJoints();
    GateLimits();
    const float goal = state_ == State::Alive ? 1.0f : 0.0f;
    if (fade_ != goal) {
        const float step = blendTime > 0 ? Time::fixedDeltaTime() / blendTime : 1.0f;
        fade_ = goal > fade_ ? std::min(goal, fade_ + step) : std::max(goal, fade_ - step);
    }
    if (mode_ != Mode::Active) return;
    // Muscles added since the last step enter the world now, so their
    // springs are set before this step rather than after it.
    if (appliedSpring_ < 0) PhysicsWorld::Current().SyncTransforms();
    UpdateSprings(false);
    if (appliedSpring_ > 0) DriveJoints();
    if (pinWeight > 0 && fade_ > 0) ApplyPins();
}

void RagdollPuppet::OnAfterFrame() {
    if (mode_ != Mode::Active) PlaceOnPose();
}

void RagdollPuppet::CopyFrom(const SceneComponent& original) {
    const auto* o = dynamic_cast<const RagdollPuppet*>(&original);
    if (!o) return;
    blendTime = o->blendTime;
    muscleWeight = o->muscleWeight;
    pinWeight = o->pinWeight;
    muscleFrequency = o->muscleFrequency;
    muscleDampingRatio = o->muscleDampingRatio;
    pinFrequency = o->pinFrequency;
    limpDamping = o->limpDamping;
    jointSolverIterations = o->jointSolverIterations;
    mode_ = o->mode_;
}

}  // namespace rf
