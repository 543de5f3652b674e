// The renderer in software OpenGL (Mesa through SDL's offscreen driver) at
// the phone's 540x960 on the first catalogue level with its scenery, while
// the rider flies:
//   - cold start to the first level frame: the first OpenGL context of the
//     process, the level built and its first frame drawn (run first), each
//     phase timed: `level_build_ms` (the store, the engine, the level scene
//     built and its first frame played headless, while the GL driver loads
//     on a thread of its own), `gl_context_ms` (what is left of the
//     driver's loading, the context and the renderer's shaders) and
//     `first_frame_ms` (the first frame drawn, where the driver compiles
//     what the frame's draws need);
//   - the frame: one engine frame with drawing, finished by the GL (the swap
//     excluded), median and 90th percentile, without multisampling (what the
//     game uses on software GL) and with 4x MSAA forced on, for comparison;
//   - resident memory after a few seconds of play: the GL driver's code
//     (its own libraries and the helper libraries only it brought in) and
//     the rest, the rest split into the other code and the data.
// Counters are in milliseconds and megabytes; no bar is asserted here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "game/game_controller.h"
#include "game/scenery.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/headless/headless.h"
#include "platform/render/camera.h"
#include "platform/render/gl_api.h"
#include "platform/sdl/offscreen.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "scenes/art/scenery_dressing.h"
#include "scenes/level_scene.h"

namespace {

using namespace rf;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 540;   // pixels
constexpr int kHeight = 960;  // pixels
constexpr const char* kLevel = "level_01";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

double ResidentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The shared libraries mapped into the process, by path.
std::set<std::string> MappedLibraries() {
    std::set<std::string> libraries;
    if (FILE* f = std::fopen("/proc/self/maps", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            const char* slash = std::strchr(line, '/');
            if (!slash) continue;
            std::string path(slash);
            while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
            if (path.find(".so") != std::string::npos) libraries.insert(path);
        }
        std::fclose(f);
    }
    return libraries;
}

// What the process had mapped before anything was opened on demand (the GL
// driver is loaded only with the first context).
const std::set<std::string>& LibrariesAtStart() {
    static const std::set<std::string> atStart = MappedLibraries();
    return atStart;
}
[[maybe_unused]] const bool kLibrariesAtStartTaken = !LibrariesAtStart().empty();

// The libraries the game itself opens on demand, by file name: the GL
// loader (the driver's entry point, which the game calls), SDL, FFmpeg and
// curl. Anything else that appears after start-up was pulled in by these
// and, in this benchmark, only the GL loader brings the driver.
bool OpenedByTheGame(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    for (const char* prefix : {"libEGL.so", "libSDL2", "libavcodec", "libavformat", "libavutil", "libswresample",
                               "libswscale", "libcurl"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

// Resident pages by what they hold, from the process's own mappings:
// `driverCore`, the software GL driver's own code (LLVM and Mesa's driver,
// its shader compiler and rasteriser), which a phone's GPU driver does not
// have in this form; `driverHelpers`, the other libraries the driver alone
// brought in when the first context was made (its EGL platform, LLVM's
// solver, Unicode and XML libraries, the kernel graphics helpers: any
// library mapped after start-up that the game did not open itself);
// `otherCode`, every other mapped file (the executable, the libraries it
// links, the GL loader, the fonts); `data`, memory of no file (heaps,
// stacks, anonymous mappings: the game's and the driver's alike).
// Megabytes.
struct ResidentSplit {
    double driverCore = 0, driverHelpers = 0, otherCode = 0, data = 0;
    double driverCode() const { return driverCore + driverHelpers; }
};

ResidentSplit ResidentByKind() {
    ResidentSplit split;
    const std::set<std::string>& atStart = LibrariesAtStart();
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return split;
    char line[512];
    double* into = &split.data;
    long kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        const std::string l = line;
        if (!l.empty() && std::isxdigit(static_cast<unsigned char>(l[0])) && l.find('-') < 16 &&
            l.find(':') > l.find(' ')) {
            // "start-end perms offset dev inode [path]": a file when the inode is not 0.
            char perms[8] = {}, dev[16] = {};
            unsigned long long start = 0, end = 0, offset = 0, inode = 0;
            const bool read = std::sscanf(line, "%llx-%llx %7s %llx %15s %llu", &start, &end, perms, &offset, dev,
                                          &inode) == 6;
            std::string path;
            if (const size_t slash = l.find('/'); slash != std::string::npos) {
                path = l.substr(slash);
                while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
            }
            const bool core = path.find("libLLVM") != std::string::npos || path.find("/dri/") != std::string::npos ||
                              path.find("libgallium") != std::string::npos;
            const bool helper = !core && path.find(".so") != std::string::npos && !atStart.count(path) &&
                                !OpenedByTheGame(path);
            into = core     ? &split.driverCore
                   : helper ? &split.driverHelpers
                   : read && inode != 0 ? &split.otherCode
                                        : &split.data;
        } else if (std::sscanf(line, "Rss: %ld kB", &kb) == 1) {
            *into += static_cast<double>(kb) / 1024.0;
        }
    }
    std::fclose(f);
    return split;
}

// A store in a scratch folder, and the level playing in a fresh engine.
struct LevelRun {
    std::filesystem::path dir;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<HeadlessRunner> runner;
    bool ok = false;

    LevelRun() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rodeoflip-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) dir = pattern;
        KeyValueStore::Open(dir);
        engine = std::make_unique<Engine>();
        runner = std::make_unique<HeadlessRunner>(*engine);
        Input::SetScreenSize(kWidth, kHeight);
        ok = InstallGameScenes(LevelSceneOptions::ForLevelTools()) && engine->scenes().LoadScene(kLevel);
        if (!ok) return;
        // The first frame lays out the scenery strip; a block the scene left
        // bare gets dressed here.
        runner->RunFrame();
        for (ObjectRepeater* block : engine->FindObjectsOfType<ObjectRepeater>())
            if (block->transform().childCount() == 0) DressSceneryBlock(block->object(), SceneryLook{});
    }
    void Start() {
        if (GameController::instance.Get())
            if (Button* b = GameController::instance.Get()->startJumpButton.Get()) b->Click();
    }
    ~LevelRun() {
        runner.reset();
        engine.reset();
        KeyValueStore::Close();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

void BM_ColdStartToFirstLevelFrame(benchmark::State& state) {
    for (auto _ : state) {
        OffscreenGl::ReleaseShared();
        const Clock::time_point t0 = Clock::now();
        // As the screenshot command starts: the driver loads on its own
        // thread while the level builds, then the context is made.
        OffscreenGl::StartLoadingDriver();
        LevelRun run;
        if (!run.ok) {
            OffscreenGl::FinishLoadingDriver();
            state.SkipWithError("the level does not build");
            return;
        }
        const Clock::time_point t1 = Clock::now();
        std::string error;
        OffscreenGl* gl = OffscreenGl::Shared(&error);
        if (!gl) {
            state.SkipWithError(error.c_str());
            return;
        }
        const Clock::time_point t2 = Clock::now();
        gl->renderer().SetOffscreenTarget(kWidth, kHeight);
        run.engine->SetRenderer(&gl->renderer());
        run.runner->RunFrame();
        glFinish();
        const Clock::time_point t3 = Clock::now();
        const double ms = Ms(t3 - t0);
        state.SetIterationTime(ms / 1000.0);
        state.counters["cold_start_ms"] = ms;
        state.counters["level_build_ms"] = Ms(t1 - t0);
        state.counters["gl_context_ms"] = Ms(t2 - t1);
        state.counters["first_frame_ms"] = Ms(t3 - t2);
        state.SetLabel(gl->description());
        run.engine->SetRenderer(nullptr);
    }
}
BENCHMARK(BM_ColdStartToFirstLevelFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One frame of play with drawing; Arg = MSAA samples.
void BM_LevelFrame540x960(benchmark::State& state) {
    GlRendererOptions options;
    options.msaaSamples = static_cast<int>(state.range(0));
    options.msaaOnSoftwareGl = true;  // to show what it would cost here
    std::string error;
    OffscreenGl::ReleaseShared();
    std::unique_ptr<OffscreenGl> gl = OffscreenGl::Create(&error, options);
    if (!gl) {
        state.SkipWithError(error.c_str());
        return;
    }
    LevelRun run;
    if (!run.ok) {
        state.SkipWithError("the level does not build");
        return;
    }
    gl->renderer().SetOffscreenTarget(kWidth, kHeight);
    run.engine->SetRenderer(&gl->renderer());
    run.runner->RunFrames(30);
    run.Start();
    std::vector<double> frames, renders;
    frames.reserve(1024);
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        run.runner->RunFrame();
        glFinish();
        frames.push_back(Ms(Clock::now() - t0));
    }
    // The drawing alone, on the last frame's scene.
    for (int i = 0; i < 60; ++i) {
        const Clock::time_point t0 = Clock::now();
        gl->renderer().Render();
        glFinish();
        renders.push_back(Ms(Clock::now() - t0));
    }
    run.engine->SetRenderer(nullptr);
    state.counters["frame_median_ms"] = Percentile(frames, 0.5);
    state.counters["frame_p90_ms"] = Percentile(frames, 0.9);
    state.counters["render_median_ms"] = Percentile(renders, 0.5);
    state.counters["draw_calls"] = gl->renderer().stats().drawCalls;
    state.counters["triangles"] = gl->renderer().stats().triangles;
}
BENCHMARK(BM_LevelFrame540x960)->Arg(0)->Arg(4)->Iterations(300)->Unit(benchmark::kMillisecond);

// Resident memory after five seconds of play with drawing. Run it alone
// (--benchmark_filter=Resident) for the figure of a fresh process.
void BM_ResidentMemoryWhilePlaying(benchmark::State& state) {
    std::string error;
    OffscreenGl* gl = OffscreenGl::Shared(&error);
    if (!gl) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        LevelRun run;
        if (!run.ok) {
            state.SkipWithError("the level does not build");
            return;
        }
        gl->renderer().SetOffscreenTarget(kWidth, kHeight);
        run.engine->SetRenderer(&gl->renderer());
        run.runner->RunFrames(30);
        run.Start();
        run.runner->RunFrames(300);
        glFinish();
        const double resident = ResidentMegabytes();
        const ResidentSplit split = ResidentByKind();
        state.counters["resident_MB"] = resident;
        state.counters["gl_driver_code_MB"] = split.driverCode();
        state.counters["gl_driver_core_MB"] = split.driverCore;
        state.counters["gl_driver_helper_libs_MB"] = split.driverHelpers;
        state.counters["resident_less_driver_code_MB"] = resident - split.driverCode();
        // The rest, split: the code of every other library and the executable, and the data.
        state.counters["other_code_MB"] = split.otherCode;
        state.counters["data_MB"] = split.data;
        run.engine->SetRenderer(nullptr);
    }
}
BENCHMARK(BM_ResidentMemoryWhilePlaying)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
