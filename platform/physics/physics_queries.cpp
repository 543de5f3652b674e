// Queries of the physics world: sphere overlaps (exact per shape, checked in
// registration order), line casts and ray casts (Bullet's ray test, nearest
// hit). Every query first brings the world up to date with the transforms.
// None allocates once its buffers have grown.
#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "platform/physics/physics_internal.h"

namespace rf {
namespace physics_detail {
namespace {

// Projects p onto the line and clamps to the ends. For a = (0,-1,0), b = (0,1,0) and p = (2,3,0),
// t is 8 / 4 = 2, clamped to 1, which gives b. A segment of almost no length returns a, avoiding a
// division by zero.
btVector3 ClosestOnSegment(const btVector3& p, const btVector3& a, const btVector3& b) {
    const btVector3 ab = b - a;
    const btScalar len2 = ab.length2();
    if (len2 <= SIMD_EPSILON) return a;
    const btScalar t = btClamped((p - a).dot(ab) / len2, btScalar(0), btScalar(1));
    return a + ab * t;
}

// The point of triangle abc nearest to p.
btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
    // Tests the corners and edges first, each returning as soon as p lies in its region; what is
    // left projects inside the triangle.
    const btVector3 ab = b - a, ac = c - a, ap = p - a;
    const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const btVector3 bp = p - b;
    const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const btScalar vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const btVector3 cp = p - c;
    const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // va, vb and vc are the unscaled weights of a, b and c. For a = (0,0,0), b = (4,0,0), c =
    // (0,4,0) and p = (1,1,5) they are 128, 64 and 64, so b and c weigh 0.25 each and the point is
    // (1,1,0).
    const btScalar denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// Gets triangles from Bullet's processAllTriangles. The centre must be in the mesh's local space,
// like the triangles, and radius2 is the squared radius.
struct SphereVsTriangles : btTriangleCallback {
    btVector3 center;
    btScalar radius2 = 0;
    bool hit = false;
    void processTriangle(btVector3* tri, int, int) override {
        // The callback has no way to stop the traversal, so later triangles are skipped here.
        if (hit) return;
        if ((ClosestOnTriangle(center, tri[0], tri[1], tri[2]) - center).length2() <= radius2) hit = true;
    }
};

// The nearest hit that passes the layer mask and the trigger rule.
struct NearestRay : btCollisionWorld::RayResultCallback {
    uint32_t mask = ~0u;
    bool triggers = false;
    btVector3 from, to;
    // Stays null until a hit is accepted; Linecast takes null as a miss.
    Collider* collider = nullptr;
    btVector3 normal{0, 0, 0};

    // A coarse test per Bullet object, before its shape is tested. It replaces Bullet's own group
    // and mask filter. Since one object can carry several colliders, addSingleResult checks the
    // collider itself again.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
        if (!tag || !(tag->layerBits & mask)) return false;
        return triggers || !tag->trigger;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        // For a compound shape, Bullet passes the child's index as the triangle index; -1 stands
        // for no index.
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = ColliderOf(r.m_collisionObject, child);
        // Returning the old fraction leaves the ray at its present length, so a refused collider
        // does not hide what lies behind it.
        if (!c || !(LayerBit(StateOf(*c).layer) & mask) || (c->isTrigger() && !triggers)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        collider = c;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

}  // namespace

btTransform WorldImpl::ShapeWorldTransform(const Collider& c) const {
    const ColliderState& st = StateOf(c);
    // A collider with its own Bullet object uses that object's pose; one that is part of its
    // body's shape is placed through the body.
    if (st.object) return st.object->getWorldTransform();
    if (st.body) return BulletBody(*st.body)->getWorldTransform() * st.inBody;
    return btTransform::getIdentity();
}

void WorldImpl::ShapeAabb(const Collider& c, btVector3& lo, btVector3& hi) const {
    const ColliderState& st = StateOf(c);
    // A static collider's broadphase box is refreshed when it moves, so it can be reused. Bullet
    // pads that box slightly, which is harmless for a first rejection. Other colliders have theirs
    // worked out from the shape.
    if (st.object && !st.body && st.object->getBroadphaseHandle()) {
        lo = st.object->getBroadphaseHandle()->m_aabbMin;
        hi = st.object->getBroadphaseHandle()->m_aabbMax;
        return;
    }
    st.shape->getAabb(ShapeWorldTransform(c), lo, hi);
}

// Distances are compared squared and touching counts as a hit. Scale is already built into the
// shape, so the transform into local space keeps lengths and the radius needs no change.
bool WorldImpl::SphereTouches(const Collider& c, const btVector3& center, float radius) const {
    const ColliderState& st = StateOf(c);
    const btCollisionShape* shape = st.shape.get();
    const btTransform t = ShapeWorldTransform(c);
    const btVector3 local = t.invXform(center);
    switch (shape->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            const btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            // Clamping the centre to the box gives its nearest point. With half extents of 1, a
            // centre at x = 3 clamps to 1; the squared distance 4 just meets a radius of 2.
            const btVector3 q(btClamped(local.x(), -h.x(), h.x()), btClamped(local.y(), -h.y(), h.y()),
                              btClamped(local.z(), -h.z(), h.z()));
            return (q - local).length2() <= radius * radius;
        }
        case SPHERE_SHAPE_PROXYTYPE: {
            const btScalar r = static_cast<const btSphereShape*>(shape)->getRadius() + radius;
            return local.length2() <= r * r;
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto* cap = static_cast<const btCapsuleShape*>(shape);
            btVector3 axis(0, 0, 0);
            // The half height covers the cylinder without its caps, so the capsule is this segment
            // thickened by its radius.
            axis[cap->getUpAxis()] = cap->getHalfHeight();
            const btScalar r = cap->getRadius() + radius;
            return (ClosestOnSegment(local, -axis, axis) - local).length2() <= r * r;
        }
        case TRIANGLE_MESH_SHAPE_PROXYTYPE: {
            SphereVsTriangles cb;
            cb.center = local;
            cb.radius2 = radius * radius;
            // The box around the sphere limits which triangles Bullet hands over. The test is
            // against the surface: a sphere wholly inside a closed mesh does not touch it.
            const btVector3 r(radius, radius, radius);
            static_cast<const btConcaveShape*>(shape)->processAllTriangles(&cb, local - r, local + r);
            return cb.hit;
        }
        case EMPTY_SHAPE_PROXYTYPE:
            return false;
        default: {
            // Convex hulls come here. GJK finds the gap between the shapes and EPA the depth once
            // they overlap, so a distance of zero or less means contact.
            if (!shape->isConvex()) return false;
            btSphereShape sphere(radius);
            btVoronoiSimplexSolver simplex;
            btGjkEpaPenetrationDepthSolver epa;
            btGjkPairDetector gjk(&sphere, static_cast<const btConvexShape*>(shape), &simplex, &epa);
            btDiscreteCollisionDetectorInterface::ClosestPointInput in;
            in.m_transformA = btTransform(btQuaternion::getIdentity(), center);
            in.m_transformB = t;
            btPointCollector out;
            gjk.getClosestPoints(in, out, nullptr);
            return out.m_hasResult && out.m_distance <= 0;
        }
    }
}

}  // namespace physics_detail

using physics_detail::Bt;
using physics_detail::Glm;
using physics_detail::StateOf;

int PhysicsWorld::OverlapSphereNonAlloc(const glm::vec3& center, float radius, std::vector<Collider*>& out,
                                        uint32_t layerMask, QueryTriggers triggers) {
    out.clear();
    physics_detail::WorldImpl& w = *impl_;
    w.PrepareQuery();
    // A negative radius becomes a point test; squared in SphereTouches, -2 would otherwise act
    // like 2.
    radius = std::max(radius, 0.0f);
    const btVector3 c = Bt(center);
    const btVector3 r(radius, radius, radius);
    const btVector3 lo = c - r, hi = c + r;
    for (Collider* col : w.colliders) {
        const physics_detail::ColliderState& st = StateOf(*col);
        if (!(LayerBit(st.layer) & layerMask)) continue;
        if (col->isTrigger() && triggers == QueryTriggers::Ignore) continue;
        btVector3 alo, ahi;
        w.ShapeAabb(*col, alo, ahi);
        // Cheap rejection before the exact test. The comparisons are strict, so boxes that just
        // touch still go on to SphereTouches.
        if (alo.x() > hi.x() || ahi.x() < lo.x() || alo.y() > hi.y() || ahi.y() < lo.y() || alo.z() > hi.z() ||
            ahi.z() < lo.z())
            continue;
        if (w.SphereTouches(*col, c, radius)) out.push_back(col);
    }
    return static_cast<int>(out.size());
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const glm::vec3& center, float radius, uint32_t layerMask,
                                                   QueryTriggers triggers) {
    std::vector<Collider*> out;
    OverlapSphereNonAlloc(center, radius, out, layerMask, triggers);
    return out;
}

bool PhysicsWorld::CheckSphere(const glm::vec3& center, float radius, uint32_t layerMask, QueryTriggers triggers) {
    // Keeps its capacity between calls, one buffer per thread; each call clears it before use.
    static thread_local std::vector<Collider*> buffer;
    return OverlapSphereNonAlloc(center, radius, buffer, layerMask, triggers) > 0;
}

bool PhysicsWorld::Linecast(const glm::vec3& from, const glm::vec3& to, RaycastHit& hit, uint32_t layerMask,
                            QueryTriggers triggers) {
    // Cleared before any return, so a miss leaves no earlier hit behind.
    hit = RaycastHit{};
    physics_detail::WorldImpl& w = *impl_;
    w.PrepareQuery();
    // A line this short has no usable direction and counts as a miss.
    if (glm::length(to - from) <= 1e-6f) return false;
    physics_detail::NearestRay cb;
    cb.mask = layerMask;
    cb.triggers = triggers == QueryTriggers::Collide;
    cb.from = Bt(from);
    cb.to = Bt(to);
    w.world.rayTest(cb.from, cb.to, cb);
    if (!cb.collider) return false;
    hit.collider = cb.collider;
    hit.rigidbody = StateOf(*cb.collider).body;
    // The fraction runs from 0 at `from` to 1 at `to`: on a 10 m line, 0.25 puts the hit 2.5 m
    // along.
    hit.point = glm::mix(from, to, cb.m_closestHitFraction);
    // A zero normal stays zero, since normalising it would divide by zero.
    const btVector3 n = cb.normal.length2() > 0 ? cb.normal.normalized() : btVector3(0, 0, 0);
    hit.normal = Glm(n);
    hit.distance = glm::length(to - from) * cb.m_closestHitFraction;
    return true;
}

bool PhysicsWorld::Linecast(const glm::vec3& from, const glm::vec3& to, uint32_t layerMask, QueryTriggers triggers) {
    RaycastHit hit;
    return Linecast(from, to, hit, layerMask, triggers);
}

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                           uint32_t layerMask, QueryTriggers triggers) {
    hit = RaycastHit{};
    const float len = glm::length(direction);
    // Written as a negation so that a NaN distance is refused along with zero and negative ones.
    if (len <= 1e-9f || !(maxDistance > 0)) return false;
    // An infinite reach would give an unusable end point, as zero times infinity is NaN. Direction
    // (0,2,0) with infinity ends 100000 m above the origin; dividing by the length makes the reach
    // independent of the direction's size.
    const float reach = std::min(maxDistance, 1e5f);  // metres; "infinity" reaches this far
    return Linecast(origin, origin + direction / len * reach, hit, layerMask, triggers);
}

}  // namespace rf
