// Inside the physics layer: Bullet types, conversions, the state each
// component keeps in the world, and the world's own machinery (WorldImpl),
// whose members are defined in the physics_*.cpp file named at each group.
// Only platform/physics and platform/puppet include this header.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision_config.h"
#include "platform/physics/fixed_joint.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace rf::physics_detail {

inline btVector3 Bt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }
inline glm::vec3 Glm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
inline btQuaternion Bt(const glm::quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline glm::quat Glm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

// A world pose as the physics layer tracks it (scale is the lossy scale).
struct Pose {
    glm::vec3 position{0};
    glm::quat rotation{1, 0, 0, 0};
    glm::vec3 scale{1};
    bool SamePlace(const Pose& o) const { return position == o.position && rotation == o.rotation; }
};

inline Pose LocalPose(const Transform& t) { return {t.localPosition(), t.localRotation(), t.localScale()}; }
inline Pose Compose(const Pose& parent, const Transform& t) {
    Pose p;
    p.position = parent.position + parent.rotation * (parent.scale * t.localPosition());
    p.rotation = glm::normalize(parent.rotation * t.localRotation());
    p.scale = parent.scale * t.localScale();
    return p;
}
inline btTransform ToBt(const glm::vec3& p, const glm::quat& q) { return btTransform(Bt(q), Bt(p)); }

// World poses of transforms during one pass over the bodies: every parent is
// composed once per pass. A pass must not move a transform that another
// lookup of the same pass goes through (Reset in between).
class PoseCache {
public:
    void Reset() { ++stamp_; }
    Pose WorldPose(const Transform& t) {
        const Transform* parent = t.parent();
        return parent ? Compose(ParentPose(*parent), t) : LocalPose(t);
    }
    Pose ParentPose(const Transform& p) {
        Entry& e = entries_[(reinterpret_cast<uintptr_t>(&p) >> 4) % kSize];
        if (e.transform == &p && e.stamp == stamp_) return e.pose;
        const Pose pose = WorldPose(p);
        Entry& slot = entries_[(reinterpret_cast<uintptr_t>(&p) >> 4) % kSize];
        slot.transform = &p;
        slot.stamp = stamp_;
        slot.pose = pose;
        return pose;
    }

private:
    static constexpr size_t kSize = 64;
    struct Entry {
        const Transform* transform = nullptr;
        uint32_t stamp = 0;
        Pose pose;
    };
    std::array<Entry, kSize> entries_{};
    uint32_t stamp_ = 1;
};

enum class ObjectKind : uint8_t { Static, Kinematic, Dynamic };

// What a query last refreshed an object's broadphase box from, and the box
// it got. A box is worked out from the object's shape and its two poses
// alone: while the poses, the shape and the box still hold, bit for bit,
// and nothing in the world was rebuilt since, working it out again would set
// the very same box.
struct BoxRecord {
    bool valid = false;
    uint64_t changes = 0;  // WorldImpl::changes when it was taken
    const btBroadphaseProxy* proxy = nullptr;
    const btCollisionShape* shape = nullptr;
    btTransform world, interpolation;
    btVector3 lo, hi;
};

// The broadphase: sweep and prune. Each step the rider's dozen bodies move a
// little among a few dozen still pieces; sorted box edges follow that with a
// few swaps a body, where a tree had each moved box re-inserted and collided
// again. Boxes outside the bounds still pair, clamped to the edge.
inline constexpr float kBroadphaseHalfExtent = 4000;  // metres, each way from the origin
inline constexpr int kBroadphaseFirstRoom = 1024;      // objects; doubled when a level holds more
// The room a world's Bullet lists are made with, so that no step of a flight
// grows one (the most a level's flight was seen to need is under half of each):
inline constexpr int kPairRoom = 128;  // overlapping pairs; a power of two, as the pairs' hash masks by it
inline constexpr int kManifoldRoom = 128;  // contact manifolds listed by the dispatcher, as many as its pool holds
inline constexpr int kSolverBodyRoom = 64;        // bodies in the solver
inline constexpr int kContactRowRoom = 512;       // contact rows (a manifold holds up to four points)
inline constexpr int kFrictionRowRoom = 1024;     // friction rows, two a contact
inline constexpr int kJointRowRoom = 256;         // rows of the joints (up to six a joint)
inline constexpr int kJointRoom = 64;             // joints
std::unique_ptr<bt32BitAxisSweep3> MakeBroadphase(int room);

// What the broadphase filter and the contact gathering know about one
// Bullet collision object (its user pointer).
struct ObjectTag {
    uint32_t layerBits = 0;    // layers of the colliders it holds
    uint32_t collideMask = 0;  // layers those collide with
    uint32_t group = 0;        // non-zero: never touches objects of the same group
    ObjectKind kind = ObjectKind::Static;
    bool hasBody = false;      // a rigid body, or a trigger riding on one
    bool trigger = false;
    bool compound = false;     // a body whose shape has several children
    Collider* single = nullptr;  // the collider, when the object holds one
    Rigidbody* body = nullptr;
};

inline constexpr int kSnapshotSize = 8;

struct ColliderState {
    uint32_t id = 0;  // registration number; 0 while out of the world
    std::unique_ptr<btCollisionShape> shape;
    // Mesh data the triangle shape points into.
    std::vector<btScalar> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    bool shapeConvexHull = false;  // a mesh built as its hull
    std::array<float, kSnapshotSize> snapshot{};
    glm::vec3 builtScale{1};
    // Own Bullet object: static colliders and triggers riding on a body.
    std::unique_ptr<btCollisionObject> object;
    ObjectTag tag;
    Rigidbody* body = nullptr;  // the body it belongs to while in the world
    btTransform inBody = btTransform::getIdentity();  // shape pose in the body's centre-of-mass frame
    btTransform centerOffset = btTransform::getIdentity();  // shape pose in the object's own frame (center)
    bool registeredTrigger = false;
    int layer = 0;
    const Transform* parent = nullptr;  // parent when registered (re-attachment check)
    Pose lastPose;  // static: the transform pose last given to Bullet
    // Static: lastPose was read when the transform's world pose version was
    // poseVersion, so while the version is the same nothing in its chain has
    // moved. (Whether the transform holds a world matrix says nothing: the
    // renderer and the game work matrices out too.)
    bool poseRead = false;
    uint64_t poseVersion = 0;
    bool pending = false;
    bool forceShape = false;  // rebuild the shape at the next registration
    BoxRecord box;            // a trigger riding on a body: its box as a query last refreshed it
};

struct BodyState {
    uint32_t id = 0;  // registration number; 0 while out of the world
    btEmptyShape emptyShape;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    ObjectTag tag;
    std::vector<Collider*> shapes;    // colliders in the body's shape, child order
    std::vector<Collider*> triggers;  // trigger colliders riding on the body
    glm::vec3 comLocal{0};            // centre of mass in the transform's frame
    Pose lastWritten;                 // transform pose after the last write-back or teleport
    glm::vec3 preStepVelocity{0};
    uint32_t aabbQuery = 0;           // the query whose sync already refreshed its box
    BoxRecord box;
    // Kinematic: the transform pose last pushed into Bullet and the Bullet
    // pose made from it. While both still hold, bit for bit, pushing it again
    // would change nothing.
    bool kinematicPushed = false;
    Pose pushedPose;
    btTransform pushedTransform = btTransform::getIdentity();
    bool inBulletWorld = false;
    bool pending = false;
    float appliedDrag = -1, appliedAngularDrag = -1;
    int appliedGravity = -1;
};

struct JointState {
    Weak<Rigidbody> connected;
    bool toWorld = true;
    std::unique_ptr<btFixedConstraint> constraint;
    uint32_t jointId = 0;  // registration in the world's joint list
    bool waiting = false;  // to be built at the next flush
};

// A constraint between two bodies (or a body and the world), owned by its
// maker; in the Bullet world while both bodies are. Frames are given in the
// bodies' transform frames (frameB in world space when toWorld).
struct JointDef {
    btTypedConstraint* constraint = nullptr;
    Rigidbody* a = nullptr;
    Rigidbody* b = nullptr;
    bool toWorld = false;
    btTransform frameA = btTransform::getIdentity();
    btTransform frameB = btTransform::getIdentity();
    bool disableCollisions = true;
};

class LayerFilter;

struct WorldImpl {
    explicit WorldImpl(PhysicsWorld& owner);
    ~WorldImpl();

    // ---- registration (used by the components) ----
    void MarkCollider(Collider* c);
    void MarkBody(Rigidbody* b);
    void MarkJoint(FixedJoint* j);
    void ColliderLeaving(Collider* c);  // disabled or destroyed: out at once
    void BodyLeaving(Rigidbody* b);
    void BodyDestroyed(Rigidbody* b);
    void JointLeaving(FixedJoint* j);
    void KinematicChanged(Rigidbody* b);
    void ConstraintsChanged(Rigidbody* b);
    void GroupChanged(Rigidbody* b);
    void Flush();

    // ---- joints (FixedJoint and the ragdoll puppet) ----
    uint32_t AddJoint(const JointDef& def);
    void RemoveJoint(uint32_t id);
    bool JointInWorld(uint32_t id) const;
    void SetJointFrames(uint32_t id, const btTransform& frameA, const btTransform& frameB);

    // ---- stepping (physics_step.cpp) ----
    void Step(float dt);
    void PrepareQuery();
    void CheckChanges();
    void SyncIn(bool forStep);
    void SyncBodyIn(Rigidbody* b, bool forStep);
    void SyncStaticIn(Collider* c);
    void WriteBack();
    // A query's refresh of one object's box, skipped when `record` shows it
    // would set the box it already has.
    void RefreshBox(btCollisionObject* object, BoxRecord& record);

    // ---- contacts (physics_contacts.cpp) ----
    struct PairNow;
    struct Event;
    enum class Phase : uint8_t { Enter, Stay, Exit };
    void GatherContacts();
    void CollectEntries();
    void AddEntry(Collider* a, Collider* b, btPersistentManifold* m, int order, int point, bool trigger);
    void SortEntries();
    void GroupEntriesIntoPairs();
    void MergeWithLastStep();
    void AddEvent(Phase phase, bool trigger, Collider* a, Collider* b, const PairNow* now);
    void AddContactPoints(const PairNow& now, Collider* a, Collider* b);
    void RememberPairs();
    void Deliver();
    bool DeliverToSide(const Event& e, int side);
    void FillCollision(const Event& e, int side, Collider* other);
    bool SideWants(const Collider& c, uint32_t hook) const;
    glm::vec3 VelocityOf(const Collider& c) const;

    // ---- queries (physics_queries.cpp) ----
    btTransform ShapeWorldTransform(const Collider& c) const;
    void ShapeAabb(const Collider& c, btVector3& lo, btVector3& hi) const;
    bool SphereTouches(const Collider& c, const btVector3& center, float radius) const;

    // ---- shapes (physics_shapes.cpp) ----
    bool ShapeStale(Collider* c, bool needConvex) const;
    void BuildShape(Collider* c, bool needConvex);

    // ---- bodies and colliders (physics_bodies.cpp) ----
    ObjectKind KindOf(const Rigidbody& b) const;
    bool WantsWorld(const Collider& c) const;
    bool WantsWorld(const Rigidbody& b) const;
    Rigidbody* BodyFor(const Collider& c) const;  // the body it would join; null for static
    void ResolveCollider(Collider* c);
    void RecomputeTag(Collider* c);
    void RecomputeTag(Rigidbody* b);
    void PlaceOwnObject(Collider* c);
    void AddOwnObjectToBullet(Collider* c);
    void RegisterOwnObject(Collider* c, Rigidbody* body);
    void RefreshOwnObject(Collider* c);
    void UnregisterCollider(Collider* c, bool markPending);
    void CollectAttached(SceneObject& o, bool root, std::vector<Collider*>& out);
    btVector3 CompoundInertia(const BodyState& bs, float mass) const;
    void ApplyMassAndFlags(Rigidbody* b);
    void SyncFields(Rigidbody* b);
    void RebuildBody(Rigidbody* b);
    void DropLeavingColliders(Rigidbody* b, const std::vector<Collider*>& found);
    void TakeBodyOut(Rigidbody* b);
    void TakeJoiningColliders(Rigidbody* b, const std::vector<Collider*>& found);
    btVector3 PlaceCollidersInBody(Rigidbody* b, const Pose& bp, const std::vector<Collider*>& found,
                                   std::vector<Collider*>& triggers);
    void MoveToCentreOfMass(Rigidbody* b, const btVector3& com, const std::vector<Collider*>& found);
    void ChooseBodyShape(Rigidbody* b);
    void PlaceBody(Rigidbody* b, const Pose& bp, const btVector3& com);
    void NumberBodyAndShapes(Rigidbody* b);
    void AttachTriggers(Rigidbody* b, const std::vector<Collider*>& triggers);
    void AddBodyToBullet(Rigidbody* b);
    void RemoveBodyFromBullet(Rigidbody* b);
    void RefilterAll();

    // ---- joints (physics_joints.cpp) ----
    void AddReadyJoints();
    void RemoveJointsOf(Rigidbody* b, bool breakThem);
    bool TryBuildFixedJoint(FixedJoint* j);  // false: still waiting for its bodies

    // ---- construction (physics_world.cpp) ----
    void MakeBroadphaseRoom();

    // The dispatcher and the solver, made with room in their lists.
    struct Dispatcher : btCollisionDispatcher {
        explicit Dispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {
            m_manifoldsPtr.reserve(kManifoldRoom);
        }
    };
    struct Solver : btSequentialImpulseConstraintSolver {
        Solver() {
            m_tmpSolverBodyPool.reserve(kSolverBodyRoom);
            m_tmpSolverContactConstraintPool.reserve(kContactRowRoom);
            m_tmpSolverContactFrictionConstraintPool.reserve(kFrictionRowRoom);
            m_tmpSolverNonContactConstraintPool.reserve(kJointRowRoom);
            m_orderTmpConstraintPool.reserve(kContactRowRoom);
            m_orderFrictionConstraintPool.reserve(kFrictionRowRoom);
            m_orderNonContactConstraintPool.reserve(kJointRowRoom);
            m_tmpConstraintSizesPool.reserve(kJointRoom);
        }
    };

    PhysicsWorld& owner;
    CollisionConfiguration config;
    Dispatcher dispatcher;
    int broadphaseRoom = kBroadphaseFirstRoom;
    std::unique_ptr<bt32BitAxisSweep3> broadphase;
    Solver solver;
    btDiscreteDynamicsWorld world;
    std::unique_ptr<LayerFilter> filter;

    std::array<uint32_t, kLayerCount> layerRows{};
    glm::vec3 gravity = kDefaultGravity;
    uint32_t nextColliderId = 1, nextBodyId = 1, nextJointId = 1;
    uint32_t queryCount = 0;  // PrepareQuery calls so far

    std::vector<Collider*> colliders;   // in the world, by id
    std::vector<Collider*> ownObjects;  // those with their own Bullet object, by id
    std::vector<Rigidbody*> bodies;     // in the world, by id
    std::vector<Weak<Collider>> pendingColliders, pendingCollidersBack;
    std::vector<Weak<Rigidbody>> pendingBodies, pendingBodiesBack;
    std::vector<Weak<FixedJoint>> waitingJoints;
    bool dirty = false;
    // Moves on with every flush that had work to do and every body or
    // collider taken out, put in or reshaped outside one.
    uint64_t changes = 0;
    bool refilterAll = false;
    bool inFlush = false;

    struct JointRecord {
        uint32_t id = 0;
        btTypedConstraint* constraint = nullptr;
        Rigidbody* a = nullptr;
        Rigidbody* b = nullptr;
        bool toWorld = false;
        btTransform frameA, frameB;
        bool disableCollisions = true;
        bool inWorld = false;
        bool broken = false;
    };
    std::vector<JointRecord> joints;

    PoseCache poses;

    // Contacts of the last step.
    struct Entry {
        uint64_t key;
        Collider* a;
        Collider* b;
        btPersistentManifold* manifold;
        int order;  // the manifold's index this step
        int point;  // -1: every point of the manifold
        bool aIsBody0;
        bool trigger;
    };
    struct PairNow {
        uint64_t key;
        Collider* a;
        Collider* b;
        bool trigger;
        int first, count;  // in entries
    };
    struct PairPrev {
        uint64_t key;
        Weak<Collider> a, b;
        uint32_t ida, idb;
        bool trigger;
    };
    struct Event {
        Phase phase;
        bool trigger;
        Weak<Collider> a, b;
        uint32_t ida, idb;
        int firstPoint, pointCount;  // contact points, as seen from a
        glm::vec3 velA, velB;
    };
    std::vector<Entry> entries;
    std::vector<PairNow> pairs;
    std::vector<PairPrev> prevPairs, nextPairs;
    std::vector<Event> events;
    std::vector<ContactPoint> points;
    Collision scratch;
};

// The collider behind a Bullet object (child `index` of a compound body).
Collider* ColliderOf(const btCollisionObject* object, int index);

// A shape's volume (cubic metres): shares a body's mass among its shapes and
// weighs their centre.
float ShapeVolume(const btCollisionShape* s);

inline BodyState& StateOf(const Rigidbody& body) { return body.internalState(); }
inline ColliderState& StateOf(const Collider& collider) { return collider.internalState(); }
inline JointState& StateOf(const FixedJoint& joint) { return joint.internalState(); }
inline btRigidBody* BulletBody(const Rigidbody& body) { return body.internalState().body.get(); }

}  // namespace rf::physics_detail
