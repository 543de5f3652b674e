// Heap allocations per frame of a real level: level_01 played with the bot's
// gold holds, as `rodeoflip sim` plays it, counted from the end of its first
// second to the end of the flight, on a second try (the first try's
// figures beside), headless (nothing drawn: sim, the bot) and
// drawn (software OpenGL at 540x960, as a player sees it). The bar is zero.
// Bullet's own allocator is counted apart: its pools and arrays grow to the
// most the flight needs during the first attempt of a process.
#include <benchmark/benchmark.h>

#include "bench/level_frames.h"

namespace {

using namespace rf::bench;

void BM_LevelFrameAllocations(benchmark::State& state, FrameDrawing drawing) {
    LevelFrameAllocations first, counted;
    for (auto _ : state) {
        LevelFramePlay play;
        play.holds = Level01Holds();
        play.drawing = drawing;
        // A first try, then the same again: what a process makes once (a
        // sprite painted when first shown, the task pool's first frames) is
        // made in the first.
        first = CountLevelFrameAllocations(play);
        counted = CountLevelFrameAllocations(play);
        if (!counted.error.empty()) {
            state.SkipWithError(counted.error.c_str());
            return;
        }
    }
    // Mean operator-new calls per counted frame, the largest frame's count, how
    // many frames were counted, and Bullet's own allocations per frame beside.
    state.counters["first_try_allocations_per_frame"] = first.mean();
    state.counters["first_try_largest_frame_allocations"] = static_cast<double>(first.largest);
    state.counters["allocations_per_frame"] = counted.mean();
    state.counters["largest_frame_allocations"] = static_cast<double>(counted.largest);
    state.counters["frames"] = static_cast<double>(counted.perFrame.size());
    state.counters["bullet_allocations_per_frame"] =
        counted.perFrame.empty() ? 0 : static_cast<double>(counted.bulletTotal) / static_cast<double>(counted.perFrame.size());
}
BENCHMARK_CAPTURE(BM_LevelFrameAllocations, level_01_headless, FrameDrawing::Headless)
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LevelFrameAllocations, level_01_drawn, FrameDrawing::Offscreen)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
