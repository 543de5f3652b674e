/*
 * Builds a level from a row of pads and works out how fast each launch must be to reach its
 * target. The generator places all pads and the horse, then calls the speed solver, which writes
 * speeds straight into the level and returns a record for each launch. The solver also takes
 * levels with ramps and catapults. Positions, angles and targets must be final before it runs, as
 * speeds are worked out from them.
 */
#include "tools/level/level_layout.h"

#include <cmath>

#include "tools/level/level_geometry.h"

namespace rf {

using level_geometry::ArmUp;
using level_geometry::Fixed;
using level_geometry::kDegrees;

glm::vec2 RampLaunchPoint(const LevelData::Ramp& ramp) { return ramp.endPoint + glm::vec2(0, kRampLaunchLift); }

// Uses the given points if there are some, else lays out a row from x = 0. One launch without a
// solution rejects the whole level, with the first problem as the error.
std::optional<LevelData> MakePadLevel(const PadLayout& layout, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<LevelData> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::vector<glm::vec2> points = layout.points;
    if (points.empty()) {
        if (layout.padCount < 1) return fail("a level needs at least one pad");
        // Written as a negated comparison so that NaN is refused too.
        if (!(layout.defaultDistance > 0)) return fail("the distance between pads must be greater than 0");
        glm::vec2 p{0, layout.defaultHeight};
        for (int i = 0; i < layout.padCount; ++i) {
            if (i > 0) {
                // Rises repeat in turn and add up. From height 3 with rises 1 and -2, the pads
                // stand at 3, 4, 2, 3.
                const float rise = layout.rises.empty() ? 0 : layout.rises[static_cast<size_t>(i - 1) % layout.rises.size()];
                p += glm::vec2(layout.defaultDistance, rise);
            }
            points.push_back(p);
        }
    }
    if (!(layout.horseDistance > 0)) return fail("the horse must stand ahead of the last pad");

    LevelData level;
    level.name = "generated";
    level.generator.defaultDistance = layout.defaultDistance;
    level.generator.defaultHeight = layout.defaultHeight;
    for (size_t i = 0; i < points.size(); ++i) {
        LevelData::Pad pad;
        pad.position = points[i];
        LevelData::Bounce b;
        b.angle = layout.angles.empty() ? 60.0f : layout.angles[i % layout.angles.size()];
        b.target = i + 1 < points.size() ? ArcTarget{ArcTarget::Kind::Pad, static_cast<int>(i + 1)}
                                         : ArcTarget{ArcTarget::Kind::Horse, 0};
        pad.bounces.push_back(b);
        level.pads.push_back(pad);
    }
    level.horse.position = points.back() + glm::vec2(layout.horseDistance, 0);
    // The horse's height is absolute; just its x is measured from the last pad.
    level.horse.position.y = layout.horseHeight;
    for (const SolvedLaunch& s : SolveLevelSpeeds(level))
        if (!s.problem.empty()) return fail(s.label + ": " + s.problem);
    return level;
}

// Changes level in place. A launch that cannot be solved keeps its old speed and carries a
// problem, and the rest are still solved, so callers must look at every record.
std::vector<SolvedLaunch> SolveLevelSpeeds(LevelData& level) {
    std::vector<SolvedLaunch> out;
    const ArcSettings settings;
    // speed refers to the level's own field, so assigning it updates the level. s.target must be
    // set before the call, as the error text names it.
    auto solve = [&](SolvedLaunch& s, glm::vec2 start, float angle, glm::vec2 target, float& speed) {
        s.oldSpeed = speed;
        s.newSpeed = speed;
        const glm::vec2 d = target - start;
        if (std::abs(d.x) < 0.01f) {
            // A hop straight up and back onto the same spot: any speed lands,
            // so the flight is made long enough for the pad to be ready again.
            const float sinA = std::sin(angle * kDegrees);
            // Accepts launches within about half a degree of straight up; sinA above 0 rules out
            // straight down and makes the division below valid.
            if (std::abs(std::cos(angle * kDegrees)) > 0.01f || !(sinA > 0) || std::abs(d.y) > 0.01f) {
                s.problem = "the target lies straight above or below the launch, but the launch is not straight up";
                return;
            }
            const float t = level.generator.bouncerInactiveTime + 0.5f;
            // Gravity acts before each move, so a flight of t lasts as if one step longer. With
            // gravity 10, step 0.02 and a rest of 1 s, t is 1.5 and the speed 10 * 1.52 / 2 = 7.6.
            speed = settings.gravity * (t + settings.step) * 0.5f / sinA;
            s.newSpeed = speed;
            s.flightTime = t;
            return;
        }
        const std::optional<ArcSolution> sol = SolveLaunchSpeed(start, angle, target, settings);
        if (!sol) {
            s.problem = "no launch speed at " + Fixed(angle, 1) + " degrees comes down on " + s.target.ToString();
            return;
        }
        speed = sol->speed;
        s.newSpeed = speed;
        s.flightTime = sol->flightTime;
    };

    for (size_t i = 0; i < level.pads.size(); ++i) {
        LevelData::Pad& pad = level.pads[i];
        for (size_t j = 0; j < pad.bounces.size(); ++j) {
            LevelData::Bounce& b = pad.bounces[j];
            SolvedLaunch s;
            s.label = "pads/" + std::to_string(i) + "/bounces/" + std::to_string(j);
            s.target = b.target;
            solve(s, pad.TopCentre(), b.angle, ZoneOf(level, b.target).centre, b.givenSpeed);
            out.push_back(s);
        }
    }
    for (size_t i = 0; i < level.ramps.size(); ++i) {
        LevelData::Ramp& r = level.ramps[i];
        SolvedLaunch s;
        s.label = "ramps/" + std::to_string(i);
        s.target = r.target;
        const glm::vec2 d = r.endPoint - r.startPoint;
        // A ramp launches along its own slope: from (0, 0) to (4, 4) gives 45 degrees.
        solve(s, RampLaunchPoint(r), std::atan2(d.y, d.x) / kDegrees, ZoneOf(level, r.target).centre, r.velocity);
        out.push_back(s);
    }
    for (size_t i = 0; i < level.catapults.size(); ++i) {
        LevelData::Catapult& c = level.catapults[i];
        SolvedLaunch s;
        s.label = "catapults/" + std::to_string(i);
        s.target = c.target;
        // Starts on the arm's upper face, half its thickness from the seat point along the normal.
        const glm::vec2 start = c.SeatAt(c.targetRotation) + ArmUp(c.targetRotation) * (c.armThickness * 0.5f);
        // The throw follows that normal, whose angle from the x axis is 90 minus the arm's: an arm
        // at 30 throws at 60 degrees.
        solve(s, start, 90.0f - c.targetRotation, ZoneOf(level, c.target).centre, c.givenSpeed);
        out.push_back(s);
    }
    return out;
}

}  // namespace rf
