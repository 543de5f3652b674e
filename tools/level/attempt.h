// One level attempt played headless from the first tap to death, fall or
// finish, with scripted holds. The sim command, the tests and the bot use it.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <functional>

#include <string>
#include <string_view>
#include <vector>

#include "sdk/vuvavev_azi.h"

namespace rf {

struct HoldWindow {
    double start = 0;  // seconds after the start tap
    double end = 0;    // seconds after the start tap
};

enum class AttemptOutcome { Finish, Death, Fall, Timeout, Error };
const char* AttemptOutcomeName(AttemptOutcome outcome);

struct AttemptResult {
    AttemptOutcome outcome = AttemptOutcome::Error;
    std::string error;  // why, for Error
    int flips = 0;
    uint64_t frames = 0;  // frames played from the start tap to the outcome
    // The rider's base body at the outcome: position x, y, z, then rotation
    // w, x, y, z (zeros without a rider). Two builds that play alike end
    // with the same bits here.
    std::array<float, 7> riderPose{};
    std::vector<VuvavevAzi::SentEvent> events;  // what reached the publisher facade
    // What was heard, when sounds are logged: each play in order.
    struct Sound {
        std::string clip;
        bool music = false;
        float volume = 1;   // the play's own volume, 0..1
        double seconds = 0; // game seconds after the start tap (negative: before it)
    };
    std::vector<Sound> sounds;
};

// The longest attempt, and the latest hold, an attempt plays: an hour of game time.
inline constexpr double kMaxAttemptSeconds = 3600;

struct AttemptOptions {
    double maxSeconds = 60;      // game seconds before giving up, at most kMaxAttemptSeconds
    double settleSeconds = 0.5;  // waited before the start tap
    bool logSounds = false;      // fill AttemptResult::sounds
    double afterSeconds = 0;     // game seconds played on after the outcome (the results panel pays its medals)
    // Every entry of the attempt's journal (see tools/session/session_journal.h), when set.
    std::function<void(const nlohmann::json&)> events;
    // The attempt's engine and scenes are left standing when it ends, not
    // torn down: for a process that ends right after the attempt without
    // running destructors (`rodeoflip sim`). The store is closed all the same;
    // nothing is kept from the engine (an attempt saves nothing).
    bool leaveEngineForExit = false;
};

// Parses "1.2:1.8" into a window; false with a reason on bad text.
bool ParseHoldWindow(std::string_view text, HoldWindow& out, std::string* error);

// Plays one attempt of `level` in a fresh engine with a throwaway store.
AttemptResult PlayAttempt(std::string_view level, const std::vector<HoldWindow>& holds,
                          const AttemptOptions& options = {});

// An empty store in memory for as long as it lives: a simulated or replayed
// attempt never touches the player's progress, nor the disk.
class ThrowawayStore {
public:
    ThrowawayStore();
    ThrowawayStore(const ThrowawayStore&) = delete;
    ThrowawayStore& operator=(const ThrowawayStore&) = delete;
    ~ThrowawayStore();
};

}  // namespace rf
