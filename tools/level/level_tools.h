// Level building: placing pads and solving every launch so that its arc
// comes down on its target, writing level files back in the house style,
// checks of a level's route and arcs beyond what the loader can see in one
// file, and a side-on picture of a level with every arc drawn from the
// physics scene (Bouncer::CalcPath with its collision stop).
//
// The `rodeoflip` sub-commands make-level, solve-level, check-level and
// render-level are thin wrappers over these functions (app/level_commands.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "scenes/level_data.h"
#include "tools/level/level_solver.h"

namespace rf {

// ---- placing pads ------------------------------------------------------------------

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

// ---- writing level files -----------------------------------------------------------

// Every field the level file format has, speeds rounded to 1/1000.
nlohmann::ordered_json LevelToJson(const LevelData& level);
// The house layout: one field per line at the top, short arrays and objects
// (positions, a pad, a bounce) kept on one line.
std::string FormatLevelJson(const nlohmann::ordered_json& json);
// Writes the level file (atomically); false with the reason.
bool WriteLevelFile(const LevelData& level, const std::filesystem::path& file, std::string* error = nullptr);
// Puts the launch speeds of `level` (as SolveLevelSpeeds left them) into the
// level file `file`, keeping every other field as written, and rewrites it in
// the house layout. False with the reason.
bool WriteSpeedsIntoFile(const LevelData& level, const std::filesystem::path& file, std::string* error = nullptr);

// ---- checks ------------------------------------------------------------------------

// The rider's way through a level: which launch follows which, as the game
// hands them out (a pad's bounces in order, one per visit).
struct RouteStep {
    std::string label;     // the launch, as in SolvedLaunch
    ArcTarget from;        // what launches it
    ArcTarget to;          // where it comes down
    float launchTime = 0;  // seconds after the first kick (flight only, slides and loading not counted)
    float flightTime = 0;  // seconds
};
struct Route {
    std::vector<RouteStep> steps;
    bool reachesHorse = false;
    std::vector<std::string> problems;  // "<json path>: <reason>"
};
Route TraceRoute(const LevelData& level, const ArcSettings& settings = {});

// Everything wrong with a level that the loader cannot see: arcs that miss
// their target or run into something (the ground, a pad, a ramp, a deadly or
// touchable box), a route that does not reach the horse, bounces or pieces
// the route never uses, a pad revisited before its rest is over. Each line
// is "<file>: <json path>: <reason>".
std::vector<std::string> CheckLevel(const LevelData& level);

// The catalogue as a whole: every world loads, every scene has a level file
// that loads and passes CheckLevel, scene names are unique, each level's
// medals rise (bronze < silver < gold when offered) and one of them is
// required to pass. Lines as for CheckLevel.
std::vector<std::string> CheckCatalogue();

// ---- pictures ----------------------------------------------------------------------

// The colour every arc is drawn in (nothing else in a picture uses it).
inline constexpr std::array<uint8_t, 4> kArcColour{230, 20, 140, 255};

struct LevelPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows top first, 4 bytes a pixel
    glm::vec2 worldMin{0, 0};   // world point at the picture's bottom-left corner
    float pixelsPerUnit = 16;
    // Every arc as Bouncer::CalcPath gave it, in world X-Y.
    struct Arc {
        std::string label;
        std::vector<glm::vec2> points;
    };
    std::vector<Arc> arcs;

    // The pixel (column, row from the top) a world point falls in.
    glm::ivec2 ToPixel(glm::vec2 world) const;
    std::array<uint8_t, 4> At(int x, int y) const;
};

struct RenderOptions {
    float pixelsPerUnit = 16;  // picture scale
    float margin = 3;          // units of room around the level
    float period = 0.05f;      // seconds between arc points; 0: the level's own preview setting
    float time = 0;            // seconds of flight per arc; 0: the level's own preview setting
};

// Builds the level's scene headless in a fresh engine (there must be no
// engine yet), turns the pads solid so that arcs stop on them, and draws
// the pieces and every arc: each pad's every bounce, each ramp's launch and
// each catapult's throw.
std::optional<LevelPicture> RenderLevel(const LevelData& level, const RenderOptions& options = {},
                                        std::string* error = nullptr);
bool WritePng(const LevelPicture& picture, const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace rf
