/*
 * Carries out the sub-commands that play the game: one simulated attempt, a headless demo over the
 * levels, a scripted session, normal play and the playback of a recording. Each checks its input
 * first, runs an engine on the virtual clock or in a window, prints what happened and turns it
 * into an exit code. The commands that play on the player's data directory share the key-value
 * store, the directory lock and the attempt recorder, which are process-wide. They therefore close
 * the store and release the lock before they report.
 */
#include "app/commands.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/window_play.h"
#include "game/attempt_replay.h"
#include "game/level_catalogue.h"
#include "platform/store/data_dir.h"
#include "platform/store/data_dir_lock.h"
#include "platform/store/key_value_store.h"
#include "scenes/game_start.h"
#include "scenes/level_scene.h"
#include "tools/level/attempt.h"
#include "tools/level/headless_demo.h"
#include "tools/level/replay.h"
#include "tools/session/session_runner.h"
#include "platform/headless/headless.h"

namespace rf::app {
namespace {

// An attempt that ended in Error prints its message and nothing else, as the counters would mean
// little. Times come from the frame count at 60 frames a second, so 90 frames print as 1.50 s.
void PrintText(const std::string& level, const AttemptResult& r) {
    std::printf("level %s: %s\n", level.c_str(), AttemptOutcomeName(r.outcome));
    if (r.outcome == AttemptOutcome::Error) {
        std::printf("  error: %s\n", r.error.c_str());
        return;
    }
    std::printf("  flips: %d\n  frames: %llu (%.2f s)\n", r.flips, static_cast<unsigned long long>(r.frames),
                static_cast<double>(r.frames) / 60.0);
    std::printf("  events sent:\n");
    for (const auto& e : r.events)
        std::printf("    %s %s score=%d%s\n", e.kind.c_str(), e.name.c_str(), e.score,
                    e.kind == "OnGameFinished" ? (e.complete ? " complete" : " failed") : "");
    if (r.sounds.empty()) return;
    std::printf("  sounds (seconds after the start tap):\n");
    for (const auto& s : r.sounds)
        std::printf("    %7.3f  %-12s volume %.2f%s\n", s.seconds, s.clip.c_str(), static_cast<double>(s.volume),
                    s.music ? "  (music)" : "");
}

// Unlike the text form, this writes flips, frames, pose and events after an error too. The "error"
// and "sounds" keys appear only when there is something to put in them, so a reader has to allow
// for their absence.
void PrintJson(const std::string& level, const AttemptResult& r) {
    nlohmann::json j;
    j["level"] = level;
    j["outcome"] = AttemptOutcomeName(r.outcome);
    if (r.outcome == AttemptOutcome::Error) j["error"] = r.error;
    j["flips"] = r.flips;
    j["frames"] = r.frames;
    j["pose"] = r.riderPose;
    j["events"] = nlohmann::json::array();
    for (const auto& e : r.events)
        j["events"].push_back({{"kind", e.kind}, {"name", e.name}, {"score", e.score}, {"complete", e.complete}});
    if (!r.sounds.empty()) {
        j["sounds"] = nlohmann::json::array();
        for (const auto& s : r.sounds)
            j["sounds"].push_back({{"seconds", s.seconds}, {"clip", s.clip}, {"volume", s.volume}, {"music", s.music}});
    }
    std::cout << j.dump(2) << "\n";
}

}  // namespace

int RunSim(const SimOptions& options) {
    // Every hold is parsed before the events file is opened, because opening truncates it: a
    // mistyped --hold returns 2 and leaves an earlier journal as it was.
    std::vector<HoldWindow> holds;
    for (const std::string& text : options.holds) {
        HoldWindow w;
        std::string error;
        if (!ParseHoldWindow(text, w, &error)) {
            std::fprintf(stderr, "rodeoflip sim: --hold: %s\n", error.c_str());
            return 2;
        }
        holds.push_back(w);
    }
    std::ofstream eventsFile;
    if (!options.events.empty() && options.events != "-") {
        eventsFile.open(options.events, std::ios::trunc);
        if (!eventsFile) {
            std::fprintf(stderr, "rodeoflip sim: --events %s: cannot be written\n", options.events.c_str());
            return 2;
        }
    }
    // With no --events this points at a stream that was never opened. That does no harm, as the
    // callback that writes through the pointer is set only when the option was given.
    std::ostream* events = options.events == "-" ? &std::cerr : &eventsFile;
    AttemptOptions attempt;
    if (!options.events.empty())
        attempt.events = [events](const nlohmann::json& e) { *events << e.dump() << "\n"; };
    attempt.maxSeconds = options.maxSeconds;
    attempt.logSounds = options.sounds;
    attempt.afterSeconds = options.afterSeconds;
    // The process ends once the outcome is printed (see commands.h): the
    // attempt's scenes are not torn down first.
    attempt.leaveEngineForExit = true;
    const AttemptResult r = PlayAttempt(options.level, holds, attempt);
    if (options.json)
        PrintJson(options.level, r);
    else
        PrintText(options.level, r);
    if (eventsFile.is_open()) eventsFile.close();
    return r.outcome == AttemptOutcome::Error ? 1 : 0;
}

void EndProcess(int code) {
    std::cout.flush();
    std::cerr.flush();
    // _Exit flushes nothing itself, so this empties every open C output stream, after cout has
    // handed over what it held. A failed flush only replaces a code of 0: a command that ended
    // with 1 still exits with 1.
    if (std::fflush(nullptr) != 0) code = code == 0 ? 2 : code;
    std::_Exit(code);
}

namespace {

// Plays every level once with the first of a few hold schedules that wins it.
int RunHeadlessDemo() {
    int won = 0, levels = 0;
    // The callback runs once for each level reported and keeps the tally; the comparison adds 1
    // for a Finish and 0 otherwise. Lost levels do not change the exit code: 3 of 5 won still
    // returns 0, and 1 is returned only when PlayHeadlessDemo itself gives false.
    const bool read = PlayHeadlessDemo([&](const std::string& level, const AttemptResult& r) {
        ++levels;
        won += r.outcome == AttemptOutcome::Finish;
        std::printf("%-10s %-8s flips %d in %.1f s\n", level.c_str(), AttemptOutcomeName(r.outcome), r.flips,
                    static_cast<double>(r.frames) / 60.0);
    });
    if (!read) return 1;
    std::printf("%d of %d levels won\n", won, levels);
    return 0;
}

}  // namespace

namespace {

// The game as a player starts it: the data directory claimed, the saved
// progress and the first scene, which carries on into the player's level
// (or asks what to do about a data directory another copy uses).
bool StartGame(Engine& engine, bool readOnly, std::string* error) {
    GameStartOptions options;
    options.readOnly = readOnly;
    return StartPlayerGame(engine, DataDir::Get(), options, error);
}

// The game without a window on the virtual clock: every scene it enters is
// printed with the moment it came in.
int RunHeadlessGame(double seconds, bool readOnly) {
    int code = 0;
    {
        // The inner block ends the engine's and the runner's lives before the store is closed and
        // the lock released below. Keep it, or scenes would be torn down after the store they may
        // use has gone.
        Engine engine;
        HeadlessRunner runner(engine);
        // The listener is added before StartGame, so that the first scene is printed as well.
        engine.scenes().sceneLoaded.AddListener([](Scene& scene) {
            std::printf("%7.2f s  scene %s (build index %d)\n", Time::unscaledTime(), scene.name().c_str(),
                        scene.buildIndex());
        });
        std::string error;
        if (!StartGame(engine, readOnly, &error)) {
            std::fprintf(stderr, "rodeoflip: %s\n", error.c_str());
            code = 1;
        } else if (AskingAboutDataDirInUse()) {
            code = kDataDirInUseExitCode;  // said in the log; nobody is there to choose
        } else {
            // The product is cut to whole frames: 2.51 seconds gives 150.6 and runs 150 frames.
            runner.RunFrames(static_cast<int>(seconds * 60));
            std::printf("%7.2f s  in %s\n", Time::unscaledTime(), engine.scenes().activeScene().name().c_str());
            engine.Quit();
        }
    }
    // The store is closed while the directory is still claimed, so that another copy cannot take
    // it over before this one has finished with it.
    KeyValueStore::Close();
    DataDirLock::Release();
    return code;
}

}  // namespace

int RunDemo() { return RunHeadlessDemo(); }

namespace {
// Lists the replay files, then hands the recorder an empty path. In RunPlay this comes before the
// fallback demo, which therefore starts with no recording path set.
void PrintRecorded(const char* command) {
    for (const auto& file : AttemptRecorder::Recorded())
        std::printf("rodeoflip %s: recorded %s\n", command, file.string().c_str());
    AttemptRecorder::RecordTo({});
}
}  // namespace

int RunScriptedSession(const RunOptions& options) {
    std::ifstream in(options.script);
    if (!in) {
        std::fprintf(stderr, "rodeoflip run: %s: cannot be read\n", options.script.c_str());
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    SessionScript script;
    std::string error;
    if (!ParseSessionScript(text.str(), options.script, script, &error)) {
        std::fprintf(stderr, "rodeoflip run: %s\n", error.c_str());
        return 2;
    }
    // Stays empty when --now was not given, and the session then receives no start time of its
    // own. Like the script, the text is checked before the events file is opened and truncated.
    std::optional<LocalDateTime> now;
    if (!options.now.empty()) {
        now = LocalDateTime::FromText(options.now);
        if (!now) {
            std::fprintf(stderr, "rodeoflip run: --now \"%s\" is not a date and time of the form 2026-12-31T23:59:00\n",
                         options.now.c_str());
            return 2;
        }
    }
    std::ofstream eventsFile;
    // Null stands for no journal; both the callback and the final flush test for it. The file
    // stream is declared outside the engine's block, so it is still there for anything journalled
    // while the engine is torn down.
    std::ostream* events = nullptr;
    if (options.events == "-") {
        events = &std::cout;
    } else if (!options.events.empty()) {
        eventsFile.open(options.events, std::ios::trunc);
        if (!eventsFile) {
            std::fprintf(stderr, "rodeoflip run: --events %s: cannot be written\n", options.events.c_str());
            return 2;
        }
        events = &eventsFile;
    }
    SessionResult result;
    {
        Engine engine;
        HeadlessRunner runner(engine);
        SessionOptions session;
        session.maxSeconds = options.maxSeconds;
        session.now = now;
        if (events) session.events = [events](const nlohmann::json& e) { *events << e.dump() << "\n"; };
        // The path is set before the game starts, because the first scene can carry on into a
        // level by itself.
        if (!options.record.empty()) AttemptRecorder::RecordTo(options.record);
        if (!StartGame(engine, options.readOnly, &error)) {
            std::fprintf(stderr, "rodeoflip run: %s\n", error.c_str());
            KeyValueStore::Close();
            DataDirLock::Release();
            return 1;
        }
        result = PlaySession(engine, runner, script, session);
        // A script can quit the game as one of its steps; Quit is called here only when that has
        // not happened already.
        if (!result.quit) engine.Quit();
    }
    KeyValueStore::Close();
    DataDirLock::Release();
    if (events) events->flush();
    // The recordings are listed before the result is looked at, so a session that failed at some
    // step still names the files it left.
    PrintRecorded("run");
    if (!result.ok) {
        std::fprintf(stderr, "rodeoflip run: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("played %s: %.2f game seconds, ending in %s%s\n", options.script.c_str(),
                static_cast<double>(result.frames) / 60.0, result.scene.c_str(), result.quit ? " (quit)" : "");
    return 0;
}

int RunPlay(const PlayOptions& options) {
    if (options.headless) return RunHeadlessGame(options.seconds, options.readOnly);
    WindowPlayOptions window;
    window.setup = [readOnly = options.readOnly](Engine& engine, std::string* error) {
        return StartGame(engine, readOnly, error);
    };
    if (!options.record.empty()) AttemptRecorder::RecordTo(options.record);
    std::string why;
    const int code = RunWindowedGame(window, &why);
    // Store and lock are given up before the exit code is examined, so they are no longer held
    // when the demo below takes over.
    KeyValueStore::Close();
    DataDirLock::Release();
    PrintRecorded("play");
    // When no window can be had, the demo's exit code becomes the command's, so a machine without
    // a display can still return 0.
    if (code == kNoWindowExitCode) {
        std::printf("rodeoflip: %s; running the headless demo\n", why.c_str());
        return RunHeadlessDemo();
    }
    if (code != 0 && !why.empty()) std::fprintf(stderr, "rodeoflip: %s\n", why.c_str());
    return code;
}

int RunReplay(const ReplayOptions& options) {
    std::string error;
    const std::optional<AttemptReplay> replay = AttemptReplay::Load(options.file, &error);
    if (!replay) {
        std::fprintf(stderr, "rodeoflip replay: %s\n", error.c_str());
        return 2;
    }
    // The namespace is needed: inside rf::app the plain name means the command's own options
    // record.
    rf::ReplayOptions playback;
    std::string why;
    ReplayOutcome outcome;
    if (options.window) {
        SdlWindowOptions window;
        window.title = "Rodeo Flip: replay of " + replay->level;
        const int windowCode = RunWithWindow(
            window,
            [&](Engine& engine, SdlWindow& sdl) {
                playback.engine = &engine;
                // This goes from true to false once and never back: after StepFor reports a closed
                // window it is not called again, and the engine is stepped directly. The frame
                // callback holds it by reference, which works because PlayReplay runs to its end
                // inside this lambda.
                bool open = true;
                playback.frame = [&](Engine&, double seconds) {
                    // A closed window lets the playback run on headless to its end.
                    if (open) open = sdl.StepFor(seconds);
                    else engine.Frame(seconds);
                };
                outcome = PlayReplay(*replay, playback);
            },
            &why);
        // The playback never ran in this case, so the outcome holds no result and must not be
        // read. Unlike RunPlay, there is no fall back to a headless run.
        if (windowCode == kNoWindowExitCode) {
            std::fprintf(stderr, "rodeoflip replay: no window (%s)\n", why.c_str());
            return 1;
        }
    } else {
        outcome = PlayReplay(*replay);
    }
    if (!outcome.warning.empty()) std::fprintf(stderr, "rodeoflip replay: warning: %s\n", outcome.warning.c_str());
    // Only the Same case reads outcome.played; the others explain themselves through outcome.why.
    // Error leaves the switch for the message below it and shares exit code 1 with Different, so
    // the two are told apart by their text.
    switch (outcome.status) {
        case ReplayOutcome::Status::Same:
            std::printf("replay %s: level %s, %s: as recorded\n", options.file.c_str(), replay->level.c_str(),
                        DescribeEnd(outcome.played->end).c_str());
            return 0;
        case ReplayOutcome::Status::LevelChanged:
            std::fprintf(stderr, "rodeoflip replay: %s: %s\n", options.file.c_str(), outcome.why.c_str());
            return 3;
        case ReplayOutcome::Status::Different:
            std::fprintf(stderr, "rodeoflip replay: %s: the playback differs from the recording: %s\n",
                         options.file.c_str(), outcome.why.c_str());
            return 1;
        case ReplayOutcome::Status::Error: break;
    }
    std::fprintf(stderr, "rodeoflip replay: %s: %s\n", options.file.c_str(), outcome.why.c_str());
    return 1;
}

}  // namespace rf::app
