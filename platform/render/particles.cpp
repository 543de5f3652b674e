/*
 * Computes by formula where thrown particles are at a given moment, without stepping from the
 * previous frame. SimulateParticles turns seed, play count, particle index and cycle into a key
 * and an age; Place rolls its dice from that key and appends the particle if it is still alive.
 * The key must stay the same between frames, or particles would jump.
 */
#include "platform/render/particles.h"

#include <algorithm>
#include <cmath>

#include "platform/render/effects.h"

namespace rf {
namespace {

constexpr float kGravity = 9.81f;  // units per second squared

// A small integer hash (lowbias32) turned into floats in [0, 1).
uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

struct Dice {
    uint32_t state;
    float Next() {
        state = Hash(state + 0x9e3779b9U);
        // Only the top 24 bits are used: a float holds them exactly, so the largest result is
        // 16777215/16777216, below 1.
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

// One particle `age` seconds after it was thrown.
bool Place(const ParticleSystem& ps, const glm::vec3& origin, const glm::vec3& up, uint32_t key, float age,
           std::vector<Particle>& out) {
    // The order of the draws matters: one added in the middle changes the values drawn after it.
    Dice d{Hash(key)};
    const float life = ps.duration * (0.6f + 0.4f * d.Next());
    if (age < 0 || age >= life) return false;
    // A direction in the cone: uniform in angle around `up`, tilted up to spreadAngle.
    const float tilt = glm::radians(ps.spreadAngle) * std::sqrt(d.Next());
    const float turn = 6.2831853f * d.Next();
    glm::vec3 axis = glm::normalize(up);
    // A helper nearly parallel to the axis would give a cross product near zero, with no reliable
    // direction to normalize.
    const glm::vec3 helper = std::abs(axis.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 side = glm::normalize(glm::cross(axis, helper));
    const glm::vec3 side2 = glm::cross(axis, side);
    const glm::vec3 dir = axis * std::cos(tilt) + (side * std::cos(turn) + side2 * std::sin(turn)) * std::sin(tilt);
    const float speed = ps.startSpeed * (0.55f + 0.6f * d.Next());
    const glm::vec3 g{0, -kGravity * ps.gravityModifier, 0};
    const float t = age / life;
    Particle p;
    p.position = origin + dir * speed * age + 0.5f * g * age * age;
    p.size = ps.startSize * (0.6f + 0.8f * d.Next()) * (1.0f - 0.6f * t * t);
    const float shade = 0.85f + 0.3f * d.Next();
    p.color = glm::vec4(glm::min(glm::vec3(ps.color) * shade, glm::vec3(1)), ps.color.a);
    // Full alpha until 70% of life, then a linear fade: at t = 0.85 half is left.
    p.color.a *= t < 0.7f ? 1.0f : std::max(0.0f, 1.0f - (t - 0.7f) / 0.3f);
    out.push_back(p);
    return true;
}

}  // namespace

void SimulateParticles(const ParticleSystem& ps, const glm::vec3& origin, const glm::vec3& up, uint32_t seed,
                       std::vector<Particle>& out) {
    if (!ps.isPlaying() || ps.burstCount <= 0 || !(ps.duration > 0)) return;
    const float t = ps.elapsedSincePlay();
    const uint32_t base = Hash(seed ^ Hash(static_cast<uint32_t>(ps.playCount())));
    const int count = std::min(ps.burstCount, 4096);
    for (int i = 0; i < count; ++i) {
        if (!ps.loop) {
            Place(ps, origin, up, base + static_cast<uint32_t>(i) * 7919U, t, out);
            continue;
        }
        // Looping: particle i is thrown at i/count of each cycle; the cycle
        // number varies its dice.
        const float birth = ps.duration * static_cast<float>(i) / static_cast<float>(count);
        if (t < birth) continue;
        const float since = t - birth;
        // With duration 2, count 4 and i = 1, birth is 0.5; at t = 5, since is 4.5, so cycle is 2
        // and age 0.5.
        const auto cycle = static_cast<uint32_t>(std::floor(since / ps.duration));
        const float age = since - static_cast<float>(cycle) * ps.duration;
        Place(ps, origin, up, base + static_cast<uint32_t>(i) * 7919U + cycle * 104729U, age, out);
    }
}

}  // namespace rf
