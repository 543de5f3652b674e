// Heap allocation counter shared by the benchmarks (bench_main.cpp counts).
#pragma once

#include <atomic>

namespace rf::bench {
extern std::atomic<long long> g_allocations;
inline long long Allocations() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace rf::bench
