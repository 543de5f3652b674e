// Small helpers the level tools share: angles in degrees, a vector turned,
// the catapult arm's upper face, a number written with a fixed number of
// digits.
#pragma once

#include <cmath>
#include <sstream>
#include <string>

#include <glm/glm.hpp>

namespace rf::level_geometry {

inline constexpr float kDegrees = 3.14159265358979f / 180.0f;

inline std::string Fixed(float v, int digits = 3) {
    std::ostringstream s;
    s.precision(digits);
    s << std::fixed << v;
    return s.str();
}

inline glm::vec2 Rotate(glm::vec2 v, float degrees) {
    const float a = degrees * kDegrees;
    return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a)};
}

// The arm's upper face normal at arm angle a (see LevelData::Catapult).
inline glm::vec2 ArmUp(float armAngleDegrees) {
    const float a = armAngleDegrees * kDegrees;
    return {std::sin(a), std::cos(a)};
}

}  // namespace rf::level_geometry
