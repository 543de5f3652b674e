// Level play headless, on real catalogue levels:
//   - a whole attempt (scene build included) next to the time Bullet's own
//     stepSimulation took within it: `bullet_share` is Bullet's part of the
//     attempt, the rest is the engine's work around it;
//   - the flight alone: game seconds one core simulates per wall second;
//   - what a bot try costs: the fork that snapshots an arc's start against
//     the frames a try plays from it;
//   - whole processes: the game's start and exit alone (`rodeoflip --help`,
//     with the shared libraries it maps at start), `rodeoflip sim` of one
//     level, and `rodeoflip validate` on the default jobs (one per core) and
//     on one core.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_controller.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/headless/headless.h"
#include "platform/physics/physics.h"
#include "platform/render/draw_list.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "tools/level/attempt.h"
#include "tools/level/process_pool.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One attempt from a fresh engine to the finish, as `rodeoflip sim` plays it
// (nothing drawn), with Bullet's own step time measured inside it.
void BM_FullAttempt(benchmark::State& state, const char* level, std::vector<rf::HoldWindow> holds) {
    rf::Log::SetMinimumLevel(rf::LogLevel::Error);
    rf::PhysicsWorld::StepTiming& timing = rf::PhysicsWorld::Timing();
    double gameSeconds = 0, attemptSeconds = 0, bulletSeconds = 0;
    uint64_t steps = 0;
    for (auto _ : state) {
        timing = {};
        timing.on = true;
        const Clock::time_point t0 = Clock::now();
        const rf::AttemptResult r = rf::PlayAttempt(level, holds);
        attemptSeconds += Seconds(Clock::now() - t0);
        timing.on = false;
        bulletSeconds += timing.bulletSeconds;
        steps += timing.steps;
        if (r.outcome != rf::AttemptOutcome::Finish) state.SkipWithError("the attempt did not finish");
        gameSeconds += static_cast<double>(r.frames) / 60.0;
    }
    const double n = static_cast<double>(state.iterations());
    // Game seconds per wall second ("x real time"; the rate is taken over wall time).
    state.counters["x_real_time"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
    state.counters["attempt_ms"] = 1e3 * attemptSeconds / n;
    state.counters["bullet_step_ms"] = 1e3 * bulletSeconds / n;
    state.counters["bullet_share"] = bulletSeconds / attemptSeconds;  // the bar is 0.85
    state.counters["steps"] = static_cast<double>(steps) / n;
}
BENCHMARK_CAPTURE(BM_FullAttempt, level_01, "level_01", {{1.0, 1.8}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FullAttempt, level_03, "level_03", {})->Unit(benchmark::kMillisecond)->UseRealTime();
// The bot's schedule for the catalogue's longest search: 40 flips over 15 arcs.
BENCHMARK_CAPTURE(BM_FullAttempt, level_29, "level_29",
                  {{0.467, 1.933}, {2.233, 3.533}, {4.433, 5.417}, {5.850, 7.167}, {7.550, 9.117},
                   {9.433, 12.067}, {12.250, 14.317}, {14.417, 15.267}, {15.333, 16.833}, {17.250, 18.150},
                   {19.450, 20.433}, {20.667, 23.150}, {23.333, 25.000}, {25.133, 26.667}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A level built as the tools build it, on its start pad and tapped.
struct LevelInFlight {
    rf::UiDrawList::NotWanted noDrawing;
    rf::Engine engine;
    rf::HeadlessRunner runner{engine};
    bool ok = false;
    explicit LevelInFlight(const char* level) {
        rf::KeyValueStore::OpenInMemory();
        ok = rf::InstallGameScenes(rf::LevelSceneOptions::ForLevelTools()) && engine.scenes().LoadScene(level);
        if (ok) runner.RunFrames(31);
        rf::GameController* gc = rf::GameController::instance.Get();
        ok = ok && gc && gc->startJumpButton;
        if (ok) gc->startJumpButton->Click();
    }
    ~LevelInFlight() { rf::KeyValueStore::Close(); }
};

// The flight alone: the level is built once, then frames are stepped while
// the rider is in the air; whenever the attempt ends the level restarts
// outside the timing. Nothing is drawn, as in a simulated attempt.
void BM_FlightFrames(benchmark::State& state) {
    rf::Log::SetMinimumLevel(rf::LogLevel::Error);
    LevelInFlight level("level_01");
    if (!level.ok) {
        state.SkipWithError("level_01 did not load");
        return;
    }
    long long frames = 0;
    for (auto _ : state) {
        rf::GameController* gc = rf::GameController::instance.Get();
        if (!gc || gc->state() != rf::AttemptState::Flying) {
            state.PauseTiming();
            if (gc && gc->state() != rf::AttemptState::Waiting) gc->Restart();
            level.runner.RunFrames(31);
            gc = rf::GameController::instance.Get();
            if (gc && gc->startJumpButton) gc->startJumpButton->Click();
            state.ResumeTiming();
        }
        level.runner.RunFrame();
        ++frames;
    }
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(frames) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlightFrames)->UseRealTime();

// The bot keeps an arc's start by forking the process that holds the level;
// a try plays an arc and the one after it in the child (about 200 frames).
// `fork_ms` is a child that ends at once, `try_ms` one that plays 200
// frames: a snapshot of the engine's state would have to cost less than the
// fork to be worth it.
void BM_BotTryFork(benchmark::State& state) {
    rf::Log::SetMinimumLevel(rf::LogLevel::Error);
    LevelInFlight level("level_01");
    if (!level.ok) {
        state.SkipWithError("level_01 did not load");
        return;
    }
    level.runner.RunFrames(20);
    double forkSeconds = 0, trySeconds = 0;
    for (auto _ : state) {
        for (int frames : {0, 200}) {
            const Clock::time_point t0 = Clock::now();
            rf::RunForked({[&, frames] {
                               level.runner.RunFrames(frames);
                               return std::string("done");
                           }},
                          1, [](size_t, std::string, const std::string&) {});
            (frames == 0 ? forkSeconds : trySeconds) += Seconds(Clock::now() - t0);
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["fork_ms"] = 1e3 * forkSeconds / n;
    state.counters["try_ms"] = 1e3 * trySeconds / n;
    state.counters["fork_share"] = forkSeconds / trySeconds;
}
BENCHMARK(BM_BotTryFork)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The game's executable beside this benchmark.
std::string GameExecutable() {
    std::error_code ec;
    return (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "rodeoflip").string();
}

// Runs it as a player would run it; its output is dropped.
bool RunGame(const std::vector<std::string>& args) {
    std::vector<std::string> all{GameExecutable()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The shared libraries the dynamic loader maps when the game starts (what
// ldd lists), counted from the loader's own listing.
int SharedLibrariesAtStart() {
    const std::string command = "LD_TRACE_LOADED_OBJECTS=1 '" + GameExecutable() + "'";
    FILE* listing = popen(command.c_str(), "r");
    if (!listing) return -1;
    int count = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, listing))
        if (line[0] == '\t') ++count;
    return pclose(listing) == 0 ? count : -1;
}

// The per-process start cost: `rodeoflip --help` starts the game (its
// libraries loaded and relocated, its static set-up), prints and exits.
void BM_WholeProcessStart(benchmark::State& state) {
    for (auto _ : state)
        if (!RunGame({"--help"})) state.SkipWithError("--help failed");
    state.counters["shared_libraries"] = SharedLibrariesAtStart();
}
BENCHMARK(BM_WholeProcessStart)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole process of `rodeoflip sim --level level_01 --hold 1.0:1.8`:
// start-up, the level built, the attempt, the exit.
void BM_WholeProcessSim(benchmark::State& state) {
    for (auto _ : state)
        if (!RunGame({"sim", "--level", "level_01", "--hold", "1.0:1.8"})) state.SkipWithError("sim failed");
}
BENCHMARK(BM_WholeProcessSim)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole process of `rodeoflip screenshot --level level_01 --frame 1`:
// cold start to the first drawn level frame, read back and written as a PNG.
void BM_WholeProcessScreenshot(benchmark::State& state) {
    const std::string out = (std::filesystem::temp_directory_path() / "rodeoflip-bench-shot.png").string();
    for (auto _ : state)
        if (!RunGame({"screenshot", "--level", "level_01", "--frame", "1", "--out", out}))
            state.SkipWithError("screenshot failed");
    std::error_code ec;
    std::filesystem::remove(out, ec);
}
BENCHMARK(BM_WholeProcessScreenshot)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole process of `rodeoflip validate`: Arg 0 is the default jobs (one
// per core), otherwise that many. Run with --benchmark_filter=Validate.
void BM_Validate(benchmark::State& state) {
    const int jobs = state.range(0) > 0 ? static_cast<int>(state.range(0)) : rf::DefaultJobs();
    for (auto _ : state)
        if (!RunGame({"validate", "--quiet", "--jobs", std::to_string(jobs)}))
            state.SkipWithError("a catalogue level failed");
    state.counters["jobs"] = jobs;
}
BENCHMARK(BM_Validate)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
