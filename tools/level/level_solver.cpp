/*
 * Works out the launch speed that brings an arc down on a chosen target, and follows the arcs of a
 * level to see where they end. Solving is closed-form: Solve covers both the smooth path and the
 * one taken in fixed time steps, which falls slightly lower. Checking runs from ArcsOf, which
 * lists the launches, to CheckArc, which steps each one against the obstacles and the ZoneOf its
 * target. The functions at the end are separate: they run a fresh SpinModel frame by frame to tell
 * what holding a spin does.
 */
#include "tools/level/level_solver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace rf {

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;
constexpr float kHorseHalfWidth = 0.75f;    // units either side of the saddle
constexpr float kSeatHalfWidth = 0.75f;     // units either side of a catapult seat

glm::vec2 Direction(float angleDegrees) {
    const float a = angleDegrees * kDegrees;
    return {std::cos(a), std::sin(a)};
}

// A point in a box's own frame (centre at the origin, unrotated).
glm::vec2 ToLocal(glm::vec2 p, glm::vec2 centre, float rotationDegrees) {
    const float a = -rotationDegrees * kDegrees;
    const glm::vec2 d = p - centre;
    return {d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a)};
}

bool InsideBox(glm::vec2 p, glm::vec2 centre, glm::vec2 size, float rotationDegrees) {
    const glm::vec2 l = ToLocal(p, centre, rotationDegrees);
    return std::abs(l.x) <= size.x * 0.5f && std::abs(l.y) <= size.y * 0.5f;
}

// u runs along the top face and v across it: v = 0 is the face and the body reaches down to v =
// -thickness, the same shape the picture draws. Start and end must differ, since the length is a
// divisor.
bool InsideRamp(glm::vec2 p, const LevelData::Ramp& ramp) {
    const glm::vec2 along = ramp.endPoint - ramp.startPoint;
    const float length = glm::length(along);
    const glm::vec2 t = along / length;
    const glm::vec2 n{-t.y, t.x};
    const glm::vec2 d = p - ramp.startPoint;
    const float u = glm::dot(d, t), v = glm::dot(d, n);
    return u >= 0 && u <= length && v <= 0 && v >= -ramp.thickness;
}

// The arm's upper face normal at arm angle a: the arm points along
// (-cos a, sin a), so its upper side faces (sin a, cos a).
glm::vec2 ArmUp(float armAngleDegrees) {
    const float a = armAngleDegrees * kDegrees;
    return {std::sin(a), std::cos(a)};
}

std::string Format(float v) {
    std::ostringstream s;
    s.precision(3);
    s << std::fixed << v;
    return s.str();
}

}  // namespace

glm::vec2 LaunchVelocity(float speed, float angleDegrees) { return Direction(angleDegrees) * speed; }

glm::vec2 AnalyticArcPoint(glm::vec2 start, glm::vec2 velocity, float t, float gravity) {
    return start + velocity * t + glm::vec2(0, -gravity) * (t * t * 0.5f);
}

// Stepping lowers the speed first and then moves, so after n steps of h the fall is g h h n (n +
// 1) / 2, which is the smooth fall plus g t h / 2. With g = 10, h = 0.02 and t = 1 the point lies
// 0.1 units lower.
glm::vec2 SteppedArcPoint(glm::vec2 start, glm::vec2 velocity, float t, const ArcSettings& settings) {
    return AnalyticArcPoint(start, velocity, t, settings.gravity) +
           glm::vec2(0, -settings.gravity) * (t * settings.step * 0.5f);
}

namespace {

// Both paths are x = x0 + vx t, y = y0 + vy t - g (t^2 + k t) / 2 with k = 0
// (analytic) or the step (stepped). With vx = v cos a, vy = v sin a and
// D = dx tan a - dy, the target is reached when t^2 + k t = 2 D / g.
std::optional<ArcSolution> Solve(glm::vec2 start, float angleDegrees, glm::vec2 target, float gravity, float k) {
    const glm::vec2 dir = Direction(angleDegrees);
    const glm::vec2 d = target - start;
    // Refuses missing gravity, a nearly vertical launch, where dividing by dir.x would blow up,
    // and a target that is not ahead of the start in the launch direction.
    if (!(gravity > 0) || std::abs(dir.x) < 1e-4f || d.x * dir.x <= 0) return std::nullopt;
    const double tanA = static_cast<double>(dir.y) / dir.x;
    const double D = d.x * tanA - d.y;
    // D is how far the target lies below the straight launch line. Gravity only bends the arc
    // below that line, so at D <= 0 no speed reaches the target.
    if (!(D > 0)) return std::nullopt;
    // The positive root. With g = 10, k = 0, 45 degrees and a target 10 units ahead at the same
    // height, D = 10, t = sqrt(8) / 2 = 1.414 and the speed is 10 / (1.414 * 0.707) = 10.
    const double t = (-k + std::sqrt(static_cast<double>(k) * k + 8.0 * D / gravity)) * 0.5;
    if (!(t > 0)) return std::nullopt;
    const double speed = d.x / (t * dir.x);
    // Coming down at the target: the vertical speed there is below zero.
    const double vyAtTarget = speed * dir.y - gravity * (t + k * 0.5);
    // Refuses a target met on the way up. The same launch aimed 10 ahead and 9 up has D = 1, t =
    // 0.447 and speed 31.6, and still climbs at 17.9 there.
    if (!(vyAtTarget < 0)) return std::nullopt;
    return ArcSolution{static_cast<float>(speed), static_cast<float>(t)};
}

}  // namespace

std::optional<ArcSolution> SolveSpeedAnalytic(glm::vec2 start, float angleDegrees, glm::vec2 target, float gravity) {
    return Solve(start, angleDegrees, target, gravity, 0);
}

std::optional<ArcSolution> SolveLaunchSpeed(glm::vec2 start, float angleDegrees, glm::vec2 target,
                                            const ArcSettings& settings) {
    return Solve(start, angleDegrees, target, settings.gravity, settings.step);
}

std::optional<PadPlacement> PlaceNextPad(const LevelData::Pad& from, float angleDegrees, float distance, float rise,
                                         const ArcSettings& settings) {
    PadPlacement placed;
    placed.pad.position = from.position + glm::vec2(distance, rise);
    placed.pad.rotation = 0;
    placed.pad.size = from.size;
    placed.pad.depth = from.depth;
    // Reads the new pad's TopCentre(), so its position, rotation and size have to be set first. A
    // rise too steep for the angle gives no placement.
    const std::optional<ArcSolution> s =
        SolveLaunchSpeed(from.TopCentre(), angleDegrees, placed.pad.TopCentre(), settings);
    if (!s) return std::nullopt;
    placed.bounce.givenSpeed = s->speed;
    placed.bounce.angle = angleDegrees;
    placed.flightTime = s->flightTime;
    return placed;
}

// An index the level does not have makes at() throw std::out_of_range, a negative one included,
// since the cast turns it into a huge value.
LandingZone ZoneOf(const LevelData& level, const ArcTarget& target) {
    switch (target.kind) {
        case ArcTarget::Kind::Pad: {
            const LevelData::Pad& p = level.pads.at(static_cast<size_t>(target.index));
            return {p.TopCentre(), p.size.x * 0.5f, p.rotation};
        }
        case ArcTarget::Kind::Ramp: {
            const LevelData::Ramp& r = level.ramps.at(static_cast<size_t>(target.index));
            const glm::vec2 along = r.endPoint - r.startPoint;
            return {r.startPoint + along * 0.25f, glm::length(along) * 0.25f,
                    std::atan2(along.y, along.x) / kDegrees};
        }
        case ArcTarget::Kind::Catapult: {
            const LevelData::Catapult& c = level.catapults.at(static_cast<size_t>(target.index));
            // The zone lies on the arm's upper face at rest. A short arm narrows it: length 1
            // allows 0.5 to either side, not 0.75. The angle of -startRotation makes the normal in
            // CheckArc equal to ArmUp.
            const glm::vec2 seat = c.SeatAt(c.startRotation) + ArmUp(c.startRotation) * (c.armThickness * 0.5f);
            return {seat, std::min(kSeatHalfWidth, c.armLength * 0.5f), -c.startRotation};
        }
        case ArcTarget::Kind::Horse: return {level.horse.position, kHorseHalfWidth, 0};
    }
    return {};
}

std::vector<LevelArc> ArcsOf(const LevelData& level) {
    std::vector<LevelArc> arcs;
    for (size_t i = 0; i < level.pads.size(); ++i) {
        const LevelData::Pad& pad = level.pads[i];
        for (size_t j = 0; j < pad.bounces.size(); ++j) {
            const LevelData::Bounce& b = pad.bounces[j];
            arcs.push_back({"pads/" + std::to_string(i) + "/bounces/" + std::to_string(j), pad.TopCentre(),
                            LaunchVelocity(b.givenSpeed, b.angle), b.target,
                            ArcTarget{ArcTarget::Kind::Pad, static_cast<int>(i)}});
        }
    }
    for (size_t i = 0; i < level.ramps.size(); ++i) {
        const LevelData::Ramp& r = level.ramps[i];
        arcs.push_back({"ramps/" + std::to_string(i), r.endPoint,
                        glm::normalize(r.endPoint - r.startPoint) * r.velocity, r.target,
                        ArcTarget{ArcTarget::Kind::Ramp, static_cast<int>(i)}});
    }
    for (size_t i = 0; i < level.catapults.size(); ++i) {
        const LevelData::Catapult& c = level.catapults[i];
        // The throw leaves the arm at targetRotation, whereas ZoneOf places a landing on the arm
        // at startRotation.
        arcs.push_back({"catapults/" + std::to_string(i),
                        c.SeatAt(c.targetRotation) + ArmUp(c.targetRotation) * (c.armThickness * 0.5f),
                        c.ThrowVelocity(), c.target, ArcTarget{ArcTarget::Kind::Catapult, static_cast<int>(i)}});
    }
    return arcs;
}

ArcCheck CheckArc(const LevelData& level, const LevelArc& arc, const ArcSettings& settings, float maxSeconds) {
    ArcCheck check;
    check.arc = arc;
    const LandingZone zone = ZoneOf(level, arc.target);
    const glm::vec2 tangent = Direction(zone.angle);
    const glm::vec2 normal{-tangent.y, tangent.x};
    auto above = [&](glm::vec2 p) { return glm::dot(p - zone.centre, normal); };
    auto is = [](const ArcTarget& t, ArcTarget::Kind kind, size_t index) {
        return t.kind == kind && t.index == static_cast<int>(index);
    };
    auto fail = [&](glm::vec2 p, float t, std::string problem) {
        check.point = p;
        check.time = t;
        check.problem = arc.label + " aimed at " + arc.target.ToString() + ": " + std::move(problem);
        return check;
    };

    glm::vec2 pos = arc.start, vel = arc.velocity, prev = pos;
    const int steps = static_cast<int>(std::ceil(maxSeconds / settings.step));
    for (int n = 1; n <= steps; ++n) {
        // Speed before position, as SteppedArcPoint assumes; swapping the two lines would give a
        // higher path than the one SolveLaunchSpeed solves for.
        vel.y -= settings.gravity * settings.step;
        pos += vel * settings.step;
        const float t = static_cast<float>(n) * settings.step;

        const float a0 = above(prev), a1 = above(pos);
        // Requiring a0 > 0 keeps an arc that starts level with its target, as between two pads of
        // equal height, from landing on the first step. The target's line has no ends here, so a
        // crossing beyond halfWidth is reported as a miss. With a0 = 0.3 and a1 = -0.1 the
        // crossing lies 0.75 of the way along the step.
        if (a0 > 0 && a1 <= 0) {
            const glm::vec2 cross = prev + (pos - prev) * (a0 / (a0 - a1));
            check.offset = glm::dot(cross - zone.centre, tangent);
            check.point = cross;
            check.time = t;
            if (std::abs(check.offset) <= zone.halfWidth) {
                check.landed = true;
                return check;
            }
            return fail(cross, t, "comes down " + Format(check.offset) + " units from its centre (allowed +/-" +
                                      Format(zone.halfWidth) + ")");
        }
        if (pos.y < level.ground.y) return fail(pos, t, "hits the ground at x = " + Format(pos.x));
        for (size_t k = 0; k < level.pads.size(); ++k) {
            if (is(arc.from, ArcTarget::Kind::Pad, k) || is(arc.target, ArcTarget::Kind::Pad, k)) continue;
            const LevelData::Pad& p = level.pads[k];
            if (InsideBox(pos, p.position, p.size, p.rotation))
                return fail(pos, t, "passes through pad " + std::to_string(k));
        }
        for (size_t k = 0; k < level.ramps.size(); ++k) {
            if (is(arc.from, ArcTarget::Kind::Ramp, k) || is(arc.target, ArcTarget::Kind::Ramp, k)) continue;
            if (InsideRamp(pos, level.ramps[k])) return fail(pos, t, "runs into ramp " + std::to_string(k));
        }
        for (size_t k = 0; k < level.deadlyBoxes.size(); ++k) {
            const LevelData::Box& b = level.deadlyBoxes[k];
            if (InsideBox(pos, b.position, b.size, b.rotation))
                return fail(pos, t, "runs into deadly box " + std::to_string(k));
        }
        prev = pos;
    }
    return fail(pos, maxSeconds, "does not come down on it within " + Format(maxSeconds) + " s");
}

std::vector<ArcCheck> CheckArcs(const LevelData& level, const ArcSettings& settings) {
    std::vector<ArcCheck> checks;
    for (const LevelArc& arc : ArcsOf(level)) checks.push_back(CheckArc(level, arc, settings));
    return checks;
}

SpinTuning SpinTuningOf(const LevelData::Rider& rider) {
    // Filled by position, so this order has to follow the order of the fields in SpinTuning.
    return {rider.torquePower, rider.acceliration, rider.torqueInertion, rider.torqueInertionAfterKick,
            rider.angleToFlip};
}

float HoldTurnDegrees(const LevelData::Rider& rider, float seconds, int fps) {
    const float dt = 1.0f / static_cast<float>(fps);
    const SpinTuning tuning = SpinTuningOf(rider);
    const int frames = static_cast<int>(std::lround(seconds * static_cast<float>(fps)));
    SpinModel spin;
    float turned = 0;
    for (int i = 0; i < frames; ++i) turned += std::abs(spin.Step(dt, true, tuning).degrees);
    return turned;
}

float HoldSecondsToFirstFlip(const LevelData::Rider& rider, int fps) {
    const float dt = 1.0f / static_cast<float>(fps);
    const SpinTuning tuning = SpinTuningOf(rider);
    SpinModel spin;
    // Gives up after 60 seconds of frames and returns infinity. A flip on frame 45 at 60 fps gives
    // 0.75 s.
    for (int frame = 1; frame <= fps * 60; ++frame)
        if (spin.Step(dt, true, tuning).flipped) return static_cast<float>(frame) * dt;
    return std::numeric_limits<float>::infinity();
}

int FlipsForHold(const LevelData::Rider& rider, float holdSeconds, float glideSeconds, int fps) {
    const float dt = 1.0f / static_cast<float>(fps);
    const SpinTuning tuning = SpinTuningOf(rider);
    const int holdFrames = static_cast<int>(std::lround(holdSeconds * static_cast<float>(fps)));
    const int frames = holdFrames + static_cast<int>(std::lround(glideSeconds * static_cast<float>(fps)));
    SpinModel spin;
    int flips = 0;
    // The hold comes first, then the glide with the input released, on the same SpinModel so that
    // the spin carries over. At 60 fps, 0.5 s held and 0.25 s of glide are frames 0 to 29 and 30
    // to 44.
    for (int frame = 0; frame < frames; ++frame) flips += spin.Step(dt, frame < holdFrames, tuning).flipped ? 1 : 0;
    return flips;
}

}  // namespace rf
