// The collision set-up of a physics world: Bullet's default algorithms, with
// two changes for triggers. A trigger only asks whether it overlaps, never how
// deep or along which normal, so
//  - a box trigger against a capsule first tries two exact quick answers (a
//    point of the capsule's axis inside the box: overlapping; the capsule
//    clear of the box along one of its axes: apart) before the general test;
//  - when a trigger's convex shape overlaps another, the deep-penetration
//    search is skipped and a token contact is reported instead.
// Solid pairs keep Bullet's own tests unchanged.
#pragma once

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>

namespace rf::physics_detail {

class TriggerAwareDepthSolver : public btConvexPenetrationDepthSolver {
public:
    bool calcPenDepth(btSimplexSolverInterface& simplexSolver, const btConvexShape* convexA,
                      const btConvexShape* convexB, const btTransform& transA, const btTransform& transB,
                      btVector3& v, btVector3& pa, btVector3& pb, btIDebugDraw* debugDraw) override;

private:
    btGjkEpaPenetrationDepthSolver full_;
};

// Picks the box-trigger algorithm for a box/capsule pair with a trigger side;
// any other box/capsule pair gets what `general` (Bullet's convex-convex
// algorithm) makes.
class BoxCapsuleCreateFunc : public btCollisionAlgorithmCreateFunc {
public:
    BoxCapsuleCreateFunc(btConvexConvexAlgorithm::CreateFunc* general, bool boxFirst)
        : general_(general), boxFirst_(boxFirst) {}
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* body0Wrap,
                                                   const btCollisionObjectWrapper* body1Wrap) override;

private:
    btConvexConvexAlgorithm::CreateFunc* general_;
    bool boxFirst_;
};

class CollisionConfiguration : public btDefaultCollisionConfiguration {
public:
    CollisionConfiguration();
    // Registers the box/capsule trigger algorithm with a world's dispatcher.
    void Install(btCollisionDispatcher& dispatcher);

private:
    btConvexConvexAlgorithm::CreateFunc* General() const {
        return static_cast<btConvexConvexAlgorithm::CreateFunc*>(m_convexConvexCreateFunc);
    }
    TriggerAwareDepthSolver depth_;
    BoxCapsuleCreateFunc boxCapsule_{General(), true};
    BoxCapsuleCreateFunc capsuleBox_{General(), false};
};

}  // namespace rf::physics_detail
