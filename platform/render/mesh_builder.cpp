/*
 * Turns solid shapes and index lists into triangles with one normal per face. Round shapes give
 * half an outline as radius and height, which Lathe sweeps around Y; the box and the wedge list
 * their faces by hand. Both routes, and indexed meshes too, end in AddTriangle, which takes the
 * normal from the winding, so vertex order alone decides which side is outside. AppendShape goes
 * back from a built mesh to the lists BuildCustomMesh takes.
 */
#include "platform/render/mesh_builder.h"

#include <cmath>

namespace rf {
namespace {

constexpr float kPi = 3.14159265358979f;

void Push(std::vector<float>& out, const glm::vec3& p, const glm::vec3& n) {
    out.insert(out.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
}

// A lathe around Y: `profile` holds (radius, y) from bottom to top; each band
// between two profile points becomes a ring of flat quads.
MeshData Lathe(const std::vector<glm::vec2>& profile, int segments) {
    MeshData m;
    for (size_t r = 0; r + 1 < profile.size(); ++r) {
        const glm::vec2 lo = profile[r], hi = profile[r + 1];
        for (int s = 0; s < segments; ++s) {
            const float a0 = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
            const float a1 = 2 * kPi * static_cast<float>(s + 1) / static_cast<float>(segments);
            // The minus on the sine makes rising angles turn counter-clockwise seen from above.
            // With a profile running from bottom to top this winds the quads to face outward; a
            // reversed profile would turn them inside out.
            const glm::vec3 d0{std::cos(a0), 0, -std::sin(a0)}, d1{std::cos(a1), 0, -std::sin(a1)};
            const glm::vec3 p00 = d0 * lo.x + glm::vec3(0, lo.y, 0);
            const glm::vec3 p01 = d1 * lo.x + glm::vec3(0, lo.y, 0);
            const glm::vec3 p10 = d0 * hi.x + glm::vec3(0, hi.y, 0);
            const glm::vec3 p11 = d1 * hi.x + glm::vec3(0, hi.y, 0);
            // Degenerate edges at the poles leave one triangle of the quad.
            if (lo.x > 1e-6f) m.AddTriangle(p00, p01, p11);
            if (hi.x > 1e-6f) m.AddTriangle(p00, p11, p10);
        }
    }
    return m;
}

template <class Index>
MeshData Custom(const std::vector<glm::vec3>& vertices, const std::vector<Index>& triangles) {
    MeshData m;
    const auto n = static_cast<long long>(vertices.size());
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        // Widening to 64 bits keeps a negative int negative and a large uint32_t positive, so one
        // range test serves both index types.
        const long long a = static_cast<long long>(triangles[i]), b = static_cast<long long>(triangles[i + 1]),
                        c = static_cast<long long>(triangles[i + 2]);
        if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
        m.AddTriangle(vertices[static_cast<size_t>(a)], vertices[static_cast<size_t>(b)],
                      vertices[static_cast<size_t>(c)]);
    }
    return m;
}

}  // namespace

void MeshData::AddTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    const glm::vec3 cr = glm::cross(b - a, c - a);
    const float len = glm::length(cr);
    // The length is twice the triangle's area: perpendicular legs of 1e-7 give 1e-14 and are
    // dropped before the division. The negated test also catches NaN.
    if (!(len > 1e-12f)) return;
    const glm::vec3 n = cr / len;
    Push(vertices, a, n);
    Push(vertices, b, n);
    Push(vertices, c, n);
}

void MeshData::AddQuad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d) {
    AddTriangle(a, b, c);
    AddTriangle(a, c, d);
}

MeshData BuildBoxMesh() {
    MeshData m;
    const float h = 0.5f;
    const glm::vec3 p[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                            {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
    m.AddQuad(p[4], p[5], p[6], p[7]);  // +Z
    m.AddQuad(p[1], p[0], p[3], p[2]);  // -Z
    m.AddQuad(p[5], p[1], p[2], p[6]);  // +X
    m.AddQuad(p[0], p[4], p[7], p[3]);  // -X
    m.AddQuad(p[7], p[6], p[2], p[3]);  // +Y
    m.AddQuad(p[0], p[1], p[5], p[4]);  // -Y
    return m;
}

MeshData BuildSphereMesh(int segments, int rings) {
    std::vector<glm::vec2> profile;
    for (int r = 0; r <= rings; ++r) {
        const float t = kPi * static_cast<float>(r) / static_cast<float>(rings) - kPi / 2;
        profile.push_back({0.5f * std::cos(t), 0.5f * std::sin(t)});
    }
    profile.front().x = 0;
    profile.back().x = 0;
    return Lathe(profile, segments);
}

MeshData BuildCylinderMesh(int segments) {
    // The zero radii at both ends close the tube: the bands are the bottom disc, the wall and the
    // top disc, 16 + 32 + 16 triangles at 16 segments.
    return Lathe({{0, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {0, 0.5f}}, segments);
}

MeshData BuildWedgeMesh() {
    MeshData m;
    const float h = 0.5f;
    const glm::vec3 a0{-h, -h, h}, b0{h, -h, h}, c0{-h, h, h};     // front triangle
    const glm::vec3 a1{-h, -h, -h}, b1{h, -h, -h}, c1{-h, h, -h};  // back triangle
    m.AddTriangle(a0, b0, c0);
    m.AddTriangle(a1, c1, b1);
    m.AddQuad(a1, b1, b0, a0);  // bottom
    m.AddQuad(a0, c0, c1, a1);  // -X side
    m.AddQuad(b0, b1, c1, c0);  // slope
    return m;
}

MeshData BuildCapsuleMesh(float halfLength, int segments, int capRings) {
    std::vector<glm::vec2> profile;
    for (int r = 0; r <= capRings; ++r) {  // bottom cap, pole to equator
        const float t = -kPi / 2 + (kPi / 2) * static_cast<float>(r) / static_cast<float>(capRings);
        profile.push_back({std::cos(t), std::sin(t) - halfLength});
    }
    // The equator is pushed a second time, now at +halfLength, so the band between the two caps
    // becomes the straight wall. With a halfLength of 0 that band has no area and AddTriangle
    // drops it.
    for (int r = 0; r <= capRings; ++r) {  // top cap, equator to pole
        const float t = (kPi / 2) * static_cast<float>(r) / static_cast<float>(capRings);
        profile.push_back({std::cos(t), std::sin(t) + halfLength});
    }
    profile.front().x = 0;
    profile.back().x = 0;
    return Lathe(profile, segments);
}

MeshData BuildCustomMesh(const std::vector<glm::vec3>& vertices, const std::vector<int>& triangles) {
    return Custom(vertices, triangles);
}

MeshData BuildCustomMesh(const std::vector<glm::vec3>& vertices, const std::vector<uint32_t>& triangles) {
    return Custom(vertices, triangles);
}

// Only positions are carried over. BuildCustomMesh derives normals afresh from the winding, so a
// mirroring transform would turn the faces inward.
void AppendShape(const MeshData& shape, const glm::mat4& transform, std::vector<glm::vec3>& vertices,
                 std::vector<int>& triangles) {
    for (size_t i = 0; i + 5 < shape.vertices.size(); i += 6) {
        const glm::vec4 p = transform * glm::vec4(shape.vertices[i], shape.vertices[i + 1], shape.vertices[i + 2], 1);
        // Taken before the vertex is added, so the index names the vertex about to be appended.
        triangles.push_back(static_cast<int>(vertices.size()));
        vertices.emplace_back(p);
    }
}

}  // namespace rf
