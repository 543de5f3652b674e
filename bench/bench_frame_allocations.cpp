// Heap allocations per frame of a real level: level_01 played with the bot's
// gold holds, as `rodeoflip sim` plays it, counted from the end of its first
// second to the attempt's outcome, headless (nothing drawn: sim, the bot) and
// drawn (software OpenGL at 540x960, as a player sees it). The bar is zero.
#include <benchmark/benchmark.h>

#include "bench/level_frames.h"

namespace {

using namespace rf::bench;

void BM_LevelFrameAllocations(benchmark::State& state, FrameDrawing drawing) {
    LevelFrameAllocations counted;
    for (auto _ : state) {
        LevelFramePlay play;
        play.holds = Level01Holds();
        play.drawing = drawing;
        counted = CountLevelFrameAllocations(play);
        if (!counted.error.empty()) {
            state.SkipWithError(counted.error.c_str());
            return;
        }
    }
    // Mean allocations per counted frame, the largest frame's count, and how
    // many frames were counted.
    state.counters["allocations_per_frame"] = counted.mean();
    state.counters["largest_frame_allocations"] = static_cast<double>(counted.largest);
    state.counters["frames"] = static_cast<double>(counted.perFrame.size());
}
BENCHMARK_CAPTURE(BM_LevelFrameAllocations, level_01_headless, FrameDrawing::Headless)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LevelFrameAllocations, level_01_drawn, FrameDrawing::Offscreen)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
