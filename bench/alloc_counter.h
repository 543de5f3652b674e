// Heap allocation counter shared by the benchmarks and the frame allocation
// test: alloc_counter.cpp replaces the global operator new of the binary it
// is linked into and counts every call.
#pragma once

#include <atomic>
#include <cstdio>

namespace rf::bench {
extern std::atomic<long long> g_allocations;
extern std::atomic<long long> g_bulletAllocations;
// Calls of operator new (the game's own allocations and the libraries' it calls).
inline long long Allocations() { return g_allocations.load(std::memory_order_relaxed); }
// Allocations Bullet makes through its own allocator (not operator new).
inline long long BulletAllocations() { return g_bulletAllocations.load(std::memory_order_relaxed); }

// While on, each allocation also records where it came from (a call stack
// kept in fixed storage, so that recording allocates nothing); the first
// kMaxTraces are kept.
void TraceAllocations(bool on);
int TracedAllocations();
// Drops the call stacks recorded after the first `count`.
void ForgetTracesFrom(int count);
// Prints the recorded call stacks to `out`, symbolised, and forgets them.
void PrintTracedAllocations(std::FILE* out);
}  // namespace rf::bench
