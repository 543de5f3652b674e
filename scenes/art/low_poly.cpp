/*
 * Supplies shared unit meshes, merges placed copies of them into vertex and triangle lists, and
 * makes the scene objects that draw them. Pieces go through MeshLists::Add into a list, and Emit
 * turns the finished list into one object; Solid skips the lists for a single built-in shape.
 */
#include "scenes/art/low_poly.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/scene.h"

namespace rf::low_poly {

const MeshData& UnitBox() {
    static const MeshData m = BuildBoxMesh();
    return m;
}
const MeshData& UnitCylinder() {
    static const MeshData m = BuildCylinderMesh(10);
    return m;
}
const MeshData& LowSphere() {
    static const MeshData m = BuildSphereMesh(12, 7);
    return m;
}

void MeshLists::Add(const MeshData& unit, glm::vec3 centre, glm::vec3 size, float turnY) {
    glm::mat4 m = glm::translate(glm::mat4(1), centre);
    if (turnY != 0) m = glm::rotate(m, glm::radians(turnY), glm::vec3(0, 1, 0));
    // The matrix scales first, then turns, then moves, so `size` is measured along the shape's own
    // axes: a box 5 long in z turned 90 degrees lies 5 long along x.
    AppendShape(unit, glm::scale(m, size), vertices, triangles);
}

SceneObject* Solid(Transform& parent, const std::string& name, MeshShape shape, glm::vec3 local, glm::vec3 size,
                   glm::vec4 color, SurfacePattern pattern) {
    SceneObject* o = CreateObject(name, &parent);
    o->SetLayer(parent.object().layer());
    o->transform().SetLocalPosition(local);
    auto* mf = o->AddComponent<MeshFilter>();
    mf->shape = shape;
    mf->size = size;
    auto* r = o->AddComponent<MeshRenderer>();
    r->color = color;
    r->pattern = pattern;
    return o;
}

SceneObject* Emit(Transform& parent, const std::string& name, const MeshLists& lists, glm::vec4 color,
                  SurfacePattern pattern) {
    // Callers that use the result must allow for null here.
    if (lists.triangles.empty()) return nullptr;
    SceneObject* o = CreateObject(name, &parent);
    o->SetLayer(parent.object().layer());
    auto* mf = o->AddComponent<MeshFilter>();
    mf->shape = MeshShape::Custom;
    mf->vertices = lists.vertices;
    mf->triangles = lists.triangles;
    auto* r = o->AddComponent<MeshRenderer>();
    r->color = color;
    r->pattern = pattern;
    return o;
}

}  // namespace rf::low_poly
