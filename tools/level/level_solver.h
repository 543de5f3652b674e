// Level-building maths: the arcs pads, ramps and catapults throw the rider
// along, solved so that they come down where the level designer wants.
//
// The physics world steps bodies with a semi-implicit integrator at a fixed
// step (0.02 s): v += g dt, then x += v dt. After n steps (t = n dt) a body is
// at start + v t + g (t^2 + t dt) / 2, which is g t dt / 2 below the analytic
// parabola start + v t + g t^2 / 2 (about 0.2 units after a 2 s flight). The
// solver aims on the stepped path, so authored bounces land where the game
// actually puts the rider.
//
// Also: where each arc of a level starts and should come down, a check that
// steps every arc and reports the ones that miss, and the spin a hold gives.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "game/level_data.h"
#include "game/spin_model.h"

namespace rf {

struct ArcSettings {
    float gravity = 9.81f;  // units per second squared, pulling toward -Y
    float step = 0.02f;     // seconds per physics step
};

// (cos a, sin a) * speed, the angle in degrees from +X toward +Y.
glm::vec2 LaunchVelocity(float speed, float angleDegrees);
// start + v t + g t^2 / 2.
glm::vec2 AnalyticArcPoint(glm::vec2 start, glm::vec2 velocity, float t, float gravity = 9.81f);
// Where the stepped body is at t (exact at whole steps): g t dt / 2 below the analytic point.
glm::vec2 SteppedArcPoint(glm::vec2 start, glm::vec2 velocity, float t, const ArcSettings& settings = {});

struct ArcSolution {
    float speed = 0;       // launch speed, units per second
    float flightTime = 0;  // seconds until the target is reached
};
// The launch speed at `angleDegrees` from `start` whose analytic parabola
// comes down through `target`; nothing when no speed does (the target lies
// behind, above the launch line, or would be passed on the way up).
std::optional<ArcSolution> SolveSpeedAnalytic(glm::vec2 start, float angleDegrees, glm::vec2 target,
                                              float gravity = 9.81f);
// The same on the stepped path the physics world produces.
std::optional<ArcSolution> SolveLaunchSpeed(glm::vec2 start, float angleDegrees, glm::vec2 target,
                                            const ArcSettings& settings = {});

// The next pad `distance` further along X and `rise` higher than `from`
// (same size and depth, level), with the bounce from `from`'s top centre at
// `angleDegrees` that lands on the new pad's top centre.
struct PadPlacement {
    LevelData::Pad pad;
    LevelData::Bounce bounce;  // to be added to `from`
    float flightTime = 0;      // seconds
};
std::optional<PadPlacement> PlaceNextPad(const LevelData::Pad& from, float angleDegrees, float distance, float rise,
                                         const ArcSettings& settings = {});

// A stretch of surface an arc should come down on: a segment through
// `centre`, `halfWidth` either side, tilted by `angle` degrees.
struct LandingZone {
    glm::vec2 centre{0, 0};
    float halfWidth = 0;  // units
    float angle = 0;      // degrees
};
// Where an arc aimed at `target` should come down: a pad's top face, the
// first half of a ramp, the catapult's resting seat or the horse's saddle.
LandingZone ZoneOf(const LevelData& level, const ArcTarget& target);

// Every arc a level throws the rider along.
struct LevelArc {
    std::string label;  // "pads/1/bounces/0", "ramps/0", "catapults/0"
    glm::vec2 start{0, 0};
    glm::vec2 velocity{0, 0};
    ArcTarget target;
    ArcTarget from;  // the pad, ramp or catapult that launches it (the arc may leave through it)
};
std::vector<LevelArc> ArcsOf(const LevelData& level);

// Stepping one arc until it comes down through its target zone's line.
struct ArcCheck {
    LevelArc arc;
    bool landed = false;      // came down inside the zone with nothing in the way
    float offset = 0;         // where it crossed the zone's line, from the zone centre along it, units
    float time = 0;           // seconds of flight
    glm::vec2 point{0, 0};    // where it ended
    std::string problem;      // empty when landed
};
ArcCheck CheckArc(const LevelData& level, const LevelArc& arc, const ArcSettings& settings = {},
                  float maxSeconds = 10);
std::vector<ArcCheck> CheckArcs(const LevelData& level, const ArcSettings& settings = {});

// The spin a hold gives, from rest and with no kick, stepped frame by frame
// on the rider's own spin model (game/spin_model.h) at `fps` frames per second.

// A level's rider tuning as the spin model takes it.
SpinTuning SpinTuningOf(const LevelData::Rider& rider);
// Degrees a hold of `seconds` turns the rider.
float HoldTurnDegrees(const LevelData::Rider& rider, float seconds, int fps = 60);
// Seconds of hold until the first flip counts (angleToFlip turned).
float HoldSecondsToFirstFlip(const LevelData::Rider& rider, int fps = 60);
// Flips counted for one hold of `holdSeconds` followed by `glideSeconds` with
// the screen released: a spin the player made keeps turning (it decays at
// torqueInertion from the second frame after release) and keeps counting.
int FlipsForHold(const LevelData::Rider& rider, float holdSeconds, float glideSeconds = 3, int fps = 60);

}  // namespace rf
