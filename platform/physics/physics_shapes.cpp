// Collider shapes: each collider's Bullet shape built from its fields at the
// transform's lossy scale (box, sphere, capsule, mesh as a triangle mesh or
// its convex hull), the check that a built shape is out of date, and the
// volume a shape gives its body's mass and centre of mass.
#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/physics/physics_internal.h"

namespace rf::physics_detail {
namespace {

void BuildBoxShape(const BoxCollider& box, const glm::vec3& scale, ColliderState& st) {
    const glm::vec3 half = glm::max(glm::abs(box.size) * scale * 0.5f, glm::vec3(1e-4f));
    auto shape = std::make_unique<btBoxShape>(Bt(half));
    shape->setMargin(std::min(0.04f, 0.25f * std::min({half.x, half.y, half.z})));
    st.shape = std::move(shape);
    st.centerOffset.setOrigin(Bt(box.center * scale));
}

// A sphere scales by the largest axis.
void BuildSphereShape(const SphereCollider& sphere, const glm::vec3& scale, ColliderState& st) {
    const float s = std::max({scale.x, scale.y, scale.z});
    st.shape = std::make_unique<btSphereShape>(std::max(std::abs(sphere.radius) * s, 1e-4f));
    st.centerOffset.setOrigin(Bt(sphere.center * scale));
}

// The radius scales by the largest axis across the capsule, the height by its
// own axis; the cylinder between the caps never goes below zero.
void BuildCapsuleShape(const CapsuleCollider& cap, const glm::vec3& scale, ColliderState& st) {
    const int axis = std::clamp(cap.direction, 0, 2);
    float across = 0;
    for (int i = 0; i < 3; ++i)
        if (i != axis) across = std::max(across, scale[i]);
    const float r = std::max(std::abs(cap.radius) * across, 1e-4f);
    const float cylinder = std::max(std::abs(cap.height) * scale[axis] - 2.0f * r, 0.0f);
    if (axis == 0)
        st.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
    else if (axis == 1)
        st.shape = std::make_unique<btCapsuleShape>(r, cylinder);
    else
        st.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
    st.centerOffset.setOrigin(Bt(cap.center * scale));
}

bool MeshIsUsable(const MeshCollider& mesh) {
    bool valid = !mesh.vertices.empty();
    for (uint32_t i : mesh.triangles)
        if (i >= mesh.vertices.size()) valid = false;
    return valid;
}

void BuildHullShape(const MeshCollider& mesh, const glm::vec3& scale, ColliderState& st) {
    auto hull = std::make_unique<btConvexHullShape>();
    for (const glm::vec3& v : mesh.vertices) hull->addPoint(Bt(v * scale), false);
    hull->recalcLocalAabb();
    hull->setMargin(0.01f);
    st.shape = std::move(hull);
    st.shapeConvexHull = true;
}

// The triangle shape points into copies of the scaled vertices and the
// indices that the collider state keeps.
void BuildTriangleMeshShape(const MeshCollider& mesh, const glm::vec3& scale, size_t triangleCount, ColliderState& st) {
    st.meshVertices.clear();
    for (const glm::vec3& v : mesh.vertices) {
        st.meshVertices.push_back(v.x * scale.x);
        st.meshVertices.push_back(v.y * scale.y);
        st.meshVertices.push_back(v.z * scale.z);
    }
    st.meshIndices.assign(mesh.triangles.begin(), mesh.triangles.begin() + static_cast<std::ptrdiff_t>(triangleCount * 3));
    st.meshArray = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(triangleCount), st.meshIndices.data(), 3 * static_cast<int>(sizeof(int)),
        static_cast<int>(mesh.vertices.size()), st.meshVertices.data(), 3 * static_cast<int>(sizeof(btScalar)));
    st.shape = std::make_unique<btBvhTriangleMeshShape>(st.meshArray.get(), true);
}

// A moving body needs a convex shape: a mesh on one is built as its hull, as
// is a mesh marked convex or one with no whole triangle.
void BuildMeshShape(const MeshCollider& mesh, const glm::vec3& scale, bool needConvex, ColliderState& st) {
    const size_t triangleCount = mesh.triangles.size() / 3;
    if (!MeshIsUsable(mesh)) {
        Log::Warning("the mesh collider on \"" + mesh.object().name() +
                     "\" has no vertices or a triangle index past its vertex list; it collides with nothing");
        st.shape = std::make_unique<btEmptyShape>();
        return;
    }
    if (mesh.convex || needConvex || triangleCount == 0)
        BuildHullShape(mesh, scale, st);
    else
        BuildTriangleMeshShape(mesh, scale, triangleCount, st);
}

}  // namespace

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

void WorldImpl::BuildShape(Collider* c, bool needConvex) {
    ColliderState& st = StateOf(*c);
    const glm::vec3 scale = glm::abs(c->transform().lossyScale());
    st.shape.reset();
    st.meshArray.reset();
    st.shapeConvexHull = false;
    st.centerOffset = btTransform::getIdentity();
    switch (c->kind()) {
        case Collider::Kind::Box: BuildBoxShape(static_cast<const BoxCollider&>(*c), scale, st); break;
        case Collider::Kind::Sphere: BuildSphereShape(static_cast<const SphereCollider&>(*c), scale, st); break;
        case Collider::Kind::Capsule: BuildCapsuleShape(static_cast<const CapsuleCollider&>(*c), scale, st); break;
        case Collider::Kind::Mesh: BuildMeshShape(static_cast<const MeshCollider&>(*c), scale, needConvex, st); break;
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

}  // namespace rf::physics_detail
