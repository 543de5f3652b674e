// Checks of a level's route and arcs beyond what the loader can see in one
// file, and of the catalogue as a whole (`rodeoflip check-level`, and the
// first half of validate).
#pragma once

#include <string>
#include <vector>

#include "game/level_data.h"
#include "tools/level/level_solver.h"

namespace rf {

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

}  // namespace rf
