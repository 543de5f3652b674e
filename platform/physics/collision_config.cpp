#include "platform/physics/collision_config.h"

#include <algorithm>

#include "platform/physics/physics_internal.h"

namespace rf::physics_detail {

namespace {

// Each collider's shape points back at its collider.
bool IsTriggerShape(const btCollisionShape* shape) {
    const auto* c = static_cast<const Collider*>(shape->getUserPointer());
    return c && StateOf(*c).registeredTrigger;
}

constexpr btScalar kTokenDepth = 0.01f;  // metres

enum class Quick { Overlapping, Apart, Unsure };

// Box trigger against a capsule, both in world space. `slack` is how far
// apart the shapes may be and still count as touching (the manifold's
// contact threshold), so "apart" agrees with the general test.
Quick BoxCapsuleQuick(const btBoxShape& box, const btTransform& boxPose, const btCapsuleShape& capsule,
                      const btTransform& capsulePose, btScalar slack, btVector3& middleWorld) {
    const btVector3 half = box.getHalfExtentsWithMargin();
    const int up = capsule.getUpAxis();
    btVector3 axis(0, 0, 0);
    axis[up] = capsule.getHalfHeight();
    const btVector3 a = capsulePose(axis), b = capsulePose(-axis);
    middleWorld = (a + b) * 0.5f;
    const btTransform toBox = boxPose.inverse();
    const btVector3 p[3] = {toBox(a), toBox(b), toBox(middleWorld)};
    for (const btVector3& q : p)
        if (std::abs(q.x()) <= half.x() && std::abs(q.y()) <= half.y() && std::abs(q.z()) <= half.z())
            return Quick::Overlapping;
    const btScalar reach = capsule.getRadius() + slack;
    for (int i = 0; i < 3; ++i) {
        const btScalar lo = std::min(p[0][i], p[1][i]) - reach, hi = std::max(p[0][i], p[1][i]) + reach;
        if (lo > half[i] || hi < -half[i]) return Quick::Apart;
    }
    return Quick::Unsure;
}

// A box trigger and a capsule: the quick answers above, Bullet's convex test
// (with the trigger-aware depth search) when they cannot tell.
class BoxTriggerCapsuleAlgorithm : public btActivatingCollisionAlgorithm {
public:
    BoxTriggerCapsuleAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                               const btCollisionObjectWrapper* w1, const btConvexConvexAlgorithm::CreateFunc& general,
                               bool boxFirst)
        : btActivatingCollisionAlgorithm(ci, w0, w1),
          manifold_(m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject())),
          general_(manifold_, ci, w0, w1, general.m_pdSolver, general.m_numPerturbationIterations,
                   general.m_minimumPointsPerturbationThreshold),
          boxFirst_(boxFirst) {}
    ~BoxTriggerCapsuleAlgorithm() override { m_dispatcher->releaseManifold(manifold_); }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo& info, btManifoldResult* result) override {
        const btCollisionObjectWrapper* boxWrap = boxFirst_ ? w0 : w1;
        const btCollisionObjectWrapper* capsuleWrap = boxFirst_ ? w1 : w0;
        result->setPersistentManifold(manifold_);
        btVector3 middle;
        const Quick q = BoxCapsuleQuick(*static_cast<const btBoxShape*>(boxWrap->getCollisionShape()),
                                        boxWrap->getWorldTransform(),
                                        *static_cast<const btCapsuleShape*>(capsuleWrap->getCollisionShape()),
                                        capsuleWrap->getWorldTransform(), manifold_->getContactBreakingThreshold(),
                                        middle);
        if (q == Quick::Apart) {
            manifold_->clearManifold();
            return;
        }
        if (q == Quick::Overlapping) {
            // A trigger's contact only says "touching": a point already
            // there says it, and nothing reads where it is.
            if (manifold_->getNumContacts() == 0) result->addContactPoint(btVector3(0, 1, 0), middle, -kTokenDepth);
            return;
        }
        general_.processCollision(w0, w1, info, result);
        result->refreshContactPoints();
    }
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }
    void getAllContactManifolds(btManifoldArray& out) override { out.push_back(manifold_); }

private:
    btPersistentManifold* manifold_;
    btConvexConvexAlgorithm general_;
    bool boxFirst_;
};

}  // namespace

bool TriggerAwareDepthSolver::calcPenDepth(btSimplexSolverInterface& simplexSolver, const btConvexShape* convexA,
                                           const btConvexShape* convexB, const btTransform& transA,
                                           const btTransform& transB, btVector3& v, btVector3& pa, btVector3& pb,
                                           btIDebugDraw* debugDraw) {
    if (!IsTriggerShape(convexA) && !IsTriggerShape(convexB))
        return full_.calcPenDepth(simplexSolver, convexA, convexB, transA, transB, v, pa, pb, debugDraw);
    // The shapes overlap; a short normal from A's centre toward B's stands
    // for the contact.
    const btVector3 between = transB.getOrigin() - transA.getOrigin();
    const btVector3 normal = between.length2() > SIMD_EPSILON ? between.normalized() : btVector3(0, 1, 0);
    pa = transA.getOrigin();
    pb = pa - normal * kTokenDepth;
    v = normal;
    return true;
}

btCollisionAlgorithm* BoxCapsuleCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                     const btCollisionObjectWrapper* w0,
                                                                     const btCollisionObjectWrapper* w1) {
    const btCollisionObjectWrapper* boxWrap = boxFirst_ ? w0 : w1;
    if (!IsTriggerShape(boxWrap->getCollisionShape())) return general_->CreateCollisionAlgorithm(ci, w0, w1);
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BoxTriggerCapsuleAlgorithm));
    return new (mem) BoxTriggerCapsuleAlgorithm(ci, w0, w1, *general_, boxFirst_);
}

namespace {
// A level holds a rider of eleven capsules, a horse and a few dozen pieces:
// at most 44 pairs overlap at once over every level played with and without
// holds, each with one contact manifold and one pair algorithm. A pool is
// written through when it is made (a manifold is 880 bytes), so it is sized
// for about three times that; past these sizes Bullet allocates one by one.
btDefaultCollisionConstructionInfo PoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 128;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 128;
    return info;
}
}  // namespace

CollisionConfiguration::CollisionConfiguration() : btDefaultCollisionConfiguration(PoolSizes()) {
    // Every convex pair goes through the one convex-convex algorithm (the
    // box/capsule pairs too, when no trigger is in them); it is pointed at
    // the trigger-aware search.
    General()->m_pdSolver = &depth_;
}

void CollisionConfiguration::Install(btCollisionDispatcher& dispatcher) {
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &boxCapsule_);
    dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &capsuleBox_);
}

}  // namespace rf::physics_detail
