// Sets the heap up as the game does, then runs Google Benchmark (heap
// allocations are counted by alloc_counter.cpp).
#include <benchmark/benchmark.h>

#include "platform/core/heap.h"

// The heap is set up as the game's own main does, so that resident memory
// reads as it does in the game.
int main(int argc, char** argv) {
    rf::KeepHeapTight();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
