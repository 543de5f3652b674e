// The low-poly kit the scenery and the map are dressed with: a small seeded
// dice, the unit shapes (faceted on purpose), lists that merge pieces of one
// colour into one custom mesh, and the objects that draw a shape or a list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/object.h"
#include "platform/render/effects.h"
#include "platform/render/mesh_builder.h"

namespace rf::low_poly {

// xorshift: the same seed dresses the same way on every run.
struct Dice {
    uint32_t state;
    float Next() {  // [0, 1)
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
    float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }
};

const MeshData& UnitBox();
const MeshData& UnitCylinder();
const MeshData& LowSphere();

// Triangles of one custom mesh in its object's frame (a MeshFilter's lists).
struct MeshLists {
    std::vector<glm::vec3> vertices;
    std::vector<int> triangles;
    // Appends a unit shape placed at `centre`, turned `turnY` degrees about
    // the up axis and scaled by `size`.
    void Add(const MeshData& unit, glm::vec3 centre, glm::vec3 size, float turnY = 0);
};

// A child of `parent` drawing a built-in shape, on `parent`'s layer.
SceneObject* Solid(Transform& parent, const std::string& name, MeshShape shape, glm::vec3 local, glm::vec3 size,
                   glm::vec4 color, SurfacePattern pattern = SurfacePattern::Plain);
// A child of `parent` drawing `lists`, on `parent`'s layer; none for empty lists.
SceneObject* Emit(Transform& parent, const std::string& name, const MeshLists& lists, glm::vec4 color,
                  SurfacePattern pattern = SurfacePattern::Plain);

}  // namespace rf::low_poly
