// Small value types of the physics layer: layers and masks, rigid-body
// constraint flags, force modes, bounding boxes, contacts, collisions and
// ray-cast hits. No Bullet types appear here.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace rf {

class Collider;
class Rigidbody;
class SceneObject;

inline constexpr int kLayerCount = 32;

// Every world starts with this gravity (metres per second squared). Formulas
// that need it without a world (an arc's analytic point) take it from here.
inline const glm::vec3 kDefaultGravity{0, -9.81f, 0};

// The bit of one layer (0-31) in a layer mask; 0 for a layer out of range.
constexpr uint32_t LayerBit(int layer) { return layer >= 0 && layer < kLayerCount ? (1u << layer) : 0u; }

// Axes a rigid body may not move along or turn about (world axes).
enum RigidbodyConstraints : uint32_t {
    None = 0,
    FreezePositionX = 1,
    FreezePositionY = 2,
    FreezePositionZ = 4,
    FreezeRotationX = 8,
    FreezeRotationY = 16,
    FreezeRotationZ = 32,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};

enum class ForceMode {
    Force,           // newtons, spread over the next step, scaled by 1/mass
    Impulse,         // newton-seconds, at once, scaled by 1/mass
    VelocityChange,  // metres per second, at once, mass ignored
    Acceleration,    // metres per second squared over the next step, mass ignored
};

// Whether a query (overlap, line cast, ray cast) reports trigger colliders.
enum class QueryTriggers { Ignore, Collide };

// An axis-aligned box in world space.
struct Bounds {
    glm::vec3 center{0};
    glm::vec3 extents{0};  // half the size on each axis

    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }
    glm::vec3 size() const { return extents * 2.0f; }
    bool Contains(const glm::vec3& p) const {
        const glm::vec3 lo = min(), hi = max();
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    }
    bool Intersects(const Bounds& o) const {
        const glm::vec3 d = glm::abs(center - o.center), e = extents + o.extents;
        return d.x <= e.x && d.y <= e.y && d.z <= e.z;
    }
    // The point of the box nearest to `p` (p itself when inside).
    glm::vec3 ClosestPoint(const glm::vec3& p) const { return glm::clamp(p, min(), max()); }
};

struct ContactPoint {
    glm::vec3 point{0};       // world position, halfway between the two surfaces
    glm::vec3 normal{0};      // unit, pointing from the other collider toward this one
    float separation = 0;     // metres; negative while the surfaces overlap
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// What a collision callback receives. Every pointer is valid during the
// callback only; keep a Weak handle to hold on to anything.
struct Collision {
    Collider* collider = nullptr;    // the other collider
    Rigidbody* rigidbody = nullptr;  // the other collider's rigid body, null when it is static
    int layer = 0;                   // the layer of the other collider's object
    glm::vec3 relativeVelocity{0};   // the other body's velocity minus this one's, before the step (m/s)
    std::vector<ContactPoint> contacts;  // empty on exit

    SceneObject* otherObject() const;  // the other collider's object
};

struct RaycastHit {
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the collider's rigid body, null when static
    glm::vec3 point{0};
    glm::vec3 normal{0};  // surface normal at the hit, facing the ray
    float distance = 0;   // metres from the ray's origin
};

}  // namespace rf
