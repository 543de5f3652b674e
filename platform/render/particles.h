// The particles a ParticleSystem shows, worked out from its state alone: the
// number of plays, the time since the last Play and its tuning. A burst
// throws `burstCount` particles up a cone around the object's up axis; a
// looping system keeps throwing them, spread evenly over each `duration`.
// The same state always gives the same particles, so frames and screenshots
// are reproducible and the renderer keeps no particle state of its own.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace rf {

class ParticleSystem;

struct Particle {
    glm::vec3 position;  // world units
    float size;          // world units, billboard edge
    glm::vec4 color;     // straight alpha
};

// Appends the live particles of `system` (placed at `origin`, its cone around
// `up`) to `out`. `seed` tells apart systems that play in step.
void SimulateParticles(const ParticleSystem& system, const glm::vec3& origin, const glm::vec3& up, uint32_t seed,
                       std::vector<Particle>& out);

}  // namespace rf
