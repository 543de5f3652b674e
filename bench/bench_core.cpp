// The engine core's frame loop: the cost of ticking components, and the
// heap allocations of a steady-state frame (the bar is zero).
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"
#include "platform/core/engine.h"
#include "platform/core/event_list.h"
#include "platform/headless/headless.h"

namespace {

struct Ticker : rf::SceneComponent {
    float angle = 0;  // degrees
    float rate = 90;  // degrees per second
    void OnFrame() override { angle += rate * rf::Time::deltaTime(); }
};

struct Waiter : rf::SceneComponent {
    int wakes = 0;
    rf::FrameTask Loop() {
        for (;;) {
            co_await rf::WaitSeconds{0.1};
            ++wakes;
        }
    }
    void OnFirstFrame() override { StartTask(Loop()); }
};

// One frame of 1,000 ticking components; the counter gives ns per component.
void BM_FrameOf1000TickingComponents(benchmark::State& state) {
    rf::Engine engine;
    rf::HeadlessRunner runner(engine);
    for (int i = 0; i < 1000; ++i) rf::CreateObject("ticker")->AddComponent<Ticker>();
    runner.RunFrames(3);
    for (auto _ : state) runner.RunFrame();
    // Seconds per component per frame (shown with an SI prefix: "5n" is 5 ns).
    state.counters["per_component"] = benchmark::Counter(
        1000.0 * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameOf1000TickingComponents);

// Heap allocations per steady-state frame: tickers, waiting tasks, an event
// list fired every frame and a store that is open but unchanged.
void BM_SteadyStateFrameAllocations(benchmark::State& state) {
    rf::Engine engine;
    rf::HeadlessRunner runner(engine);
    for (int i = 0; i < 1000; ++i) rf::CreateObject("ticker")->AddComponent<Ticker>();
    for (int i = 0; i < 50; ++i) rf::CreateObject("waiter")->AddComponent<Waiter>();
    rf::EventList<int> list;
    int sum = 0;
    list.AddListener([&sum](int v) { sum += v; });
    runner.RunFrames(120);
    long long allocations = 0;
    long long frames = 0;
    for (auto _ : state) {
        const long long before = rf::bench::Allocations();
        runner.RunFrame();
        list.Invoke(1);
        allocations += rf::bench::Allocations() - before;
        ++frames;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK(BM_SteadyStateFrameAllocations);

}  // namespace
