// rodeoflip: the game's executable and its sub-commands.
//   play (default)  the game from its first scene; the headless demo when no window can be opened
//   demo            every level played once by the bot, headless
//   sim             one level attempt, headless, scripted holds
//   make-level, solve-level, check-level, render-level, bot, validate
//                   the level tools (app/level_commands.h)
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/level_commands.h"
#include "app/option_checks.h"
#include "app/screenshot.h"
#include "platform/assets/data_asset.h"
#include "platform/core/heap.h"
#include "platform/core/log.h"
#include "platform/store/data_dir.h"

int main(int argc, char** argv) {
    rf::KeepHeapTight();
    CLI::App app{"Rodeo Flip: kick the rider from pad to pad, flip, land on the horse."};
    app.set_version_flag("--version", std::string("rodeoflip ") + RF_VERSION);
    std::string dataDir;
    app.add_option("--data-dir", dataDir, "Folder of the saved progress (default: $XDG_DATA_HOME/rodeoflip)");
    std::string contentDir;
    app.add_option("--content-dir", contentDir,
                   "Folder of the game's content (default: $RODEOFLIP_CONTENT_DIR, else the installed content)");
    bool verbose = false;
    app.add_flag("-v,--verbose", verbose, "Print the game's information lines too");
    app.require_subcommand(0, 1);

    rf::app::PlayOptions play;
    CLI::App* playCmd = app.add_subcommand("play", "Play the game (the default)");
    playCmd->add_flag("--headless", play.headless,
                      "Run the game without a window from its first scene, printing each scene it enters");
    playCmd->add_option("--seconds", play.seconds, "How long a headless game runs, in game seconds")
        ->check(rf::app::FiniteRange(0.0, 86400.0));
    CLI::App* demoCmd = app.add_subcommand("demo", "Play every level once with the bot's holds, headless");

    rf::app::SimOptions sim;
    CLI::App* simCmd = app.add_subcommand("sim", "Play one level attempt headless and print the outcome");
    simCmd->add_option("--level", sim.level, "Level scene name, e.g. level_01")->required();
    simCmd->add_option("--hold", sim.holds,
                       "Hold the screen from START to END seconds after the start tap, e.g. 1.2:1.8 (repeatable)");
    simCmd->add_option("--max-seconds", sim.maxSeconds, "Give up after this many game seconds")
        ->check(rf::app::FiniteRange(1.0 / 60, rf::app::kMaxOptionSeconds));
    simCmd->add_flag("--json", sim.json, "Print the result as JSON");
    simCmd->add_flag("--sounds", sim.sounds, "List every sound played, with its moment and volume (the sound log)");
    simCmd->add_option("--after-seconds", sim.afterSeconds,
                       "Keep playing this many game seconds after the outcome (the results panel's coins)")
        ->check(rf::app::FiniteRange(0.0, rf::app::kMaxOptionSeconds));

    rf::app::ScreenshotOptions shot;
    CLI::App* shotCmd = app.add_subcommand("screenshot", "Draw one frame of a level offscreen into a PNG");
    shotCmd->add_option("--level", shot.level, "Level scene name, e.g. level_01")->required();
    shotCmd->add_option("--frame", shot.frame, "Frames to run before the picture")->check(CLI::Range(1, 216000));
    shotCmd->add_option("--out", shot.out, "PNG file to write")->required();
    shotCmd->add_option("--width", shot.width, "Picture width in pixels")->check(CLI::Range(16, 8192));
    shotCmd->add_option("--height", shot.height, "Picture height in pixels")->check(CLI::Range(16, 8192));
    shotCmd->add_option("--tap-frame", shot.startTapFrame, "Frame at which the start control is tapped (0: never)")
        ->check(CLI::NonNegativeNumber);
    shotCmd->add_option("--hold", shot.holds,
                        "Hold the screen from START to END seconds after the start tap, e.g. 1.2:1.8 (repeatable)");
    shotCmd->add_option("--options-frame", shot.optionsTapFrame,
                        "Frame at which the options gear is tapped, opening the options panel (0: never)")
        ->check(CLI::NonNegativeNumber);

    // The level tools: building, checking and drawing levels, the bot and validate.
    const auto runLevelTool = rf::app::AddLevelToolCommands(app);

    CLI11_PARSE(app, argc, argv);

    rf::Log::SetMinimumLevel(verbose ? rf::LogLevel::Info : rf::LogLevel::Warning);
    std::optional<std::string> dirOverride;
    if (!dataDir.empty()) dirOverride = dataDir;
    rf::DataDir::Set(rf::DataDir::Resolve(dirOverride));
    if (!contentDir.empty()) rf::SetContentDir(contentDir);

    if (simCmd->parsed()) return rf::app::RunSim(sim);
    if (demoCmd->parsed()) return rf::app::RunDemo();
    if (shotCmd->parsed()) return rf::app::RunScreenshot(shot);
    if (const int code = runLevelTool(); code >= 0) return code;
    return rf::app::RunPlay(play);
}
