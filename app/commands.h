// The sub-commands of the rodeoflip executable.
#pragma once

#include <string>
#include <vector>

namespace rf::app {

// A headless game's exit status when another copy of the game plays on its
// data directory (and --read-only was not given): nobody is there to choose.
inline constexpr int kDataDirInUseExitCode = 4;

struct PlayOptions {
    bool headless = false;  // no window: run on the virtual clock and print the scenes entered
    double seconds = 10;    // how long a headless game runs, in game seconds
    bool readOnly = false;  // on a data directory in use, play without saving instead of asking
    std::string record;     // every attempt's replay goes here (the n-th with "-n" before the extension)
};

struct SimOptions {
    std::string level;
    std::vector<std::string> holds;  // "START:END" in seconds after the start tap
    double maxSeconds = 60;
    bool json = false;
    bool sounds = false;       // list the sounds heard, with their moments
    double afterSeconds = 0;   // play on after the outcome
    std::string events;        // the attempt's journal as JSON lines; "-" for standard output
};

struct RunOptions {
    std::string script;      // the session script
    std::string events;      // JSON lines of the session's journal; "-" for standard output
    double maxSeconds = 3600;  // the whole session, in game seconds
    std::string now;           // local date and time at the start, "YYYY-MM-DDTHH:MM:SS"; "" = the device's
    bool readOnly = false;     // on a data directory in use, play without saving instead of asking
    std::string record;        // every attempt's replay goes here (the n-th with "-n" before the extension)
};

struct ReplayOptions {
    std::string file;     // the replay
    bool window = false;  // play it back in a window, at the speed it was played
};

int RunPlay(const PlayOptions& options);
// Plays the whole game headless from its first scene on the data directory,
// driven by a session script. 0: played; 1: a step could not be played;
// 2: the script or the events file could not be used.
int RunScriptedSession(const RunOptions& options);
// Plays every level once with the bot's holds, headless.
int RunDemo();
// Plays one attempt headless and prints its outcome. Leaves the attempt's
// engine standing: the process is to end right after, with EndProcess.
int RunSim(const SimOptions& options);
// Ends the process at once with `code` once standard output and error are
// flushed, without running destructors: for a command that has written all
// it writes and holds no saved data that could be lost (a code of 0 becomes 2
// when the output cannot be flushed).
[[noreturn]] void EndProcess(int code);
// Plays a recorded attempt back. 0: it ended as recorded; 1: it ended
// otherwise, or cannot be played; 2: the file cannot be read; 3: the level
// has changed since it was recorded.
int RunReplay(const ReplayOptions& options);

}  // namespace rf::app
