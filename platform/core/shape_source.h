// A component with a solid shape of its own (the physics colliders) says
// what the shape is, so that an object with no mesh can be drawn as its
// shape by a renderer that knows nothing of the physics layer.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace rf {

struct ShapeOutline {
    enum class Kind : uint8_t { Box, Sphere, Capsule, Mesh };
    Kind kind = Kind::Box;
    glm::vec3 center{0};  // metres, in the object's frame (box, sphere, capsule)
    glm::vec3 size{1};    // metres, a box's full edge lengths
    float radius = 0.5f;  // metres (sphere, capsule)
    float height = 2;     // metres, a capsule end to end including both caps
    int direction = 1;    // a capsule's axis: 0 = X, 1 = Y, 2 = Z
    const std::vector<glm::vec3>* vertices = nullptr;  // a mesh's, metres, in the object's frame
    const std::vector<uint32_t>* triangles = nullptr;  // a mesh's, three vertex indices per triangle
};

class ShapeSource {
public:
    virtual ~ShapeSource() = default;
    // The shape as its fields give it now (pointers valid while the component lives).
    virtual ShapeOutline Outline() const = 0;
};

}  // namespace rf
