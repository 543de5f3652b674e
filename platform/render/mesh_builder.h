// Procedural meshes for the renderer, built on the CPU: flat-shaded triangle
// lists (each triangle has its own three vertices carrying its face normal),
// counter-clockwise when seen from outside.
//
// Unit shapes, scaled by the renderer to a MeshFilter's `size`:
//   box       edges 1, centred
//   sphere    diameter 1, centred
//   cylinder  diameter 1, height 1, axis Y, centred
//   wedge     the box's lower-left half in X-Y: a slope rising toward -X,
//             extruded along Z (edges 1, centred)
//   capsule   radius 1, axis Y, the straight part from -halfLength to
//             +halfLength (scaled uniformly by the radius)
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace rf {

struct MeshData {
    // Per vertex: position x, y, z then normal x, y, z.
    std::vector<float> vertices;
    int vertexCount() const { return static_cast<int>(vertices.size() / 6); }
    void AddTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c);
    void AddQuad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d);  // a-b-c-d around
};

MeshData BuildBoxMesh();
MeshData BuildSphereMesh(int segments = 16, int rings = 9);
MeshData BuildCylinderMesh(int segments = 16);
MeshData BuildWedgeMesh();
MeshData BuildCapsuleMesh(float halfLength, int segments = 14, int capRings = 4);
// Triangles given as vertex indices, three per triangle; triangles with an
// index out of range or no area are skipped.
MeshData BuildCustomMesh(const std::vector<glm::vec3>& vertices, const std::vector<int>& triangles);
MeshData BuildCustomMesh(const std::vector<glm::vec3>& vertices, const std::vector<uint32_t>& triangles);

// Appends `shape` placed by `transform` to a vertex and triangle list (the
// form of a custom MeshFilter), so that many pieces draw as one mesh.
void AppendShape(const MeshData& shape, const glm::mat4& transform, std::vector<glm::vec3>& vertices,
                 std::vector<int>& triangles);

}  // namespace rf
