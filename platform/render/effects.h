// Visual effect components the game triggers: particle systems, line
// renderers and mesh renderers. They hold the state a renderer draws from;
// gameplay only starts, stops and reads them.
#pragma once

#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/time.h"

namespace rf {

class ParticleSystem : public SceneComponent {
public:
    void Play() { playing_ = true; ++playCount_; startTime_ = elapsed_; }
    void Stop() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    int playCount() const { return playCount_; }
    float duration = 0.6f;  // seconds of one burst
    bool loop = false;
    glm::vec4 color{1, 0.9f, 0.3f, 1};
    int burstCount = 24;  // particles per burst
    // How the renderer draws the burst (it simulates the particles from the
    // play count and the time since Play; nothing here changes gameplay).
    float startSpeed = 4.5f;      // units per second, along the object's up within a cone
    float spreadAngle = 50;       // degrees, half angle of the cone
    float startSize = 0.22f;      // units, billboard edge
    float gravityModifier = 1;    // multiples of the world's gravity
    float elapsedSincePlay() const { return elapsed_ - startTime_; }
    void OnFrame() override {
        elapsed_ += Time::deltaTime();
        if (playing_ && !loop && elapsedSincePlay() > duration) playing_ = false;
    }

private:
    bool playing_ = false;
    int playCount_ = 0;
    float elapsed_ = 0;
    float startTime_ = 0;
};

class LineRenderer : public SceneComponent {
public:
    std::vector<glm::vec3> positions;  // world points
    float width = 0.1f;                // world units
    glm::vec4 color{1, 0, 0, 1};
};

enum class MeshShape { Box, Sphere, Capsule, Cylinder, Wedge, Custom };

// A procedural mesh: a shape scaled by `size`, or custom triangles.
class MeshFilter : public SceneComponent {
public:
    MeshShape shape = MeshShape::Box;
    glm::vec3 size{1, 1, 1};  // world units (box extents, capsule: radius, height)
    glm::vec3 center{0, 0, 0};
    std::vector<glm::vec3> vertices;  // Custom only
    std::vector<int> triangles;       // Custom only
};

// A surface pattern the lit shader paints over `color`.
enum class SurfacePattern {
    Plain,
    Wood,   // planks and grain along the object's X
    Grass,  // mown bands across the world's X
};

// Draws the object's MeshFilter; without one, the shape of its first box,
// sphere, capsule or mesh collider (the ragdoll's muscles, the horse's bones).
class MeshRenderer : public SceneComponent {
public:
    glm::vec4 color{0.8f, 0.8f, 0.8f, 1};
    bool silhouette = false;  // drawn flat in `color`, no lighting
    SurfacePattern pattern = SurfacePattern::Plain;
};

// A mesh that follows a skeleton: the renderer draws its bones' shapes. On an
// object with no shape of its own it draws, in its colour, every active
// descendant that has a MeshFilter but no renderer of its own.
class SkinnedMeshRenderer : public MeshRenderer {};

}  // namespace rf
