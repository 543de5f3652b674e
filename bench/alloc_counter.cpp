// The counting operator new of the benchmark binaries (see alloc_counter.h).
#include "bench/alloc_counter.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <LinearMath/btAlignedAllocator.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace rf::bench {
std::atomic<long long> g_allocations{0};
std::atomic<long long> g_bulletAllocations{0};

namespace {
constexpr int kMaxTraces = 4096;
constexpr int kDepth = 24;
struct Trace {
    void* frames[kDepth];
    int depth;
    std::size_t size;
};
Trace g_traces[kMaxTraces];
// Counts claimed slots, not stored traces, so it can pass kMaxTraces: after 5000 traced
// allocations it reads 5000 while 4096 are kept.
std::atomic<int> g_traceCount{0};
std::atomic<bool> g_tracing{false};
// Set while this thread is inside backtrace(), so that an allocation made there does not record
// itself recursively; other threads go on recording.
thread_local bool t_inTrace = false;

void Record(std::size_t size) {
    if (!g_tracing.load(std::memory_order_relaxed) || t_inTrace) return;
    // The atomic increment gives each caller a slot of its own, so threads can fill their traces
    // without a lock.
    const int i = g_traceCount.fetch_add(1, std::memory_order_relaxed);
    if (i >= kMaxTraces) return;
    t_inTrace = true;
    g_traces[i].depth = backtrace(g_traces[i].frames, kDepth);
    g_traces[i].size = size;
    t_inTrace = false;
}

// Counts before calling malloc, so a failed request is counted too. A size of 0 asks for 1 byte,
// because malloc(0) may return null, which would look like running out of memory.
void* Allocate(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    Record(size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Bullet allocates through its own hooks rather than operator new: counted
// apart (and not traced).
void* BulletAllocate(size_t size) {
    g_bulletAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    return nullptr;
}
void BulletFree(void* p) { std::free(p); }
// The flag exists for its initialiser: the comma expression installs the hooks during static
// initialisation, then yields true.
const bool g_bulletCounted = (btAlignedAllocSetCustom(BulletAllocate, BulletFree), true);
}  // namespace

void TraceAllocations(bool on) {
    if (on) {
        // backtrace() loads its unwinder on first use; do that outside the count.
        void* warm[2];
        backtrace(warm, 2);
    }
    g_tracing = on;
}

int TracedAllocations() { return g_traceCount.load(); }
void ForgetTracesFrom(int count) {
    // Only ever lowers the count; the slots from `count` on are then overwritten by later traces.
    if (count < g_traceCount.load()) g_traceCount = count;
}

void PrintTracedAllocations(std::FILE* out) {
    const int n = std::min(g_traceCount.load(), kMaxTraces);
    for (int i = 0; i < n; ++i) {
        std::fprintf(out, "allocation of %zu bytes:\n", g_traces[i].size);
        // Frame 0 is the recording code itself, so the listing starts at its caller.
        for (int f = 1; f < g_traces[i].depth; ++f) {
            Dl_info info{};
            const char* name = "?";
            char* demangled = nullptr;
            if (dladdr(g_traces[i].frames[f], &info) && info.dli_sname) {
                int status = 0;
                demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                // Names that are not mangled C++, such as main, fail to demangle and are printed
                // as they are.
                name = demangled && status == 0 ? demangled : info.dli_sname;
            }
            // Measured from the module's load address, not from the start of the named function.
            const auto offset = static_cast<const char*>(g_traces[i].frames[f]) - static_cast<const char*>(info.dli_fbase);
            std::fprintf(out, "  #%d %s+0x%tx %s\n", f, info.dli_fname ? info.dli_fname : "?", offset, name);
            // `name` may point into this buffer, so it is freed only after printing;
            // __cxa_demangle allocates it with malloc.
            std::free(demangled);
        }
    }
    g_traceCount = 0;
}
}  // namespace rf::bench

void* operator new(std::size_t size) { return rf::bench::Allocate(size); }
void* operator new[](std::size_t size) { return rf::bench::Allocate(size); }
// Turns the bad_alloc thrown by Allocate into the null result that nothrow callers test for.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return rf::bench::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return rf::bench::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
// Memory from the operators above comes from malloc, so each delete form must end in free; the
// sized ones need no size for that.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
