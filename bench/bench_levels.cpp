// Level play headless: how many game seconds one core simulates per wall
// second, for a whole attempt (scene build included) and for the flight
// alone, and the wall time of the bot proving the whole catalogue.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "game/game_controller.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/headless/headless.h"
#include "platform/render/draw_list.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "tools/level/attempt.h"
#include "tools/level/bot_report.h"

namespace {

// One attempt from a fresh engine to the finish, with a two-flip hold on the
// first level (the same as `rodeoflip sim --level level_01 --hold 1.0:1.8`).
void BM_FullAttempt(benchmark::State& state, const char* level, std::vector<rf::HoldWindow> holds) {
    rf::Log::SetMinimumLevel(rf::LogLevel::Error);
    double gameSeconds = 0;
    for (auto _ : state) {
        const rf::AttemptResult r = rf::PlayAttempt(level, holds);
        if (r.outcome != rf::AttemptOutcome::Finish) state.SkipWithError("the attempt did not finish");
        gameSeconds += static_cast<double>(r.frames) / 60.0;
    }
    // Game seconds per wall second ("x real time"; the rate is taken over
    // wall time).
    state.counters["x_real_time"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_FullAttempt, level_01, "level_01", {{1.0, 1.8}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FullAttempt, level_03, "level_03", {})->Unit(benchmark::kMillisecond)->UseRealTime();

// The flight alone: the level is built once, then frames are stepped while
// the rider is in the air; whenever the attempt ends the level restarts
// outside the timing. Nothing is drawn, as in a simulated attempt.
void BM_FlightFrames(benchmark::State& state) {
    rf::Log::SetMinimumLevel(rf::LogLevel::Error);
    rf::UiDrawList::NotWanted noDrawing;
    rf::Engine engine;
    rf::HeadlessRunner runner(engine);
    if (!rf::InstallGameScenes(rf::LevelSceneOptions::ForLevelTools()) ||
        !engine.scenes().LoadScene("level_01")) {
        state.SkipWithError("level_01 did not load");
        return;
    }
    runner.RunFrames(31);
    long long frames = 0;
    for (auto _ : state) {
        rf::GameController* gc = rf::GameController::instance.Get();
        if (!gc || gc->state() != rf::AttemptState::Flying) {
            state.PauseTiming();
            if (gc && gc->state() != rf::AttemptState::Waiting) gc->Restart();
            runner.RunFrames(31);
            gc = rf::GameController::instance.Get();
            if (gc && gc->startJumpButton) gc->startJumpButton->Click();
            state.ResumeTiming();
        }
        runner.RunFrame();
        ++frames;
    }
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlightFrames)->UseRealTime();

// The bot over the whole catalogue, one worker: what `rodeoflip validate
// --jobs 1` costs. Run with --benchmark_filter=Validate.
void BM_ValidateCatalogue(benchmark::State& state) {
    rf::Log::SetMinimumLevel(rf::LogLevel::Error);
    for (auto _ : state) {
        rf::ValidateOptions options;
        options.jobs = static_cast<int>(state.range(0));
        const rf::CatalogueReport report = rf::ValidateCatalogue(options);
        if (!report.ok()) state.SkipWithError("a catalogue level failed");
        state.counters["levels"] = static_cast<double>(report.levels.size());
        state.counters["tries"] = static_cast<double>(report.tries);
    }
}
BENCHMARK(BM_ValidateCatalogue)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
