// Plays a session script on a headless engine whose game scenes are
// installed and whose first scene is loading: each step's inputs go to the
// scripted pointer, frame by frame on the virtual clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/local_clock.h"
#include "tools/session/session_journal.h"
#include "tools/session/session_script.h"

namespace rf {

class Engine;
class HeadlessRunner;

struct SessionOptions {
    double maxSeconds = 3600;     // the whole session, in game seconds
    // The local date and time at the start; it runs on with the unscaled
    // clock. None: the device's clock (until a script's clock step).
    std::optional<LocalDateTime> now;
    SessionJournal::Sink events;  // every journal entry, when set
};

struct SessionResult {
    bool ok = false;
    std::string error;  // "FILE:LINE: why" when a step could not be played
    uint64_t frames = 0;
    std::string scene;  // the active scene at the end
    bool quit = false;  // the script ended with quit
    std::string clock;  // the local date and time at the end, when the session set it
};

SessionResult PlaySession(Engine& engine, HeadlessRunner& runner, const SessionScript& script,
                          const SessionOptions& options);

}  // namespace rf
