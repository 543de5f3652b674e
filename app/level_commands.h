// The level-building sub-commands of rodeoflip: make-level, solve-level,
// check-level, render-level, bot and validate. Each is a Run* function over
// an options record; AddLevelToolCommands registers them all on the command
// line parser.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/level/process_pool.h"

namespace CLI {
class App;
}

namespace rf::app {

// make-level: a pads-only level with every bounce solved.
struct MakeLevelOptions {
    std::string out;                  // level file to write
    int pads = 4;
    float distance = 10;              // units between pads
    float height = 3;                 // units: first pad's centre height
    std::vector<float> rises;         // units each pad rises over the one before, used in turn
    std::vector<std::string> points;  // "x,y" pad centres (instead of pads/distance/height/rises)
    std::vector<float> angles;        // degrees, used in turn
    float horseDistance = 10;         // units from the last pad
    float horseHeight = 1.5f;         // units
};
int RunMakeLevel(const MakeLevelOptions& options);

// solve-level: re-solves every launch speed of a level and prints what changed.
struct SolveLevelOptions {
    std::string level;  // catalogue name or level file
    bool write = false; // put the speeds into the level file
};
int RunSolveLevel(const SolveLevelOptions& options);

// check-level: the checks validate runs before playing (arcs, route, catalogue).
struct CheckLevelOptions {
    std::vector<std::string> levels;  // names or files; empty: the whole catalogue
};
int RunCheckLevel(const CheckLevelOptions& options);

// render-level: the level side on with every arc, as a PNG.
struct RenderLevelOptions {
    std::string level;  // catalogue name or level file
    std::string out;
    float scale = 16;       // pixels a unit
    float period = 0.05f;   // seconds between arc points; 0: the level's own preview setting
};
int RunRenderLevel(const RenderLevelOptions& options);

// bot: searches one level and prints the schedules it found.
struct BotCommandOptions {
    std::string level;
    int jobs = DefaultJobs();
    bool json = false;
    bool trace = false;  // every arc's tries on stderr
};
int RunBotCommand(const BotCommandOptions& options);

// validate: the bot on every catalogue level; non-zero when one fails.
struct ValidateCommandOptions {
    int jobs = DefaultJobs();
    std::vector<std::string> levels;  // only these; empty: all
    bool quiet = false;               // no progress bar
};
int RunValidate(const ValidateCommandOptions& options);

// Adds the six sub-commands to `app`. After parsing, the returned function
// runs the one that was given and returns its exit code, or -1 when none of
// them was given.
std::function<int()> AddLevelToolCommands(CLI::App& app);

}  // namespace rf::app
