// Playing a recorded attempt again (see game/attempt_replay.h): the level is
// built as the level tools build it, on a throwaway store, and driven frame by
// frame with the recording's seconds, time scales, start tap and holds. The
// attempt the level's own recorder makes of the playback is compared with the
// recording: the same build reaches the same end, bit for bit.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "game/attempt_replay.h"

namespace rf {

class Engine;

struct ReplayOutcome {
    enum class Status {
        Same,          // the playback ended as the recording did
        Different,     // it ended otherwise (what differs is in `why`)
        LevelChanged,  // the level's content is not what was recorded; not played
        Error,         // the level cannot be played (why)
    };
    Status status = Status::Error;
    std::string why;
    std::string warning;                  // the recording is of another build
    std::optional<AttemptReplay> played;  // the playback's own recording
};

struct ReplayOptions {
    // Runs one frame of the engine for this many seconds (the window draws
    // and shows it); empty: headless.
    std::function<void(Engine&, double seconds)> frame;
    // A window gives the engine an engine of its own: when set, the playback
    // runs on it instead of a fresh headless one.
    Engine* engine = nullptr;
};

ReplayOutcome PlayReplay(const AttemptReplay& replay, const ReplayOptions& options = {});

// "win 5 flips, 431 frames, base at (x, y, z) turned (w, x, y, z)" with the
// numbers exactly.
std::string DescribeEnd(const AttemptReplay::End& end);

}  // namespace rf
