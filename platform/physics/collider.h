// Colliders: the shapes of the physics world. A collider belongs to the
// rigid body on its own object or on the nearest ancestor that has one;
// without one it is static, and moving its transform moves it. A trigger
// reports what enters, stays in and leaves it but never pushes anything.
//
// Shape fields (center, size, radius, ...) may be set at any time; the world
// notices the change before its next step. The object's scale is read when
// the collider enters the world or its shape changes (call Refresh() after
// rescaling). Moving a collider's object relative to its rigid body's object
// needs Refresh() too.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/object.h"
#include "platform/core/shape_source.h"
#include "platform/physics/physics_types.h"

namespace rf {

class PhysicsWorld;
class Rigidbody;
namespace physics_detail {
struct ColliderState;
struct WorldImpl;
}

class Collider : public SceneComponent, public ShapeSource {
public:
    enum class Kind { Box, Sphere, Capsule, Mesh };

    explicit Collider(Kind kind);
    ~Collider() override;

    Kind kind() const { return kind_; }
    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool trigger);

    // The box around the collider in world space, at its transform's pose.
    Bounds bounds() const;
    // The point of bounds() nearest to `point`.
    glm::vec3 ClosestPointOnBounds(const glm::vec3& point) const { return bounds().ClosestPoint(point); }

    // The rigid body on this object or the nearest ancestor; null when static.
    Rigidbody* attachedRigidbody() const;

    // Re-reads every setting (scale, mesh, pose relative to its rigid body).
    void Refresh();

    // True while the collider takes part in the physics world.
    bool inWorld() const;

    // Its shape fields, for drawing an object that has no mesh.
    ShapeOutline Outline() const override;

    void OnEnable() override;
    void OnDisable() override;
    void CopyFrom(const SceneComponent& original) override;

    // The physics layer's own bookkeeping.
    physics_detail::ColliderState& internalState() const { return *state_; }

protected:
    friend struct physics_detail::WorldImpl;
    // The shape's box in the collider's own frame, unscaled.
    virtual void LocalBox(glm::vec3& lo, glm::vec3& hi) const = 0;
    // A cheap fingerprint of the shape fields; a change rebuilds the shape.
    virtual bool ShapeMatches(const float* snapshot) const = 0;
    virtual void Snapshot(float* snapshot) const = 0;
    void CopyBase(const Collider& o) { isTrigger_ = o.isTrigger_; }

private:
    Kind kind_;
    bool isTrigger_ = false;
    std::unique_ptr<physics_detail::ColliderState> state_;
};

class BoxCollider : public Collider {
public:
    BoxCollider() : Collider(Kind::Box) {}
    glm::vec3 center{0};  // metres, in the object's frame
    glm::vec3 size{1};    // metres, full edge lengths

    void CopyFrom(const SceneComponent& original) override;

protected:
    void LocalBox(glm::vec3& lo, glm::vec3& hi) const override;
    bool ShapeMatches(const float* s) const override;
    void Snapshot(float* s) const override;
};

class SphereCollider : public Collider {
public:
    SphereCollider() : Collider(Kind::Sphere) {}
    glm::vec3 center{0};  // metres, in the object's frame
    float radius = 0.5f;  // metres

    void CopyFrom(const SceneComponent& original) override;

protected:
    void LocalBox(glm::vec3& lo, glm::vec3& hi) const override;
    bool ShapeMatches(const float* s) const override;
    void Snapshot(float* s) const override;
};

class CapsuleCollider : public Collider {
public:
    CapsuleCollider() : Collider(Kind::Capsule) {}
    glm::vec3 center{0};  // metres, in the object's frame
    float radius = 0.5f;  // metres
    float height = 2;     // metres, end to end including both caps
    int direction = 1;    // the capsule's axis: 0 = X, 1 = Y, 2 = Z

    void CopyFrom(const SceneComponent& original) override;

protected:
    void LocalBox(glm::vec3& lo, glm::vec3& hi) const override;
    bool ShapeMatches(const float* s) const override;
    void Snapshot(float* s) const override;
};

// A triangle mesh. A static (or kinematic) one collides as the exact
// triangles; `convex`, or one on a moving rigid body, collides as the convex
// hull of its vertices. Call SetMesh (or Refresh after editing the lists).
class MeshCollider : public Collider {
public:
    MeshCollider() : Collider(Kind::Mesh) {}
    std::vector<glm::vec3> vertices;  // metres, in the object's frame
    std::vector<uint32_t> triangles;  // three vertex indices per triangle
    bool convex = false;

    void SetMesh(std::vector<glm::vec3> vertices, std::vector<uint32_t> triangles);
    void CopyFrom(const SceneComponent& original) override;

protected:
    void LocalBox(glm::vec3& lo, glm::vec3& hi) const override;
    bool ShapeMatches(const float* s) const override;
    void Snapshot(float* s) const override;
};

}  // namespace rf
