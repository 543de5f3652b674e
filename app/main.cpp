// rodeoflip: the game's executable and its sub-commands.
//   play (default)  the game from its first scene; the headless demo when no window can be opened
//   demo            every level played once by the bot, headless
//   run             the whole game headless, driven by a session script
//   replay          a recorded attempt played back, checked against its recording
//   sim             one level attempt, headless, scripted holds
//   make-level, solve-level, check-level, render-level, bot, validate
//                   the level tools (app/level_commands.h)
//   standin         the publisher's stand-in web service (app/standin_command.h)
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
#include "app/standin_command.h"
#include "platform/assets/data_asset.h"
#include "platform/core/heap.h"
#include "platform/core/log.h"
#include "platform/store/data_dir.h"
#include "tools/session/session_script.h"

int main(int argc, char** argv) {
    rf::KeepHeapTight();
    CLI::App app{"Rodeo Flip: kick the rider from pad to pad, flip, land on the horse."};
    app.set_version_flag("--version", std::string("rodeoflip ") + RF_VERSION);
    std::string dataDir;
    // An option of the program itself, so it goes before the sub-command's name: `rodeoflip
    // --data-dir DIR run --script FILE`.
    app.add_option("--data-dir", dataDir, "Folder of the saved progress (default: $XDG_DATA_HOME/rodeoflip)");
    std::string contentDir;
    app.add_option("--content-dir", contentDir,
                   "Folder of the game's content (default: $RODEOFLIP_CONTENT_DIR, else the installed content)");
    bool verbose = false;
    app.add_flag("-v,--verbose", verbose, "Print the game's information lines too");
    // At most one sub-command per run, which the dispatch below relies on: its tests may stand in
    // any order. Zero is allowed and means play.
    app.require_subcommand(0, 1);

    // Also used when no sub-command is named; the fields then keep their defaults, because these
    // options are known only after the word `play`.
    rf::app::PlayOptions play;
    CLI::App* playCmd = app.add_subcommand("play", "Play the game (the default)");
    playCmd->add_flag("--headless", play.headless,
                      "Run the game without a window from its first scene, printing each scene it enters");
    // Both ends are accepted: 0, and 86400, which is 24 hours of game time.
    playCmd->add_option("--seconds", play.seconds, "How long a headless game runs, in game seconds")
        ->check(rf::app::FiniteRange(0.0, 86400.0));
    playCmd->add_flag("--read-only", play.readOnly,
                      "On a data directory another copy of the game plays on, play without saving instead of asking");
    playCmd->add_option("--record", play.record,
                        "Write each attempt played as a replay to this file (the n-th to FILE-n.replay)");
    CLI::App* demoCmd = app.add_subcommand("demo", "Play every level once with the bot's holds, headless");

    rf::app::RunOptions run;
    CLI::App* runCmd = app.add_subcommand(
        "run", "Play the whole game headless from its first scene on the data directory, driven by a script");
    // Demanded only when `run` is named; the other commands parse without it.
    runCmd->add_option("--script", run.script, "The session script")->required();
    runCmd->add_option("--events", run.events, "Write the session's journal here as JSON lines ('-': standard output)");
    runCmd->add_option("--max-seconds", run.maxSeconds, "Stop with an error after this many game seconds")
        ->check(CLI::Range(1.0, 86400.0));
    runCmd->add_option("--now", run.now,
                       "The local date and time at the start, e.g. 2026-12-31T23:59:00; it runs on with the game");
    runCmd->add_flag("--read-only", run.readOnly,
                     "On a data directory another copy of the game plays on, play without saving instead of asking");
    runCmd->add_option("--record", run.record,
                       "Write each attempt played as a replay to this file (the n-th to FILE-n.replay)");
    runCmd->footer(rf::SessionScriptFormat());

    rf::app::ReplayOptions replay;
    CLI::App* replayCmd = app.add_subcommand(
        "replay", "Play a recorded attempt back headless and check it ends as recorded (flips, pose, bit for bit)");
    // No leading dashes, so it is positional: `rodeoflip replay FILE`.
    replayCmd->add_option("file", replay.file, "The replay file (from --record, or <data dir>/replays/)")->required();
    replayCmd->add_flag("--window", replay.window, "Play it back in a window, at the speed it was played");
    replayCmd->footer(
        "Every attempt the game plays on a data directory is kept as <data dir>/replays/<level>.last.replay,\n"
        "and each level's best win (the most flips) as <level>.best.replay. Exit codes: 0 the playback ended\n"
        "as recorded; 1 it ended otherwise or cannot be played; 2 the file cannot be read (FILE:LINE: why);\n"
        "3 the level has changed since the attempt was recorded.");

    rf::app::SimOptions sim;
    CLI::App* simCmd = app.add_subcommand("sim", "Play one level attempt headless and print the outcome");
    simCmd->add_option("--level", sim.level, "Level scene name, e.g. level_01")->required();
    simCmd->add_option("--hold", sim.holds,
                       "Hold the screen from START to END seconds after the start tap, e.g. 1.2:1.8 (repeatable)");
    // The lower bound is one frame at 60 a second, the upper one 3600 s.
    simCmd->add_option("--max-seconds", sim.maxSeconds, "Give up after this many game seconds")
        ->check(rf::app::FiniteRange(1.0 / 60, rf::app::kMaxOptionSeconds));
    simCmd->add_flag("--json", sim.json, "Print the result as JSON");
    simCmd->add_option("--events", sim.events,
                       "Write the attempt's journal here as JSON lines, as `run` does ('-': standard error)");
    simCmd->add_flag("--sounds", sim.sounds, "List every sound played, with its moment and volume (the sound log)");
    simCmd->add_option("--after-seconds", sim.afterSeconds,
                       "Keep playing this many game seconds after the outcome (the results panel's coins)")
        ->check(rf::app::FiniteRange(0.0, rf::app::kMaxOptionSeconds));

    rf::app::ScreenshotOptions shot;
    CLI::App* shotCmd = app.add_subcommand("screenshot", "Draw one frame of a level or a scene offscreen into a PNG");
    // The option is kept because `--scene` below excludes it. The parser refuses both together but
    // lets neither through; RunScreenshot then reports the missing one and returns 1.
    CLI::Option* shotLevel = shotCmd->add_option("--level", shot.level, "Level scene name, e.g. level_01");
    shotCmd->add_option("--scene", shot.scene, "A scene of the build list instead of a level, e.g. Map")
        ->excludes(shotLevel);
    // Split at the first '=', so A=B=C stores "B=C" under A. An integer beyond 32 bits, such as
    // 3000000000, is stored as a string. Entries are applied after the visit that `--now` stores
    // and before the level index that `--tutorial` stores, so they can replace the former but not
    // the latter.
    shotCmd->add_option("--set", shot.sets,
                        "Store KEY=VALUE before the scene starts (an integer as an int, else a string; repeatable)");
    // The frame loop ends here, so a tap, shop or advert frame beyond this number is never
    // reached.
    shotCmd->add_option("--frame", shot.frame, "Frames to run before the picture")->check(CLI::Range(1, 216000));
    shotCmd->add_option("--out", shot.out, "PNG file to write")->required();
    shotCmd->add_option("--width", shot.width, "Picture width in pixels")->check(CLI::Range(16, 8192));
    shotCmd->add_option("--height", shot.height, "Picture height in pixels")->check(CLI::Range(16, 8192));
    // Frames count from 1, which is why 0 never matches.
    shotCmd->add_option("--tap-frame", shot.startTapFrame, "Frame at which the start control is tapped (0: never)")
        ->check(CLI::NonNegativeNumber);
    // Kept as text and parsed in RunScreenshot, which refuses holds without a tap frame. At 60
    // frames a second, 1.2:1.8 spans frames 72 to 108 after the tap.
    shotCmd->add_option("--hold", shot.holds,
                        "Hold the screen from START to END seconds after the start tap, e.g. 1.2:1.8 (repeatable)");
    shotCmd->add_option("--options-frame", shot.optionsTapFrame,
                        "Frame at which the options gear is tapped, opening the options panel (0: never)")
        ->check(CLI::NonNegativeNumber);
    shotCmd->add_flag("--tutorial", shot.tutorial,
                      "Place the lesson of the first levels, as a first-time player meets it on this level");
    shotCmd->add_option("--now", shot.now,
                        "Local date and time of the picture, e.g. 2026-12-31T23:59:00; the day before counts as "
                        "played, so the daily reward is due");
    shotCmd->add_option("--shop-frame", shot.shopFrame, "Frame at which the shop control is tapped (0: never)")
        ->check(CLI::NonNegativeNumber);
    // Page and item matter only once the frame given by `--shop-frame` is reached.
    shotCmd->add_option("--shop-page", shot.shopPage, "The shop page then shown: 0 riders, 1 hats, 2 horses")
        ->check(CLI::Range(0, 2));
    shotCmd->add_option("--shop-item", shot.shopItem, "An item of that page then tapped, e.g. Hat_Crown");
    shotCmd->add_option("--ad", shot.ad, "Advert over the level: interstitial, rewarded, banner or consent");
    // The default is 150 while `--frame` defaults to 30, so a picture with an advert needs a
    // larger `--frame` or a smaller value here.
    shotCmd->add_option("--ad-frame", shot.adFrame, "Frame at which the advert goes up")->check(CLI::PositiveNumber);

    // The level tools: building, checking and drawing levels, the bot and validate.
    const auto runLevelTool = rf::app::AddLevelToolCommands(app);
    // The publisher's stand-in web service.
    const auto runStandIn = rf::app::AddStandInCommand(app);

    // Returns from main on a parse error, and also after printing for --help or --version, so
    // nothing below runs in those cases.
    CLI11_PARSE(app, argc, argv);

    rf::Log::SetMinimumLevel(verbose ? rf::LogLevel::Info : rf::LogLevel::Warning);
    std::optional<std::string> dirOverride;
    // An empty text counts as not given and leaves the choice of folder to Resolve.
    if (!dataDir.empty()) dirOverride = dataDir;
    rf::DataDir::Set(rf::DataDir::Resolve(dirOverride));
    if (!contentDir.empty()) rf::SetContentDir(contentDir);

    // Has no return of its own: if EndProcess came back, control would run on down to RunPlay.
    if (simCmd->parsed()) rf::app::EndProcess(rf::app::RunSim(sim));
    if (demoCmd->parsed()) return rf::app::RunDemo();
    if (runCmd->parsed()) return rf::app::RunScriptedSession(run);
    if (replayCmd->parsed()) return rf::app::RunReplay(replay);
    if (shotCmd->parsed()) return rf::app::RunScreenshot(shot);
    // A negative code means none of these tools was named. Zero is a real result: a tool that
    // succeeds must end the program here, and testing for non-zero instead would go on to start
    // the game.
    if (const int code = runLevelTool(); code >= 0) return code;
    if (const int code = runStandIn(); code >= 0) return code;
    // Reached both for `play` and for no sub-command, so playCmd needs no test of its own.
    return rf::app::RunPlay(play);
}
