// Joints in the world: the records of constraints made by FixedJoint and the
// ragdoll puppet, in Bullet while both their bodies are, their frames moved
// to the bodies' centres of mass when they enter; and FixedJoint's own
// constraint, built once its bodies are in the world.
#include "platform/core/log.h"
#include "platform/physics/physics_internal.h"

namespace rf::physics_detail {

// Only records the joint; AddReadyJoints puts it into Bullet later. The constraint stays owned by
// the caller, and FixedJoint's code reads id 0 as "no joint".
uint32_t WorldImpl::AddJoint(const JointDef& def) {
    JointRecord r;
    r.id = nextJointId++;
    r.constraint = def.constraint;
    r.a = def.a;
    r.b = def.b;
    r.toWorld = def.toWorld;
    r.frameA = def.frameA;
    r.frameB = def.frameB;
    r.disableCollisions = def.disableCollisions;
    joints.push_back(r);
    dirty = true;
    return r.id;
}

// An unknown id does nothing. The constraint leaves Bullet before its record goes, so the owner
// may destroy it afterwards.
void WorldImpl::RemoveJoint(uint32_t id) {
    for (auto it = joints.begin(); it != joints.end(); ++it)
        if (it->id == id) {
            if (it->inWorld) world.removeConstraint(it->constraint);
            joints.erase(it);
            return;
        }
}

bool WorldImpl::JointInWorld(uint32_t id) const {
    for (const JointRecord& j : joints)
        if (j.id == id) return j.inWorld;
    return false;
}

void WorldImpl::SetJointFrames(uint32_t id, const btTransform& frameA, const btTransform& frameB) {
    for (JointRecord& j : joints)
        if (j.id == id) {
            j.frameA = frameA;
            j.frameB = frameB;
            // Frames are converted to centre-of-mass space when a joint enters Bullet, so one
            // already inside is taken out for AddReadyJoints to add again.
            if (j.inWorld) {
                world.removeConstraint(j.constraint);
                j.inWorld = false;
                dirty = true;
            }
        }
}

void WorldImpl::AddReadyJoints() {
    for (JointRecord& j : joints) {
        // Runs over every record each time, so joints that are in, broken or still short of a body
        // are passed over.
        if (j.inWorld || j.broken || !j.a || !StateOf(*j.a).inBulletWorld) continue;
        if (!j.toWorld && (!j.b || !StateOf(*j.b).inBulletWorld)) continue;
        auto* c = static_cast<btGeneric6DofSpring2Constraint*>(j.constraint);
        const btTransform comA(btQuaternion::getIdentity(), Bt(StateOf(*j.a).comLocal));
        btTransform fb = j.frameB;
        // Bullet measures frames from the centre of mass. With b's centre at x = 0.5, a frame at x
        // = 2 becomes x = 1.5. The record keeps the unconverted frame, so a later entry can use a
        // changed centre.
        if (!j.toWorld) fb = btTransform(btQuaternion::getIdentity(), Bt(StateOf(*j.b).comLocal)).inverse() * j.frameB;
        c->setFrames(comA.inverse() * j.frameA, fb);
        world.addConstraint(c, j.disableCollisions);
        j.inWorld = true;
    }
}

void WorldImpl::RemoveJointsOf(Rigidbody* b, bool breakThem) {
    for (JointRecord& j : joints) {
        if (j.a != b && j.b != b) continue;
        if (j.inWorld) {
            world.removeConstraint(j.constraint);
            j.inWorld = false;
        }
        // Without breakThem the record stays eligible and AddReadyJoints can add it back; a broken
        // one is skipped there.
        if (breakThem) j.broken = true;
    }
}

// True means there is nothing left to wait for, even when no joint was made; false asks for
// another try.
bool WorldImpl::TryBuildFixedJoint(FixedJoint* joint) {
    JointState& js = StateOf(*joint);
    if (!joint->isActiveAndEnabled()) return true;
    Rigidbody* a = joint->body();
    if (!a) {
        Log::Error("the fixed joint on \"" + joint->object().name() + "\" needs a Rigidbody on the same object");
        return true;
    }
    Rigidbody* b = js.toWorld ? nullptr : js.connected.Get();
    if (!js.toWorld && !b) return true;  // its body is gone: it holds nothing
    if (StateOf(*a).id == 0 || (b && StateOf(*b).id == 0)) return false;  // waits for its bodies
    // The old constraint must be out of Bullet before the assignment to js.constraint below
    // destroys it.
    if (js.jointId) {
        RemoveJoint(js.jointId);
        js.jointId = 0;
    }
    poses.Reset();
    const Pose pa = poses.WorldPose(a->transform());
    const btTransform ta = ToBt(pa.position, pa.rotation);
    btTransform frameB = ta;
    if (b) {
        const Pose pb = poses.WorldPose(b->transform());
        // The pose of a as seen from b: with no rotation, a at x = 5 and b at x = 3 give x = 2.
        // This holds the bodies as they stand now.
        frameB = ToBt(pb.position, pb.rotation).inverse() * ta;
    }
    // The identity frames are placeholders; AddReadyJoints sets the real ones.
    js.constraint = std::make_unique<btFixedConstraint>(*BulletBody(*a), b ? *BulletBody(*b) : btTypedConstraint::getFixedBody(),
                                                        btTransform::getIdentity(), btTransform::getIdentity());
    for (int axis = 0; axis < 6; ++axis) js.constraint->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, axis);
    JointDef def;
    def.constraint = js.constraint.get();
    def.a = a;
    def.b = b;
    def.toWorld = b == nullptr;
    def.frameA = btTransform::getIdentity();
    def.frameB = frameB;
    js.jointId = AddJoint(def);
    return true;
}

void WorldImpl::JointLeaving(FixedJoint* joint) {
    JointState& js = StateOf(*joint);
    // Removal comes before the reset, or Bullet would keep a pointer to a destroyed constraint.
    if (js.jointId) RemoveJoint(js.jointId);
    js.jointId = 0;
    js.constraint.reset();
    js.waiting = false;
}

}  // namespace rf::physics_detail
