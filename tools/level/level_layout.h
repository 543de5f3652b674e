// Level building: placing pads one after another and solving every launch
// of a level so that its arc comes down on its target (the maths is in
// level_solver.h). `rodeoflip make-level` and `solve-level` call these.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "game/level_data.h"
#include "tools/level/level_solver.h"

namespace rf {

// A ramp throws the rider from about this far above its end point: the
// rider's base body rides on the top face, not in it.
inline constexpr float kRampLaunchLift = 0.4f;  // units

// Where a ramp's launch really starts.
glm::vec2 RampLaunchPoint(const LevelData::Ramp& ramp);

// A pads-only level: pads placed one after another, each bounce solved to
// land on the next pad's top centre, the last one on the horse.
struct PadLayout {
    // Pad centres in order; when empty, `padCount` pads are placed from
    // (0, defaultHeight) every `defaultDistance` along X.
    std::vector<glm::vec2> points;
    int padCount = 4;
    float defaultDistance = 10;  // units between consecutive pads
    float defaultHeight = 3;     // units: height of the first pad's centre
    // Rise of each pad over the one before, units, used in turn (only
    // without `points`).
    std::vector<float> rises;
    // Launch angle of every bounce, degrees, used in turn; empty: 60.
    std::vector<float> angles;
    float horseDistance = 10;  // units from the last pad to the saddle
    float horseHeight = 1.5f;  // units: saddle height
};
// The level (with the house rider tuning) or nothing with the reason.
std::optional<LevelData> MakePadLevel(const PadLayout& layout, std::string* error = nullptr);

// What solving one launch did.
struct SolvedLaunch {
    std::string label;  // "pads/1/bounces/0", "ramps/0", "catapults/0"
    ArcTarget target;
    float oldSpeed = 0;    // units per second
    float newSpeed = 0;    // units per second (the old one when unsolved)
    float flightTime = 0;  // seconds to the target
    std::string problem;   // empty when solved
};
// Re-solves every launch speed of `level` on the stepped path, keeping its
// angles and positions: pad bounces from the pad's top centre, ramp launches
// from RampLaunchPoint along the ramp, catapult throws from the seat at the
// throw angle, each to the centre of its target's landing zone.
std::vector<SolvedLaunch> SolveLevelSpeeds(LevelData& level);

}  // namespace rf
