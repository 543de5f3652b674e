// A real level played frame by frame, as `rodeoflip sim` plays it (a fresh
// engine, a throwaway store, the start tap after half a second, the holds
// counted from it), either headless with nothing drawn or drawn offscreen on
// software OpenGL at the phone's 540x960; the heap allocations of every
// frame are counted. The allocation benchmarks and the frame allocation test
// share it.
#pragma once

#include <string>
#include <vector>

#include "tools/level/attempt.h"

namespace rf::bench {

enum class FrameDrawing { Headless, Offscreen };

struct LevelFramePlay {
    std::string level = "level_01";
    std::vector<HoldWindow> holds;
    FrameDrawing drawing = FrameDrawing::Headless;
    int warmFrames = 60;     // frames after the level's load left out of the count (its first second)
    int maxFrames = 60 * 30; // frames after the load, at most
    bool trace = false;      // record where the counted frames allocate (alloc_counter.h)
};

struct LevelFrameAllocations {
    std::string error;                 // why the level could not be played
    bool finished = false;             // the flight ended (landed, dead or fallen) before maxFrames
    // Calls of operator new: the game's own allocations and those of the
    // libraries it calls, Bullet's aside.
    std::vector<long long> perFrame;   // allocations of each counted frame, in order
    long long total = 0;
    long long largest = 0;
    int largestFrame = -1;             // frame after the load of the largest count
    // Bullet's own allocator (its pools and arrays growing to their most).
    long long bulletTotal = 0;
    double mean() const { return perFrame.empty() ? 0 : static_cast<double>(total) / static_cast<double>(perFrame.size()); }
};

// Plays `play` and counts the allocations of each frame of the rider's
// flight from the end of the level's first second to the frame before the
// flight ends (what its end opens, the kept ghost and the results, is a
// change of screen, not a steady frame).
LevelFrameAllocations CountLevelFrameAllocations(const LevelFramePlay& play);

// The level_01 holds the bot plays for its gold (two flips), as
// `rodeoflip sim --level level_01 --hold 1.0:1.8`.
std::vector<HoldWindow> Level01Holds();

}  // namespace rf::bench
