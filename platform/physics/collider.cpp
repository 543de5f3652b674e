// Colliders: their boxes, fingerprints and their way in and out of the world.
#include "platform/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/physics_internal.h"

namespace rf {

using physics_detail::kSnapshotSize;

// Null when the collision carries no collider.
SceneObject* Collision::otherObject() const { return collider ? &collider->object() : nullptr; }

Collider::Collider(Kind kind) : kind_(kind), state_(std::make_unique<physics_detail::ColliderState>()) {}

// The subclass part is already destroyed here, so ColliderLeaving must not reach LocalBox,
// ShapeMatches or Snapshot, which are pure virtual at this level. state_ still exists until this
// body ends.
Collider::~Collider() {
    if (PhysicsWorld* w = PhysicsWorld::Find()) w->impl().ColliderLeaving(this);
}

void Collider::SetTrigger(bool trigger) {
    if (trigger == isTrigger_) return;
    isTrigger_ = trigger;
    // Only a collider that is in the world or waiting to enter needs marking; for others the new
    // flag is simply stored, and OnEnable marks them later.
    if (PhysicsWorld* w = PhysicsWorld::Find(); w && (state_->id != 0 || state_->pending)) w->impl().MarkCollider(this);
}

Bounds Collider::bounds() const {
    glm::vec3 lo, hi;
    LocalBox(lo, hi);
    const Transform& t = transform();
    const glm::vec3 s = t.lossyScale();
    // The centre takes the signed scale, so a mirrored object moves it to the other side, while
    // the half extents take the absolute scale and stay positive. With x scale -2, a box centred
    // at 1 with half width 0.5 gets centre -2 and half width 1.
    const glm::vec3 center = (lo + hi) * 0.5f * s;
    const glm::vec3 half = (hi - lo) * 0.5f * glm::abs(s);
    const glm::mat3 r = glm::mat3_cast(t.rotation());
    Bounds b;
    b.center = t.position() + r * center;
    // Each world extent sums the box's half sizes weighted by the absolute rotation entries; glm
    // stores columns first, so r[0][i] is row i of the local X axis. Half sizes (1, 2, 3) turned
    // 90 degrees about Z give (2, 1, 3). The result encloses the turned local box, not the shape
    // itself: a sphere of radius 1 turned 45 degrees about Z gets about 1.41 in x and y.
    for (int i = 0; i < 3; ++i)
        b.extents[i] = std::abs(r[0][i]) * half.x + std::abs(r[1][i]) * half.y + std::abs(r[2][i]) * half.z;
    return b;
}

Rigidbody* Collider::attachedRigidbody() const { return object().GetComponentInParent<Rigidbody>(); }

void Collider::Refresh() {
    // The fingerprints hold neither the scale nor the positions of mesh vertices, so a change to
    // those has to be forced.
    state_->forceShape = true;
    if (PhysicsWorld* w = PhysicsWorld::Find(); w && (state_->id != 0 || isActiveAndEnabled())) w->impl().MarkCollider(this);
}

// An id of 0 marks a collider that is not in the world.
bool Collider::inWorld() const { return state_->id != 0; }

ShapeOutline Collider::Outline() const {
    ShapeOutline s;
    switch (kind_) {
        case Kind::Box: {
            // The cast relies on kind_ matching the real class, which each subclass's constructor
            // sets; a new shape needs its own Kind and a case here.
            const auto* b = static_cast<const BoxCollider*>(this);
            s.kind = ShapeOutline::Kind::Box;
            s.center = b->center;
            s.size = b->size;
            break;
        }
        case Kind::Sphere: {
            const auto* sp = static_cast<const SphereCollider*>(this);
            s.kind = ShapeOutline::Kind::Sphere;
            s.center = sp->center;
            s.radius = sp->radius;
            break;
        }
        case Kind::Capsule: {
            const auto* c = static_cast<const CapsuleCollider*>(this);
            s.kind = ShapeOutline::Kind::Capsule;
            s.center = c->center;
            s.radius = c->radius;
            s.height = c->height;
            s.direction = c->direction;
            break;
        }
        case Kind::Mesh: {
            const auto* m = static_cast<const MeshCollider*>(this);
            s.kind = ShapeOutline::Kind::Mesh;
            // The outline points at the collider's own lists rather than copying them, so it must
            // not outlive the collider.
            s.vertices = &m->vertices;
            s.triangles = &m->triangles;
            break;
        }
    }
    return s;
}

void Collider::OnEnable() { PhysicsWorld::Current().impl().MarkCollider(this); }

void Collider::OnDisable() {
    // Find() may give null, and then there is no world to leave; OnEnable uses Current() because
    // it needs one.
    if (PhysicsWorld* w = PhysicsWorld::Find()) w->impl().ColliderLeaving(this);
}

void Collider::CopyFrom(const SceneComponent& original) {
    // CopyBase takes only the trigger flag. state_ stays with its owner, so a copy never shares
    // the original's registration.
    if (const auto* o = dynamic_cast<const Collider*>(&original)) CopyBase(*o);
}

// ---- box ------------------------------------------------------------------------------

void BoxCollider::CopyFrom(const SceneComponent& original) {
    // An original of another class changes nothing, not even the trigger flag.
    if (const auto* o = dynamic_cast<const BoxCollider*>(&original)) {
        CopyBase(*o);
        center = o->center;
        size = o->size;
    }
}
void BoxCollider::LocalBox(glm::vec3& lo, glm::vec3& hi) const {
    // The absolute size keeps lo at or below hi: a width of -2 around 0 still gives -1 to 1.
    lo = center - glm::abs(size) * 0.5f;
    hi = center + glm::abs(size) * 0.5f;
}
// The slots must be read in the order Snapshot writes them. The comparison is exact, so even a
// tiny edit counts as a change.
bool BoxCollider::ShapeMatches(const float* s) const {
    return s[0] == center.x && s[1] == center.y && s[2] == center.z && s[3] == size.x && s[4] == size.y &&
           s[5] == size.z;
}
void BoxCollider::Snapshot(float* s) const {
    // Clearing the whole buffer first leaves the slots this shape does not use at zero rather than
    // undefined.
    std::fill(s, s + kSnapshotSize, 0.0f);
    s[0] = center.x, s[1] = center.y, s[2] = center.z, s[3] = size.x, s[4] = size.y, s[5] = size.z;
}

// ---- sphere ---------------------------------------------------------------------------

void SphereCollider::CopyFrom(const SceneComponent& original) {
    if (const auto* o = dynamic_cast<const SphereCollider*>(&original)) {
        CopyBase(*o);
        center = o->center;
        radius = o->radius;
    }
}
void SphereCollider::LocalBox(glm::vec3& lo, glm::vec3& hi) const {
    lo = center - glm::vec3(std::abs(radius));
    hi = center + glm::vec3(std::abs(radius));
}
bool SphereCollider::ShapeMatches(const float* s) const {
    return s[0] == center.x && s[1] == center.y && s[2] == center.z && s[3] == radius;
}
void SphereCollider::Snapshot(float* s) const {
    std::fill(s, s + kSnapshotSize, 0.0f);
    s[0] = center.x, s[1] = center.y, s[2] = center.z, s[3] = radius;
}

// ---- capsule --------------------------------------------------------------------------

void CapsuleCollider::CopyFrom(const SceneComponent& original) {
    if (const auto* o = dynamic_cast<const CapsuleCollider*>(&original)) {
        CopyBase(*o);
        center = o->center;
        radius = o->radius;
        height = o->height;
        direction = o->direction;
    }
}
void CapsuleCollider::LocalBox(glm::vec3& lo, glm::vec3& hi) const {
    // An out-of-range direction is pulled to the nearest axis, so 5 becomes Z, which keeps the
    // index into `half` valid.
    const int axis = std::clamp(direction, 0, 2);
    const float r = std::abs(radius);
    glm::vec3 half(r);
    // The height includes both caps, so it can never give less than the radius. Radius 0.5 with
    // height 2 gives 1 along the axis; with height 0.6 it gives 0.5, a sphere's box.
    half[axis] = std::max(std::abs(height) * 0.5f, r);
    lo = center - half;
    hi = center + half;
}
bool CapsuleCollider::ShapeMatches(const float* s) const {
    return s[0] == center.x && s[1] == center.y && s[2] == center.z && s[3] == radius && s[4] == height &&
           s[5] == static_cast<float>(direction);
}
void CapsuleCollider::Snapshot(float* s) const {
    std::fill(s, s + kSnapshotSize, 0.0f);
    s[0] = center.x, s[1] = center.y, s[2] = center.z, s[3] = radius, s[4] = height;
    s[5] = static_cast<float>(direction);
}

// ---- mesh -----------------------------------------------------------------------------

void MeshCollider::SetMesh(std::vector<glm::vec3> v, std::vector<uint32_t> t) {
    vertices = std::move(v);
    triangles = std::move(t);
    // Needed because a new mesh with the same counts and convex flag has the same fingerprint as
    // the old one.
    Refresh();
}
void MeshCollider::CopyFrom(const SceneComponent& original) {
    if (const auto* o = dynamic_cast<const MeshCollider*>(&original)) {
        CopyBase(*o);
        vertices = o->vertices;
        triangles = o->triangles;
        convex = o->convex;
    }
}
void MeshCollider::LocalBox(glm::vec3& lo, glm::vec3& hi) const {
    if (vertices.empty()) {
        // An empty mesh becomes a point at the local origin; front() below needs at least one
        // vertex.
        lo = hi = glm::vec3(0);
        return;
    }
    // Starting from a real vertex rather than zero keeps the origin out of the box: x values from
    // 5 to 7 give 5 to 7, not 0 to 7.
    lo = hi = vertices.front();
    for (const glm::vec3& v : vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
}
bool MeshCollider::ShapeMatches(const float* s) const {
    // Only the flag and the list sizes are compared, which stays cheap for large meshes. Moving a
    // vertex in place goes unnoticed until Refresh() is called.
    return s[0] == (convex ? 1.0f : 0.0f) && s[1] == static_cast<float>(vertices.size()) &&
           s[2] == static_cast<float>(triangles.size());
}
void MeshCollider::Snapshot(float* s) const {
    std::fill(s, s + kSnapshotSize, 0.0f);
    s[0] = convex ? 1.0f : 0.0f;
    s[1] = static_cast<float>(vertices.size());
    s[2] = static_cast<float>(triangles.size());
}

}  // namespace rf
