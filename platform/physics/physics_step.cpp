// One fixed step of the world, in the order physics_world.h gives: changes
// found and flushed into Bullet, transforms read into the bodies (kinematic
// bodies placed, moved dynamic bodies teleported, static colliders
// re-placed), Bullet's step, poses written back to the transforms, then the
// contacts gathered and delivered (physics_contacts.cpp). Queries bring the
// world up to date the same way without stepping.
#include "platform/physics/physics_internal.h"

#include <chrono>

#include "platform/core/same_bits.h"

namespace rf::physics_detail {

void WorldImpl::Step(float dt) {
    CheckChanges();
    Flush();
    SyncIn(true);
    if (PhysicsWorld::StepTiming& timing = PhysicsWorld::Timing(); timing.on) {
        const auto t0 = std::chrono::steady_clock::now();
        world.stepSimulation(dt, 0, dt);
        timing.bulletSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++timing.steps;
    } else {
        world.stepSimulation(dt, 0, dt);
    }
    WriteBack();
    GatherContacts();
    Deliver();
}

void WorldImpl::PrepareQuery() {
    CheckChanges();
    Flush();
    ++queryCount;
    SyncIn(false);
    // A body the sync just placed has its box already: worked out again from
    // the same pose it would come out the same.
    for (Rigidbody* b : bodies)
        if (BodyState& bs = StateOf(*b); bs.inBulletWorld && bs.aabbQuery != queryCount)
            RefreshBox(BulletBody(*b), bs.box);
    for (Collider* c : ownObjects)
        if (ColliderState& st = StateOf(*c); st.body) RefreshBox(st.object.get(), st.box);
}

void WorldImpl::RefreshBox(btCollisionObject* object, BoxRecord& record) {
    const btBroadphaseProxy* proxy = object->getBroadphaseHandle();
    if (record.valid && proxy && record.changes == changes && record.proxy == proxy &&
        record.shape == object->getCollisionShape() && SameBits(record.world, object->getWorldTransform()) &&
        SameBits(record.interpolation, object->getInterpolationWorldTransform()) &&
        SameBits(record.lo, proxy->m_aabbMin) && SameBits(record.hi, proxy->m_aabbMax))
        return;
    world.updateSingleAabb(object);
    // An object whose box grew past all bounds is taken out of the simulation; it keeps no record.
    record.valid = proxy && object->getActivationState() != DISABLE_SIMULATION;
    if (!record.valid) return;
    record.changes = changes;
    record.proxy = proxy;
    record.shape = object->getCollisionShape();
    record.world = object->getWorldTransform();
    record.interpolation = object->getInterpolationWorldTransform();
    record.lo = proxy->m_aabbMin;
    record.hi = proxy->m_aabbMax;
}

// Colliders whose layer, shape fields or parent changed since they were
// registered are marked for the next flush.
void WorldImpl::CheckChanges() {
    for (Collider* c : colliders) {
        ColliderState& st = StateOf(*c);
        const bool layerChanged = c->object().layer() != st.layer;
        const bool shapeChanged = !c->ShapeMatches(st.snapshot.data());
        // Reparenting can only change the body of a collider that is not on its body's own object.
        const bool mayMove = !st.body || &st.body->object() != &c->object();
        if (layerChanged || shapeChanged || (mayMove && c->transform().parent() != st.parent)) MarkCollider(c);
    }
}

void WorldImpl::SyncIn(bool forStep) {
    poses.Reset();
    for (Rigidbody* b : bodies) {
        BodyState& bs = StateOf(*b);
        if (!bs.inBulletWorld) continue;
        SyncFields(b);
        SyncBodyIn(b, forStep);
        btRigidBody* rb = bs.body.get();
        for (Collider* c : bs.triggers) {
            ColliderState& st = StateOf(*c);
            st.object->setWorldTransform(rb->getWorldTransform() * st.inBody);
        }
    }
    for (Collider* c : ownObjects)
        if (!StateOf(*c).body) SyncStaticIn(c);
}

// A kinematic body goes where its transform is; a dynamic one only when its
// transform was moved since the last write-back (a teleport, which wakes it).
void WorldImpl::SyncBodyIn(Rigidbody* b, bool forStep) {
    BodyState& bs = StateOf(*b);
    btRigidBody* rb = bs.body.get();
    const Pose tp = poses.WorldPose(b->transform());
    if (b->isKinematic()) {
        if (bs.kinematicPushed && SameBits(tp.position, bs.pushedPose.position) &&
            SameBits(tp.rotation, bs.pushedPose.rotation) && SameBits(rb->getWorldTransform(), bs.pushedTransform)) {
            bs.lastWritten = tp;
            return;
        }
        btTransform t = ToBt(tp.position, tp.rotation);
        t.getOrigin() += t.getBasis() * Bt(bs.comLocal);
        rb->setWorldTransform(t);
        bs.lastWritten = tp;
        bs.kinematicPushed = true;
        bs.pushedPose = tp;
        bs.pushedTransform = t;
        return;
    }
    if (!tp.SamePlace(bs.lastWritten)) {
        btTransform t = ToBt(tp.position, tp.rotation);
        t.getOrigin() += t.getBasis() * Bt(bs.comLocal);
        rb->setWorldTransform(t);
        rb->setInterpolationWorldTransform(t);
        rb->activate(true);
        if (!forStep) {
            world.updateSingleAabb(rb);
            bs.aabbQuery = queryCount;
        }
        bs.lastWritten = tp;
    }
    bs.preStepVelocity = Glm(rb->getLinearVelocity());
}

void WorldImpl::SyncStaticIn(Collider* c) {
    ColliderState& st = StateOf(*c);
    const Transform& t = c->transform();
    if (st.poseRead && t.worldPoseVersion() == st.poseVersion) return;  // nothing in its chain has moved
    const Pose tp = poses.WorldPose(t);
    // Worked out, the matrix is forgotten (and the version moves on) at the
    // next move in the chain, however often anything else reads it.
    (void)t.localToWorldMatrix();
    st.poseVersion = t.worldPoseVersion();
    st.poseRead = true;
    if (tp.SamePlace(st.lastPose)) return;
    st.lastPose = tp;
    st.object->setWorldTransform(ToBt(tp.position, tp.rotation) * st.centerOffset);
    world.updateSingleAabb(st.object.get());
}

// Awake dynamic bodies write their poses into their transforms (local to
// the parent, when there is one).
void WorldImpl::WriteBack() {
    poses.Reset();
    for (Rigidbody* b : bodies) {
        BodyState& bs = StateOf(*b);
        btRigidBody* rb = bs.body.get();
        if (!bs.inBulletWorld || b->isKinematic() || !rb->isActive()) continue;
        const btTransform& t = rb->getWorldTransform();
        const glm::quat q = Glm(t.getRotation());
        const glm::vec3 pos = Glm(t.getOrigin()) - q * bs.comLocal;
        Transform& tr = b->transform();
        if (const Transform* parent = tr.parent()) {
            const Pose p = poses.ParentPose(*parent);
            const glm::quat inv = glm::conjugate(p.rotation);
            tr.SetLocalPosition((inv * (pos - p.position)) / p.scale);
            tr.SetLocalRotation(inv * q);
            bs.lastWritten = Compose(p, tr);
        } else {
            tr.SetLocalPosition(pos);
            tr.SetLocalRotation(q);
            bs.lastWritten = LocalPose(tr);
        }
        if (tr.childCount() > 0) poses.Reset();
    }
}

}  // namespace rf::physics_detail
