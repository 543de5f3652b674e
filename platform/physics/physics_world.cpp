// The physics world: its construction over Bullet (the broadphase, the
// layer filter, the compound child filter), the layer matrix, gravity, the
// state hash and the PhysicsWorld face. The work is split by job:
// physics_bodies.cpp (bodies and colliders entering and leaving Bullet),
// physics_shapes.cpp (collider shapes), physics_joints.cpp, physics_step.cpp
// (one fixed step), physics_contacts.cpp (gathering and delivering contacts)
// and physics_queries.cpp.
#include "platform/physics/physics_world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include "platform/core/log.h"
#include "platform/physics/physics_internal.h"

namespace rf {

namespace physics_detail {
namespace {

WorldImpl* g_impl = nullptr;

// Compound children: each child collider keeps its own layer.
bool ChildPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
    if (!g_impl) return true;
    const auto* c0 = static_cast<const Collider*>(s0->getUserPointer());
    const auto* c1 = static_cast<const Collider*>(s1->getUserPointer());
    if (!c0 || !c1) return true;
    return (g_impl->layerRows[static_cast<size_t>(StateOf(*c0).layer)] & LayerBit(StateOf(*c1).layer)) != 0;
}

}  // namespace

// Pairs the broadphase keeps: layers that collide, not the same group, and
// something that can move on one side.
class LayerFilter : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        const auto* t0 = static_cast<const ObjectTag*>(o0->getUserPointer());
        const auto* t1 = static_cast<const ObjectTag*>(o1->getUserPointer());
        if (!t0 || !t1) return true;
        if (!(t0->layerBits & t1->collideMask) || !(t1->layerBits & t0->collideMask)) return false;
        if (t0->group != 0 && t0->group == t1->group) return false;
        if (t0->body && t0->body == t1->body) return false;
        if (t0->trigger || t1->trigger) return t0->hasBody || t1->hasBody;
        return t0->kind == ObjectKind::Dynamic || t1->kind == ObjectKind::Dynamic;
    }
};

// ---- construction -----------------------------------------------------------------

// No ray accelerator: the few rays a frame walk the boxes directly, which is
// cheaper than keeping a second tree up to date every step.
// The broadphase's pair cache is given room for kPairRoom pairs, with its
// hash tables, by adding as many pairs of stand-in proxies and taking them
// out again: it has no other way to grow them. Which pairs a step finds, and
// in what order, never depends on that room.
std::unique_ptr<bt32BitAxisSweep3> MakeBroadphase(int room) {
    const btVector3 half(kBroadphaseHalfExtent, kBroadphaseHalfExtent, kBroadphaseHalfExtent);
    auto broadphase = std::make_unique<bt32BitAxisSweep3>(-half, half, static_cast<unsigned>(room), nullptr, true);
    btOverlappingPairCache* pairs = broadphase->getOverlappingPairCache();
    std::vector<btBroadphaseProxy> standIns(kPairRoom + 1);
    for (size_t i = 0; i < standIns.size(); ++i) {
        standIns[i].m_uniqueId = static_cast<int>(i);
        standIns[i].m_collisionFilterGroup = standIns[i].m_collisionFilterMask = -1;
    }
    for (size_t i = 1; i < standIns.size(); ++i) pairs->addOverlappingPair(&standIns[0], &standIns[i]);
    for (size_t i = 1; i < standIns.size(); ++i) pairs->removeOverlappingPair(&standIns[0], &standIns[i], nullptr);
    return broadphase;
}

// A full broadphase has no handle for another object: every object moves to
// one twice the size, which pairs them again as they arrive; the pairs'
// contact points start afresh.
void WorldImpl::MakeBroadphaseRoom() {
    ++changes;
    if (world.getNumCollisionObjects() < broadphaseRoom) return;
    const int room = broadphaseRoom * 2;
    std::unique_ptr<bt32BitAxisSweep3> bigger = MakeBroadphase(room);
    bigger->getOverlappingPairCache()->setOverlapFilterCallback(filter.get());
    btCollisionObjectArray& objects = world.getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        btCollisionObject* o = objects[i];
        btBroadphaseProxy* old = o->getBroadphaseHandle();
        if (!old) continue;
        const int group = old->m_collisionFilterGroup, mask = old->m_collisionFilterMask;
        broadphase->destroyProxy(old, &dispatcher);
        btVector3 lo, hi;
        o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
        o->setBroadphaseHandle(
            bigger->createProxy(lo, hi, o->getCollisionShape()->getShapeType(), o, group, mask, &dispatcher));
    }
    world.setBroadphase(bigger.get());
    broadphase = std::move(bigger);
    broadphaseRoom = room;
    for (int i = 0; i < objects.size(); ++i) world.updateSingleAabb(objects[i]);
}

WorldImpl::WorldImpl(PhysicsWorld& o)
    : owner(o),
      dispatcher(&config),
      broadphase(MakeBroadphase(broadphaseRoom)),
      world(&dispatcher, broadphase.get(), &solver, &config) {
    filter = std::make_unique<LayerFilter>();
    config.Install(dispatcher);
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(filter.get());
    world.setGravity(Bt(gravity));
    world.setForceUpdateAllAabbs(false);
    layerRows.fill(~0u);
    g_impl = this;
    gCompoundChildShapePairCallback = &ChildPairAllowed;
    gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;
    entries.reserve(256);
    pairs.reserve(128);
    prevPairs.reserve(128);
    nextPairs.reserve(128);
    events.reserve(256);
    points.reserve(512);
    scratch.contacts.reserve(16);
    pendingColliders.reserve(64);
    pendingCollidersBack.reserve(64);
    pendingBodies.reserve(32);
    pendingBodiesBack.reserve(32);
}

WorldImpl::~WorldImpl() {
    // Normally empty by now: every component left when the scenes unloaded.
    for (JointRecord& j : joints)
        if (j.inWorld) world.removeConstraint(j.constraint);
    joints.clear();
    for (Rigidbody* b : bodies) {
        BodyState& bs = StateOf(*b);
        if (bs.inBulletWorld) world.removeRigidBody(bs.body.get());
        bs.inBulletWorld = false;
        bs.id = 0;
        bs.shapes.clear();
        bs.triggers.clear();
    }
    for (Collider* c : colliders) {
        ColliderState& st = StateOf(*c);
        if (st.object) world.removeCollisionObject(st.object.get());
        st.object.reset();
        st.id = 0;
        st.body = nullptr;
    }
    if (g_impl == this) {
        g_impl = nullptr;
        gCompoundChildShapePairCallback = nullptr;
        gCompoundCompoundChildShapePairCallback = nullptr;
    }
}

}  // namespace physics_detail

// ---- PhysicsWorld ---------------------------------------------------------------------

using physics_detail::Bt;
using physics_detail::Glm;
using physics_detail::StateOf;

namespace {
PhysicsWorld* g_world = nullptr;
}

PhysicsWorld& PhysicsWorld::Ensure(Engine& engine) {
    if (!g_world) {
        auto world = std::make_shared<PhysicsWorld>();
        engine.AddFixedStepSystem(world.get());
        engine.AdoptSystem(world);
    }
    return *g_world;
}

PhysicsWorld& PhysicsWorld::Current() {
    if (!g_world) {
        // Straight to stderr: a log sink may not outlive the abort.
        std::fputs("[error] no physics world: the scene's set-up makes one with PhysicsWorld::Ensure before any "
                   "collider, rigid body or joint is enabled\n",
                   stderr);
        std::abort();
    }
    return *g_world;
}

PhysicsWorld* PhysicsWorld::Find() { return g_world; }

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<physics_detail::WorldImpl>(*this)) { g_world = this; }

PhysicsWorld::~PhysicsWorld() {
    if (Engine::Exists()) Engine::Current().RemoveFixedStepSystem(this);
    impl_.reset();
    if (g_world == this) g_world = nullptr;
}

glm::vec3 PhysicsWorld::gravity() const { return impl_->gravity; }

void PhysicsWorld::SetGravity(const glm::vec3& g) {
    impl_->gravity = g;
    impl_->world.setGravity(Bt(g));
    for (Rigidbody* b : impl_->bodies) StateOf(*b).appliedGravity = -1;
}

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
        Log::Error("layer collision " + std::to_string(a) + "/" + std::to_string(b) + ": layers run from 0 to 31");
        return;
    }
    auto& rows = impl_->layerRows;
    const uint32_t before = rows[static_cast<size_t>(a)];
    if (collide) {
        rows[static_cast<size_t>(a)] |= LayerBit(b);
        rows[static_cast<size_t>(b)] |= LayerBit(a);
    } else {
        rows[static_cast<size_t>(a)] &= ~LayerBit(b);
        rows[static_cast<size_t>(b)] &= ~LayerBit(a);
    }
    if (rows[static_cast<size_t>(a)] != before) {
        impl_->refilterAll = true;
        impl_->dirty = true;
    }
}

bool PhysicsWorld::GetLayerCollision(int a, int b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
    return (impl_->layerRows[static_cast<size_t>(a)] & LayerBit(b)) != 0;
}

uint64_t PhysicsWorld::StateHash() const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            h ^= (bits >> (8 * i)) & 0xffu;
            h *= 1099511628211ull;
        }
    };
    for (const Rigidbody* b : impl_->bodies) {
        const btRigidBody* rb = StateOf(*b).body.get();
        const btTransform& t = rb->getWorldTransform();
        const btQuaternion q = t.getRotation();
        for (int i = 0; i < 3; ++i) mix(t.getOrigin()[i]);
        mix(q.x());
        mix(q.y());
        mix(q.z());
        mix(q.w());
        for (int i = 0; i < 3; ++i) mix(rb->getLinearVelocity()[i]);
        for (int i = 0; i < 3; ++i) mix(rb->getAngularVelocity()[i]);
    }
    return h;
}

void PhysicsWorld::SyncTransforms() { impl_->PrepareQuery(); }

int PhysicsWorld::bodyCount() const { return static_cast<int>(impl_->bodies.size()); }
int PhysicsWorld::colliderCount() const { return static_cast<int>(impl_->colliders.size()); }

void PhysicsWorld::FixedStep(float dt) { impl_->Step(dt); }

PhysicsWorld::StepTiming& PhysicsWorld::Timing() {
    static StepTiming timing;
    return timing;
}

}  // namespace rf
