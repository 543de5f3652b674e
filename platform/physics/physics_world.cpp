// The physics world: registration of bodies, colliders and joints into
// Bullet, the per-step sync between transforms and bodies, contact
// gathering and callback delivery, and the layer matrix. Queries live in
// physics_queries.cpp.
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include "platform/core/log.h"
#include "platform/physics/physics_internal.h"

namespace rf {

namespace physics_detail {
namespace {

WorldImpl* g_impl = nullptr;

constexpr float kSleepLinear = 0.15f;   // metres per second: below this a body may fall asleep
constexpr float kSleepAngular = 0.2f;   // radians per second
constexpr float kMinMass = 1e-4f;       // kilograms

// Compound children: each child collider keeps its own layer.
bool ChildPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
    if (!g_impl) return true;
    const auto* c0 = static_cast<const Collider*>(s0->getUserPointer());
    const auto* c1 = static_cast<const Collider*>(s1->getUserPointer());
    if (!c0 || !c1) return true;
    return (g_impl->layerRows[static_cast<size_t>(StateOf(*c0).layer)] & LayerBit(StateOf(*c1).layer)) != 0;
}

template <class T>
void InsertById(std::vector<T*>& list, T* item) {
    const uint32_t id = StateOf(*item).id;
    auto it = std::lower_bound(list.begin(), list.end(), id,
                               [](const T* x, uint32_t v) { return StateOf(*x).id < v; });
    list.insert(it, item);
}

template <class T>
void EraseItem(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

float ShapeVolume(const btCollisionShape* s) {
    switch (s->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            const btVector3 h = static_cast<const btBoxShape*>(s)->getHalfExtentsWithMargin();
            return 8.0f * h.x() * h.y() * h.z();
        }
        case SPHERE_SHAPE_PROXYTYPE: {
            const float r = static_cast<const btSphereShape*>(s)->getRadius();
            return 4.18879f * r * r * r;
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto* c = static_cast<const btCapsuleShape*>(s);
            const float r = c->getRadius();
            return 3.14159f * r * r * 2.0f * c->getHalfHeight() + 4.18879f * r * r * r;
        }
        default: {
            btVector3 lo, hi;
            s->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 d = hi - lo;
            return std::max(0.5f * d.x() * d.y() * d.z(), 1e-9f);
        }
    }
}

btVector3 LinearFactor(uint32_t c) {
    return btVector3((c & FreezePositionX) ? 0.f : 1.f, (c & FreezePositionY) ? 0.f : 1.f,
                     (c & FreezePositionZ) ? 0.f : 1.f);
}
btVector3 AngularFactor(uint32_t c) {
    return btVector3((c & FreezeRotationX) ? 0.f : 1.f, (c & FreezeRotationY) ? 0.f : 1.f,
                     (c & FreezeRotationZ) ? 0.f : 1.f);
}

// Drag as "1 / (1 + drag * dt) per step" expressed as Bullet's damping.
float DampingFor(float drag, float dt) {
    if (drag <= 0) return 0;
    return std::clamp(1.0f - std::pow(1.0f + dt * drag, -1.0f / dt), 0.0f, 1.0f);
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

Collider* ColliderOf(const btCollisionObject* object, int index) {
    const auto* tag = static_cast<const ObjectTag*>(object->getUserPointer());
    if (!tag) return nullptr;
    if (tag->compound && tag->body) {
        const std::vector<Collider*>& shapes = StateOf(*tag->body).shapes;
        if (shapes.empty()) return nullptr;
        return index >= 0 && static_cast<size_t>(index) < shapes.size() ? shapes[static_cast<size_t>(index)]
                                                                         : shapes.front();
    }
    return tag->single;
}

// ---- construction -----------------------------------------------------------------

// No ray accelerator: the few rays a frame walk the boxes directly, which is
// cheaper than keeping a second tree up to date every step.
std::unique_ptr<bt32BitAxisSweep3> MakeBroadphase(int room) {
    const btVector3 half(kBroadphaseHalfExtent, kBroadphaseHalfExtent, kBroadphaseHalfExtent);
    return std::make_unique<bt32BitAxisSweep3>(-half, half, static_cast<unsigned>(room), nullptr, true);
}

// A full broadphase has no handle for another object: every object moves to
// one twice the size, which pairs them again as they arrive; the pairs'
// contact points start afresh.
void WorldImpl::MakeBroadphaseRoom() {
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

// ---- what belongs where --------------------------------------------------------------

ObjectKind WorldImpl::KindOf(const Rigidbody& b) const {
    return b.isKinematic() ? ObjectKind::Kinematic : ObjectKind::Dynamic;
}

bool WorldImpl::WantsWorld(const Collider& c) const { return c.isActiveAndEnabled(); }

bool WorldImpl::WantsWorld(const Rigidbody& b) const { return b.isActiveAndEnabled() && b.simulated(); }

Rigidbody* WorldImpl::BodyFor(const Collider& c) const { return c.attachedRigidbody(); }

void WorldImpl::MarkCollider(Collider* c) {
    ColliderState& st = StateOf(*c);
    dirty = true;
    if (st.pending) return;
    st.pending = true;
    pendingColliders.emplace_back(c);
}

void WorldImpl::MarkBody(Rigidbody* b) {
    BodyState& bs = StateOf(*b);
    dirty = true;
    if (bs.pending) return;
    bs.pending = true;
    pendingBodies.emplace_back(b);
}

void WorldImpl::MarkJoint(FixedJoint* j) {
    JointState& js = StateOf(*j);
    dirty = true;
    if (js.waiting) return;
    js.waiting = true;
    waitingJoints.emplace_back(j);
}

void WorldImpl::Flush() {
    if (!dirty || inFlush) return;
    inFlush = true;
    for (int round = 0; dirty && round < 16; ++round) {
        dirty = false;
        pendingCollidersBack.swap(pendingColliders);
        pendingBodiesBack.swap(pendingBodies);
        for (Weak<Collider>& w : pendingCollidersBack) {
            Collider* c = w.Get();
            if (!c || !StateOf(*c).pending) continue;
            StateOf(*c).pending = false;
            ResolveCollider(c);
        }
        pendingCollidersBack.clear();
        for (Weak<Rigidbody>& w : pendingBodiesBack) {
            Rigidbody* b = w.Get();
            if (!b || !StateOf(*b).pending) continue;
            StateOf(*b).pending = false;
            RebuildBody(b);
        }
        pendingBodiesBack.clear();
    }
    if (refilterAll) {
        refilterAll = false;
        RefilterAll();
    }
    for (size_t i = 0; i < waitingJoints.size();) {
        FixedJoint* j = waitingJoints[i].Get();
        if (!j || !StateOf(*j).waiting || TryBuildFixedJoint(j)) {
            if (j) StateOf(*j).waiting = false;
            waitingJoints.erase(waitingJoints.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    AddReadyJoints();
    inFlush = false;
}

void WorldImpl::ResolveCollider(Collider* c) {
    ColliderState& st = StateOf(*c);
    enum class Target { Out, Static, Body } target = Target::Out;
    Rigidbody* rb = nullptr;
    if (WantsWorld(*c)) {
        rb = BodyFor(*c);
        if (!rb)
            target = Target::Static;
        else if (WantsWorld(*rb))
            target = Target::Body;
    }
    if (st.id != 0) {
        if (st.body) {
            if (target == Target::Body && rb == st.body) {
                MarkBody(rb);  // the body's rebuild takes the change
                return;
            }
            UnregisterCollider(c, false);
        } else {
            if (target == Target::Static && st.registeredTrigger == c->isTrigger()) {
                RefreshOwnObject(c);
                return;
            }
            UnregisterCollider(c, false);
        }
    }
    if (target == Target::Static)
        RegisterOwnObject(c, nullptr);
    else if (target == Target::Body)
        MarkBody(rb);
}

void WorldImpl::BuildShape(Collider* c, bool needConvex) {
    ColliderState& st = StateOf(*c);
    const glm::vec3 scale = glm::abs(c->transform().lossyScale());
    st.shape.reset();
    st.meshArray.reset();
    st.shapeConvexHull = false;
    st.centerOffset = btTransform::getIdentity();
    switch (c->kind()) {
        case Collider::Kind::Box: {
            const auto* box = static_cast<const BoxCollider*>(c);
            const glm::vec3 half = glm::max(glm::abs(box->size) * scale * 0.5f, glm::vec3(1e-4f));
            auto shape = std::make_unique<btBoxShape>(Bt(half));
            shape->setMargin(std::min(0.04f, 0.25f * std::min({half.x, half.y, half.z})));
            st.shape = std::move(shape);
            st.centerOffset.setOrigin(Bt(box->center * scale));
            break;
        }
        case Collider::Kind::Sphere: {
            const auto* sphere = static_cast<const SphereCollider*>(c);
            const float s = std::max({scale.x, scale.y, scale.z});
            st.shape = std::make_unique<btSphereShape>(std::max(std::abs(sphere->radius) * s, 1e-4f));
            st.centerOffset.setOrigin(Bt(sphere->center * scale));
            break;
        }
        case Collider::Kind::Capsule: {
            const auto* cap = static_cast<const CapsuleCollider*>(c);
            const int axis = std::clamp(cap->direction, 0, 2);
            float across = 0;
            for (int i = 0; i < 3; ++i)
                if (i != axis) across = std::max(across, scale[i]);
            const float r = std::max(std::abs(cap->radius) * across, 1e-4f);
            const float cylinder = std::max(std::abs(cap->height) * scale[axis] - 2.0f * r, 0.0f);
            if (axis == 0)
                st.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
            else if (axis == 1)
                st.shape = std::make_unique<btCapsuleShape>(r, cylinder);
            else
                st.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
            st.centerOffset.setOrigin(Bt(cap->center * scale));
            break;
        }
        case Collider::Kind::Mesh: {
            const auto* mesh = static_cast<const MeshCollider*>(c);
            const size_t triangleCount = mesh->triangles.size() / 3;
            bool valid = !mesh->vertices.empty();
            for (uint32_t i : mesh->triangles)
                if (i >= mesh->vertices.size()) valid = false;
            if (!valid) {
                Log::Warning("the mesh collider on \"" + c->object().name() +
                             "\" has no vertices or a triangle index past its vertex list; it collides with nothing");
                st.shape = std::make_unique<btEmptyShape>();
                break;
            }
            if (mesh->convex || needConvex || triangleCount == 0) {
                auto hull = std::make_unique<btConvexHullShape>();
                for (const glm::vec3& v : mesh->vertices) hull->addPoint(Bt(v * scale), false);
                hull->recalcLocalAabb();
                hull->setMargin(0.01f);
                st.shape = std::move(hull);
                st.shapeConvexHull = true;
                break;
            }
            st.meshVertices.clear();
            for (const glm::vec3& v : mesh->vertices) {
                st.meshVertices.push_back(v.x * scale.x);
                st.meshVertices.push_back(v.y * scale.y);
                st.meshVertices.push_back(v.z * scale.z);
            }
            st.meshIndices.assign(mesh->triangles.begin(), mesh->triangles.begin() + static_cast<std::ptrdiff_t>(triangleCount * 3));
            st.meshArray = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(triangleCount), st.meshIndices.data(), 3 * static_cast<int>(sizeof(int)),
                static_cast<int>(mesh->vertices.size()), st.meshVertices.data(), 3 * static_cast<int>(sizeof(btScalar)));
            st.shape = std::make_unique<btBvhTriangleMeshShape>(st.meshArray.get(), true);
            break;
        }
    }
    st.shape->setUserPointer(c);
    c->Snapshot(st.snapshot.data());
    st.builtScale = scale;
    st.forceShape = false;
}

bool WorldImpl::ShapeStale(Collider* c, bool needConvex) const {
    const ColliderState& st = StateOf(*c);
    if (!st.shape || st.forceShape || !c->ShapeMatches(st.snapshot.data())) return true;
    if (glm::abs(c->transform().lossyScale()) != st.builtScale) return true;
    if (c->kind() == Collider::Kind::Mesh) {
        const bool hull = static_cast<const MeshCollider*>(c)->convex || needConvex;
        if (hull != st.shapeConvexHull) return true;
    }
    return false;
}

void WorldImpl::RecomputeTag(Collider* c) {
    ColliderState& st = StateOf(*c);
    ObjectTag& t = st.tag;
    t.layerBits = LayerBit(st.layer);
    t.collideMask = layerRows[static_cast<size_t>(st.layer)];
    t.group = st.body ? st.body->collisionGroup() : 0;
    t.kind = st.body ? KindOf(*st.body) : ObjectKind::Static;
    t.hasBody = st.body != nullptr;
    t.trigger = c->isTrigger();
    t.compound = false;
    t.single = c;
    t.body = st.body;
}

void WorldImpl::RecomputeTag(Rigidbody* b) {
    BodyState& bs = StateOf(*b);
    ObjectTag& t = bs.tag;
    t.layerBits = 0;
    t.collideMask = 0;
    for (Collider* c : bs.shapes) {
        const int layer = StateOf(*c).layer;
        t.layerBits |= LayerBit(layer);
        t.collideMask |= layerRows[static_cast<size_t>(layer)];
    }
    t.group = b->collisionGroup();
    t.kind = KindOf(*b);
    t.hasBody = true;
    t.trigger = false;
    t.compound = bs.compound != nullptr && bs.body->getCollisionShape() == bs.compound.get();
    t.single = bs.shapes.size() == 1 ? bs.shapes.front() : nullptr;
    t.body = b;
}

void WorldImpl::PlaceOwnObject(Collider* c) {
    ColliderState& st = StateOf(*c);
    if (st.body) {
        st.object->setWorldTransform(BulletBody(*st.body)->getWorldTransform() * st.inBody);
    } else {
        poses.Reset();
        st.lastPose = poses.WorldPose(c->transform());
        st.poseRead = false;
        st.object->setWorldTransform(ToBt(st.lastPose.position, st.lastPose.rotation) * st.centerOffset);
    }
    st.object->setInterpolationWorldTransform(st.object->getWorldTransform());
}

void WorldImpl::AddOwnObjectToBullet(Collider* c) {
    ColliderState& st = StateOf(*c);
    btCollisionObject* o = st.object.get();
    int flags = o->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                           btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (c->isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    flags |= st.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    o->setCollisionFlags(flags);
    o->forceActivationState(st.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    MakeBroadphaseRoom();
    world.addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    // The broadphase records an object's box only from its first update;
    // queries read it from there.
    world.updateSingleAabb(o);
}

void WorldImpl::RegisterOwnObject(Collider* c, Rigidbody* body) {
    ColliderState& st = StateOf(*c);
    st.body = body;
    st.layer = c->object().layer();
    st.parent = c->transform().parent();
    st.registeredTrigger = c->isTrigger();
    if (ShapeStale(c, body != nullptr && !body->isKinematic())) BuildShape(c, body != nullptr && !body->isKinematic());
    if (!st.object) st.object = std::make_unique<btCollisionObject>();
    st.object->setCollisionShape(st.shape.get());
    st.object->setUserPointer(&st.tag);
    RecomputeTag(c);
    PlaceOwnObject(c);
    AddOwnObjectToBullet(c);
    if (st.id == 0) {
        st.id = nextColliderId++;
        colliders.push_back(c);
        ownObjects.push_back(c);
    }
}

void WorldImpl::RefreshOwnObject(Collider* c) {
    ColliderState& st = StateOf(*c);
    world.removeCollisionObject(st.object.get());
    st.layer = c->object().layer();
    st.parent = c->transform().parent();
    const bool needConvex = st.body != nullptr && !st.body->isKinematic();
    if (ShapeStale(c, needConvex)) {
        BuildShape(c, needConvex);
        st.object->setCollisionShape(st.shape.get());
    }
    RecomputeTag(c);
    PlaceOwnObject(c);
    AddOwnObjectToBullet(c);
}

void WorldImpl::UnregisterCollider(Collider* c, bool markPending) {
    ColliderState& st = StateOf(*c);
    if (st.id == 0) {
        if (markPending) MarkCollider(c);
        return;
    }
    if (st.object) {
        world.removeCollisionObject(st.object.get());
        st.object.reset();
        EraseItem(ownObjects, c);
    }
    if (Rigidbody* b = st.body) {
        BodyState& bs = StateOf(*b);
        EraseItem(bs.triggers, c);
        auto it = std::find(bs.shapes.begin(), bs.shapes.end(), c);
        if (it != bs.shapes.end()) {
            bs.shapes.erase(it);
            // The body's shape held this collider's shape: out until rebuilt.
            RemoveBodyFromBullet(b);
            bs.body->setCollisionShape(&bs.emptyShape);
            bs.compound.reset();
            RecomputeTag(b);
            MarkBody(b);
        }
        st.body = nullptr;
    }
    EraseItem(colliders, c);
    st.id = 0;
    if (markPending) MarkCollider(c);
}

void WorldImpl::CollectAttached(SceneObject& o, bool root, std::vector<Collider*>& out) {
    if (!o.activeInHierarchy()) return;
    if (!root && o.GetComponent<Rigidbody>()) return;  // a body of its own owns this branch
    for (const auto& comp : o.components())
        if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->enabled()) out.push_back(c);
    for (Transform* child : o.transform().children()) CollectAttached(child->object(), false, out);
}

void WorldImpl::ApplyMassAndFlags(Rigidbody* b) {
    BodyState& bs = StateOf(*b);
    btRigidBody* rb = bs.body.get();
    if (b->isKinematic()) {
        rb->setMassProps(0, btVector3(0, 0, 0));
        rb->setCollisionFlags((rb->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                              btCollisionObject::CF_KINEMATIC_OBJECT);
    } else {
        const float mass = std::max(b->mass(), kMinMass);
        btVector3 inertia(0, 0, 0);
        const btCollisionShape* shape = rb->getCollisionShape();
        if (bs.shapes.empty()) {
            inertia = btVector3(1, 1, 1) * (0.1f * mass);
        } else if (!bs.compound || shape != bs.compound.get()) {
            shape->calculateLocalInertia(mass, inertia);
        } else {
            // Each child's own inertia, turned into the body frame, plus its
            // offset from the centre of mass; mass shared by volume.
            float total = 0;
            for (Collider* c : bs.shapes) total += ShapeVolume(StateOf(*c).shape.get());
            for (Collider* c : bs.shapes) {
                const ColliderState& st = StateOf(*c);
                const float m = mass * ShapeVolume(st.shape.get()) / std::max(total, 1e-12f);
                btVector3 local;
                st.shape->calculateLocalInertia(m, local);
                const btMatrix3x3& r = st.inBody.getBasis();
                const btVector3 d = st.inBody.getOrigin();
                for (int i = 0; i < 3; ++i) {
                    float v = 0;
                    for (int k = 0; k < 3; ++k) v += r[i][k] * r[i][k] * local[k];
                    inertia[i] += v + m * (d.length2() - d[i] * d[i]);
                }
            }
        }
        rb->setMassProps(mass, inertia);
        rb->setCollisionFlags(rb->getCollisionFlags() &
                              ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT));
    }
    rb->updateInertiaTensor();
    rb->setLinearFactor(LinearFactor(b->constraints()));
    rb->setAngularFactor(AngularFactor(b->constraints()));
    // Turning about frozen axes must come from nothing, gyroscopic terms included.
    const bool anyRotationFrozen = (b->constraints() & FreezeRotation) != 0;
    rb->setFlags(anyRotationFrozen ? (rb->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY)
                                   : (rb->getFlags() | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY));
    bs.appliedGravity = -1;
    bs.appliedDrag = -1;
    bs.appliedAngularDrag = -1;
    SyncFields(b);
}

void WorldImpl::SyncFields(Rigidbody* b) {
    BodyState& bs = StateOf(*b);
    btRigidBody* rb = bs.body.get();
    const int wantGravity = b->useGravity ? 1 : 0;
    if (wantGravity != bs.appliedGravity) {
        bs.appliedGravity = wantGravity;
        if (wantGravity) {
            rb->setFlags(rb->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            rb->setGravity(Bt(gravity));
        } else {
            rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            rb->setGravity(btVector3(0, 0, 0));
        }
    }
    if (b->drag != bs.appliedDrag || b->angularDrag != bs.appliedAngularDrag) {
        bs.appliedDrag = b->drag;
        bs.appliedAngularDrag = b->angularDrag;
        const float dt = Time::fixedDeltaTime() > 0 ? Time::fixedDeltaTime() : 0.02f;
        rb->setDamping(DampingFor(b->drag, dt), DampingFor(b->angularDrag, dt));
    }
}

void WorldImpl::RebuildBody(Rigidbody* b) {
    BodyState& bs = StateOf(*b);
    const bool want = WantsWorld(*b);
    std::vector<Collider*> found;
    if (want) CollectAttached(b->object(), true, found);

    // Colliders that left the body (or changed between shape and trigger).
    const std::vector<Collider*> oldShapes = bs.shapes, oldTriggers = bs.triggers;
    for (Collider* c : oldShapes)
        if (std::find(found.begin(), found.end(), c) == found.end() || c->isTrigger()) UnregisterCollider(c, true);
    for (Collider* c : oldTriggers)
        if (std::find(found.begin(), found.end(), c) == found.end() || !c->isTrigger()) UnregisterCollider(c, true);
    RemoveBodyFromBullet(b);
    if (!want) {
        for (Collider* c : std::vector<Collider*>(bs.shapes)) UnregisterCollider(c, true);
        for (Collider* c : std::vector<Collider*>(bs.triggers)) UnregisterCollider(c, true);
        if (bs.id != 0) {
            EraseItem(bodies, b);
            bs.id = 0;
        }
        return;
    }
    // Colliders joining: out of wherever they were.
    for (Collider* c : found) {
        ColliderState& st = StateOf(*c);
        st.pending = false;
        if (st.id != 0 && st.body != b) UnregisterCollider(c, false);
    }

    poses.Reset();
    const Pose bp = poses.WorldPose(b->transform());
    const btTransform invBody = ToBt(bp.position, bp.rotation).inverse();
    const bool needConvex = !b->isKinematic();
    bs.shapes.clear();
    std::vector<Collider*> triggers;
    btVector3 com(0, 0, 0);
    float volume = 0;
    for (Collider* c : found) {
        ColliderState& st = StateOf(*c);
        if (ShapeStale(c, needConvex && !c->isTrigger())) BuildShape(c, needConvex && !c->isTrigger());
        const Pose cp = poses.WorldPose(c->transform());
        st.inBody = invBody * ToBt(cp.position, cp.rotation) * st.centerOffset;  // body transform frame for now
        st.layer = c->object().layer();
        st.parent = c->transform().parent();
        if (c->isTrigger()) {
            triggers.push_back(c);
        } else {
            bs.shapes.push_back(c);
            const float v = ShapeVolume(st.shape.get());
            com += st.inBody.getOrigin() * v;
            volume += v;
        }
    }
    if (volume > 0) com /= volume;
    bs.comLocal = Glm(com);
    const btTransform toCom = btTransform(btQuaternion::getIdentity(), com).inverse();
    for (Collider* c : found) StateOf(*c).inBody = toCom * StateOf(*c).inBody;

    btCollisionShape* shape = &bs.emptyShape;
    bs.compound.reset();
    if (bs.shapes.size() == 1 && std::abs(StateOf(*bs.shapes[0]).inBody.getRotation().w()) > 1.0f - 1e-6f) {
        shape = StateOf(*bs.shapes[0]).shape.get();
    } else if (!bs.shapes.empty()) {
        bs.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(bs.shapes.size()));
        for (Collider* c : bs.shapes) bs.compound->addChildShape(StateOf(*c).inBody, StateOf(*c).shape.get());
        shape = bs.compound.get();
    }
    bs.body->setCollisionShape(shape);
    ApplyMassAndFlags(b);
    const btTransform comWorld = ToBt(bp.position, bp.rotation) * btTransform(btQuaternion::getIdentity(), com);
    bs.body->setCenterOfMassTransform(comWorld);
    bs.body->setInterpolationWorldTransform(comWorld);
    bs.lastWritten = bp;

    if (bs.id == 0) {
        bs.id = nextBodyId++;
        bodies.push_back(b);
    }
    for (Collider* c : bs.shapes) {
        ColliderState& st = StateOf(*c);
        st.body = b;
        st.registeredTrigger = false;
        if (st.id == 0) {
            st.id = nextColliderId++;
            InsertById(colliders, c);
        }
    }
    RecomputeTag(b);
    AddBodyToBullet(b);

    bs.triggers.clear();
    for (Collider* c : triggers) {
        ColliderState& st = StateOf(*c);
        bs.triggers.push_back(c);
        if (st.id != 0 && st.object) {
            st.body = b;
            RefreshOwnObject(c);
        } else {
            const btTransform inBody = st.inBody;
            RegisterOwnObject(c, b);
            st.inBody = inBody;
            PlaceOwnObject(c);
        }
    }
}

void WorldImpl::AddBodyToBullet(Rigidbody* b) {
    BodyState& bs = StateOf(*b);
    if (bs.inBulletWorld) return;
    MakeBroadphaseRoom();
    world.addRigidBody(bs.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    if (b->isKinematic()) {
        bs.body->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        bs.body->forceActivationState(ACTIVE_TAG);
        bs.body->setDeactivationTime(0);
    }
    bs.inBulletWorld = true;
}

void WorldImpl::RemoveBodyFromBullet(Rigidbody* b) {
    BodyState& bs = StateOf(*b);
    if (!bs.inBulletWorld) return;
    RemoveJointsOf(b, false);
    world.removeRigidBody(bs.body.get());
    bs.inBulletWorld = false;
}

void WorldImpl::ColliderLeaving(Collider* c) { UnregisterCollider(c, false); }

void WorldImpl::BodyLeaving(Rigidbody* b) {
    BodyState& bs = StateOf(*b);
    if (bs.id == 0) return;
    RemoveBodyFromBullet(b);
    for (Collider* c : std::vector<Collider*>(bs.triggers)) UnregisterCollider(c, true);
    for (Collider* c : std::vector<Collider*>(bs.shapes)) UnregisterCollider(c, true);
    bs.shapes.clear();
    bs.triggers.clear();
    bs.body->setCollisionShape(&bs.emptyShape);
    bs.compound.reset();
    EraseItem(bodies, b);
    bs.id = 0;
}

void WorldImpl::BodyDestroyed(Rigidbody* b) {
    BodyLeaving(b);
    RemoveJointsOf(b, true);
}

void WorldImpl::KinematicChanged(Rigidbody* b) {
    BodyState& bs = StateOf(*b);
    if (bs.id == 0) return;
    for (Collider* c : bs.shapes)
        if (c->kind() == Collider::Kind::Mesh) {
            MarkBody(b);  // the mesh's shape depends on it: rebuild before the next step
            break;
        }
    RemoveBodyFromBullet(b);
    // A body that starts moving starts at rest.
    bs.body->setLinearVelocity(btVector3(0, 0, 0));
    bs.body->setAngularVelocity(btVector3(0, 0, 0));
    ApplyMassAndFlags(b);
    poses.Reset();
    const Pose tp = poses.WorldPose(b->transform());
    const btTransform comWorld = ToBt(tp.position, tp.rotation) * btTransform(btQuaternion::getIdentity(), Bt(bs.comLocal));
    bs.body->setCenterOfMassTransform(comWorld);
    bs.body->setInterpolationWorldTransform(comWorld);
    bs.lastWritten = tp;
    RecomputeTag(b);
    AddBodyToBullet(b);
    for (Collider* c : bs.triggers) RefreshOwnObject(c);
    AddReadyJoints();
}

void WorldImpl::ConstraintsChanged(Rigidbody* b) {
    btRigidBody* rb = StateOf(*b).body.get();
    const uint32_t flags = b->constraints();
    rb->setLinearFactor(LinearFactor(flags));
    rb->setAngularFactor(AngularFactor(flags));
    rb->setLinearVelocity(rb->getLinearVelocity() * LinearFactor(flags));
    rb->setAngularVelocity(rb->getAngularVelocity() * AngularFactor(flags));
    const bool anyRotationFrozen = (flags & FreezeRotation) != 0;
    rb->setFlags(anyRotationFrozen ? (rb->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY)
                                   : (rb->getFlags() | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY));
    if (StateOf(*b).inBulletWorld) rb->activate(true);
}

void WorldImpl::GroupChanged(Rigidbody* b) {
    if (StateOf(*b).id != 0) MarkBody(b);
}

void WorldImpl::RefilterAll() {
    for (JointRecord& j : joints)
        if (j.inWorld) {
            world.removeConstraint(j.constraint);
            j.inWorld = false;
        }
    for (Rigidbody* b : bodies) {
        BodyState& bs = StateOf(*b);
        if (bs.inBulletWorld) {
            world.removeRigidBody(bs.body.get());
            bs.inBulletWorld = false;
        }
    }
    for (Collider* c : ownObjects) world.removeCollisionObject(StateOf(*c).object.get());
    for (Collider* c : colliders)
        if (StateOf(*c).object) RecomputeTag(c);
    for (Rigidbody* b : bodies) {
        RecomputeTag(b);
        AddBodyToBullet(b);
    }
    for (Collider* c : ownObjects) AddOwnObjectToBullet(c);
    AddReadyJoints();
}

// ---- joints ---------------------------------------------------------------------------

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
            if (j.inWorld) {
                world.removeConstraint(j.constraint);
                j.inWorld = false;
                dirty = true;
            }
        }
}

void WorldImpl::AddReadyJoints() {
    for (JointRecord& j : joints) {
        if (j.inWorld || j.broken || !j.a || !StateOf(*j.a).inBulletWorld) continue;
        if (!j.toWorld && (!j.b || !StateOf(*j.b).inBulletWorld)) continue;
        auto* c = static_cast<btGeneric6DofSpring2Constraint*>(j.constraint);
        const btTransform comA(btQuaternion::getIdentity(), Bt(StateOf(*j.a).comLocal));
        btTransform fb = j.frameB;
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
        if (breakThem) j.broken = true;
    }
}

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
        frameB = ToBt(pb.position, pb.rotation).inverse() * ta;
    }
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
    if (js.jointId) RemoveJoint(js.jointId);
    js.jointId = 0;
    js.constraint.reset();
    js.waiting = false;
}

// ---- the step -------------------------------------------------------------------------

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
        btRigidBody* rb = bs.body.get();
        SyncFields(b);
        const Pose tp = poses.WorldPose(b->transform());
        if (b->isKinematic()) {
            btTransform t = ToBt(tp.position, tp.rotation);
            t.getOrigin() += t.getBasis() * Bt(bs.comLocal);
            rb->setWorldTransform(t);
            bs.lastWritten = tp;
        } else {
            if (!tp.SamePlace(bs.lastWritten)) {
                btTransform t = ToBt(tp.position, tp.rotation);
                t.getOrigin() += t.getBasis() * Bt(bs.comLocal);
                rb->setWorldTransform(t);
                rb->setInterpolationWorldTransform(t);
                rb->activate(true);
                if (!forStep) world.updateSingleAabb(rb);
                bs.lastWritten = tp;
            }
            bs.preStepVelocity = Glm(rb->getLinearVelocity());
        }
        for (Collider* c : bs.triggers) {
            ColliderState& st = StateOf(*c);
            st.object->setWorldTransform(rb->getWorldTransform() * st.inBody);
        }
    }
    for (Collider* c : ownObjects) {
        ColliderState& st = StateOf(*c);
        if (st.body) continue;
        const Transform& t = c->transform();
        if (st.poseRead && t.worldMatrixCurrent()) continue;  // nothing in its chain has moved
        const Pose tp = poses.WorldPose(t);
        (void)t.localToWorldMatrix();
        st.poseRead = true;
        if (tp.SamePlace(st.lastPose)) continue;
        st.lastPose = tp;
        st.object->setWorldTransform(ToBt(tp.position, tp.rotation) * st.centerOffset);
        world.updateSingleAabb(st.object.get());
    }
}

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

void WorldImpl::Step(float dt) {
    CheckChanges();
    Flush();
    SyncIn(true);
    world.stepSimulation(dt, 0, dt);
    WriteBack();
    GatherContacts();
    Deliver();
}

void WorldImpl::PrepareQuery() {
    CheckChanges();
    Flush();
    SyncIn(false);
    for (Rigidbody* b : bodies)
        if (StateOf(*b).inBulletWorld) world.updateSingleAabb(BulletBody(*b));
    for (Collider* c : ownObjects)
        if (StateOf(*c).body) world.updateSingleAabb(StateOf(*c).object.get());
}

// ---- contacts -------------------------------------------------------------------------

namespace {

bool ObjectWants(const SceneObject& o, uint32_t hook) {
    for (const auto& comp : o.components())
        if (comp->WantsHook(hook) && comp->enabled()) return true;
    return false;
}

uint32_t HookFor(bool trigger, WorldImpl::Phase phase) {
    switch (phase) {
        case WorldImpl::Phase::Enter: return trigger ? kHookTriggerEnter : kHookCollisionEnter;
        case WorldImpl::Phase::Stay: return trigger ? kHookTriggerStay : kHookCollisionStay;
        case WorldImpl::Phase::Exit: return trigger ? kHookTriggerExit : kHookCollisionExit;
    }
    return 0;
}

}  // namespace

bool WorldImpl::SideWants(const Collider& c, uint32_t hook) const {
    if (ObjectWants(c.object(), hook)) return true;
    const Rigidbody* b = StateOf(c).body;
    return b && &b->object() != &c.object() && ObjectWants(b->object(), hook);
}

glm::vec3 WorldImpl::VelocityOf(const Collider& c) const {
    const Rigidbody* b = StateOf(c).body;
    if (!b) return glm::vec3(0);
    if (b->isKinematic()) return Glm(BulletBody(*b)->getLinearVelocity());
    return StateOf(*b).preStepVelocity;
}

void WorldImpl::AddEntry(Collider* a, Collider* b, btPersistentManifold* m, int order, int point, bool trigger) {
    if (!a || !b || a == b) return;
    uint32_t ida = StateOf(*a).id, idb = StateOf(*b).id;
    if (ida == 0 || idb == 0) return;
    bool aIsBody0 = true;
    if (ida > idb) {
        std::swap(a, b);
        std::swap(ida, idb);
        aIsBody0 = false;
    }
    entries.push_back({(uint64_t(ida) << 32) | idb, a, b, m, order, point, aIsBody0, trigger});
}

void WorldImpl::GatherContacts() {
    entries.clear();
    pairs.clear();
    events.clear();
    points.clear();
    const int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int n = m->getNumContacts();
        if (n == 0) continue;
        const auto* t0 = static_cast<const ObjectTag*>(m->getBody0()->getUserPointer());
        const auto* t1 = static_cast<const ObjectTag*>(m->getBody1()->getUserPointer());
        if (!t0 || !t1) continue;
        const bool trigger = t0->trigger || t1->trigger;
        if (!t0->compound && !t1->compound) {
            AddEntry(t0->single, t1->single, m, i, -1, trigger);
        } else {
            for (int j = 0; j < n; ++j) {
                const btManifoldPoint& p = m->getContactPoint(j);
                AddEntry(ColliderOf(m->getBody0(), p.m_index0), ColliderOf(m->getBody1(), p.m_index1), m, i, j,
                         trigger);
            }
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
        if (x.key != y.key) return x.key < y.key;
        if (x.order != y.order) return x.order < y.order;
        return x.point < y.point;
    });
    for (size_t i = 0; i < entries.size();) {
        size_t j = i;
        bool trigger = false;
        while (j < entries.size() && entries[j].key == entries[i].key) trigger |= entries[j++].trigger;
        pairs.push_back({entries[i].key, entries[i].a, entries[i].b, trigger, static_cast<int>(i), static_cast<int>(j - i)});
        i = j;
    }

    // Enter, stay and exit by merging with the last step's pairs.
    auto addEvent = [this](Phase phase, bool trigger, Collider* a, Collider* b, const PairNow* now) {
        const uint32_t hook = HookFor(trigger, phase);
        if (!SideWants(*a, hook) && !SideWants(*b, hook)) return;
        Event e{phase, trigger, a, b, StateOf(*a).id, StateOf(*b).id, static_cast<int>(points.size()), 0,
                glm::vec3(0), glm::vec3(0)};
        if (!trigger && now) {
            e.velA = VelocityOf(*a);
            e.velB = VelocityOf(*b);
            for (int k = now->first; k < now->first + now->count; ++k) {
                const Entry& en = entries[static_cast<size_t>(k)];
                const int n = en.manifold->getNumContacts();
                for (int p = 0; p < n; ++p) {
                    if (en.point >= 0 && p != en.point) continue;
                    const btManifoldPoint& mp = en.manifold->getContactPoint(p);
                    const btVector3 mid = (mp.getPositionWorldOnA() + mp.getPositionWorldOnB()) * 0.5f;
                    const glm::vec3 normal = Glm(mp.m_normalWorldOnB) * (en.aIsBody0 ? 1.0f : -1.0f);
                    points.push_back({Glm(mid), normal, mp.getDistance(), a, b});
                }
            }
            e.pointCount = static_cast<int>(points.size()) - e.firstPoint;
        }
        events.push_back(e);
    };
    size_t i = 0, j = 0;
    while (i < pairs.size() || j < prevPairs.size()) {
        if (j == prevPairs.size() || (i < pairs.size() && pairs[i].key < prevPairs[j].key)) {
            addEvent(Phase::Enter, pairs[i].trigger, pairs[i].a, pairs[i].b, &pairs[i]);
            ++i;
        } else if (i == pairs.size() || prevPairs[j].key < pairs[i].key) {
            const PairPrev& pp = prevPairs[j];
            Collider* a = pp.a.Get();
            Collider* b = pp.b.Get();
            if (a && b && StateOf(*a).id == pp.ida && StateOf(*b).id == pp.idb) addEvent(Phase::Exit, pp.trigger, a, b, nullptr);
            ++j;
        } else {
            addEvent(Phase::Stay, pairs[i].trigger, pairs[i].a, pairs[i].b, &pairs[i]);
            ++i;
            ++j;
        }
    }
    nextPairs.clear();
    for (const PairNow& p : pairs) nextPairs.push_back({p.key, p.a, p.b, StateOf(*p.a).id, StateOf(*p.b).id, p.trigger});
    prevPairs.swap(nextPairs);
}

void WorldImpl::Deliver() {
    auto resolve = [](const Weak<Collider>& w, uint32_t id) -> Collider* {
        Collider* c = w.Get();
        return c && StateOf(*c).id == id ? c : nullptr;
    };
    for (size_t i = 0; i < events.size(); ++i) {
        const Event e = events[i];
        for (int side = 0; side < 2; ++side) {
            Collider* a = resolve(e.a, e.ida);
            Collider* b = resolve(e.b, e.idb);
            if (!a || !b) break;
            Collider* self = side == 0 ? a : b;
            Collider* other = side == 0 ? b : a;
            const Weak<Collider>& selfW = side == 0 ? e.a : e.b;
            const Weak<Collider>& otherW = side == 0 ? e.b : e.a;
            const uint32_t selfId = side == 0 ? e.ida : e.idb, otherId = side == 0 ? e.idb : e.ida;
            const uint32_t hook = HookFor(e.trigger, e.phase);
            if (!e.trigger) {
                scratch.collider = other;
                Rigidbody* ob = StateOf(*other).body;
                scratch.rigidbody = ob;
                scratch.layer = other->object().layer();
                scratch.relativeVelocity = side == 0 ? e.velB - e.velA : e.velA - e.velB;
                scratch.contacts.assign(points.begin() + e.firstPoint, points.begin() + e.firstPoint + e.pointCount);
                if (side == 1)
                    for (ContactPoint& cp : scratch.contacts) {
                        cp.normal = -cp.normal;
                        std::swap(cp.thisCollider, cp.otherCollider);
                    }
            }
            SceneObject* objects[2] = {&self->object(), nullptr};
            if (Rigidbody* sb = StateOf(*self).body; sb && &sb->object() != &self->object()) objects[1] = &sb->object();
            bool stop = false;
            for (SceneObject* o : objects) {
                if (!o || stop) continue;
                for (size_t k = 0; k < o->components().size(); ++k) {
                    SceneComponent* comp = o->components()[k].get();
                    if (!comp->WantsHook(hook) || !comp->isActiveAndEnabled() || comp->IsDestroyRequested()) continue;
                    switch (hook) {
                        case kHookTriggerEnter: comp->OnTriggerEnter(*other); break;
                        case kHookTriggerStay: comp->OnTriggerStay(*other); break;
                        case kHookTriggerExit: comp->OnTriggerExit(*other); break;
                        case kHookCollisionEnter: comp->OnCollisionEnter(scratch); break;
                        case kHookCollisionStay: comp->OnCollisionStay(scratch); break;
                        case kHookCollisionExit: comp->OnCollisionExit(scratch); break;
                        default: break;
                    }
                    if (!resolve(selfW, selfId) || !resolve(otherW, otherId)) {
                        stop = true;
                        break;
                    }
                }
            }
            if (stop) break;
        }
    }
    scratch.collider = nullptr;
    scratch.rigidbody = nullptr;
    scratch.contacts.clear();
}

}  // namespace physics_detail

// ---- PhysicsWorld ---------------------------------------------------------------------

using physics_detail::Bt;
using physics_detail::Glm;
using physics_detail::StateOf;

namespace {
PhysicsWorld* g_world = nullptr;
}

PhysicsWorld& PhysicsWorld::Current() {
    if (!g_world) {
        auto world = std::make_shared<PhysicsWorld>();
        Engine& engine = Engine::Current();
        engine.AddFixedStepSystem(world.get());
        engine.AdoptSystem(world);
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

}  // namespace rf
