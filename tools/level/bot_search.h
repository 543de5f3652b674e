// The bot: plays a level headless and looks for hold schedules that finish
// it with as many flips as it can. The catalogue check built on it
// (`rodeoflip validate`) is in bot_report.h; the forked children it plays in
// come from process_pool.h.
//
// The search goes arc by arc. An arc runs from one kick (a pad, a ramp's
// launch, a catapult's throw) to the next kick or the horse. The holds of an
// arc are planned on the rider's spin model to turn it 1, 2, 3 ... whole
// turns, the most first, from how the arc goes without a hold (its plain
// try, in a forked child); of the holds planned for a turn count, the kind
// that last reached an arc's goal comes first. The playing process keeps a forked copy of itself
// at the arc's start and plays the first planned hold itself: when it
// reaches the next kick with flips gained and the plain try of the next arc
// (which that arc's planning needs anyway) shows the rider can go on from
// there, the search goes on with the next arc; otherwise the copy is woken,
// takes what was learnt and plays the next hold. Should a hold that reached
// that goal lead nowhere later on, the copy tries the rest (in forked
// children, several at once on a machine with cores to spare, counting as if
// one by one) and follows the best of them, passing over any that arrived
// where the dead end did at about the same moment (a spin hardly moves the
// rider's path, so such a landing goes the same way). So every arc's start
// is kept as a snapshot and no attempt is replayed from the start tap; the
// engine is one per process, which is why the copies are processes, not
// threads.
//
// The schedule found is replayed with PlayAttempt in a fresh engine: what
// the bot reports is what that replay did.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/level/attempt.h"

namespace rf {

struct BotRun {
    AttemptOutcome outcome = AttemptOutcome::Error;
    int flips = 0;
    uint64_t frames = 0;             // from the start tap to the outcome
    std::vector<HoldWindow> holds;   // seconds after the start tap, as `rodeoflip sim --hold` takes them
};

struct BotOptions {
    double maxSeconds = 60;   // game seconds an attempt may take
    double maxArcSeconds = 8; // game seconds from one kick to the next before a try is given up
    int jobs = 1;             // tries run at once (forked processes); with more than one, spare cores try later holds early
    int followPerArc = 3;     // candidates of one arc followed further before giving up on it
    int maxTries = 1000;      // tries (one arc each) the whole search may spend
    bool trace = false;       // print every arc's tries to stderr
};

struct BotReport {
    std::string level;
    std::string error;  // the level could not be played at all
    BotRun plain;       // no holds at all
    BotRun best;        // the schedule with the most flips that finishes (replayed)
    int searchFlips = 0;         // flips the search expected of `best`
    bool replayMatches = false;  // the replay gave the search's outcome and flips
    int arcs = 0;                // arcs of the best run
    int tries = 0;               // one-arc tries the search ran
};

// Searches `level` (a catalogue scene name). Needs no engine and no open
// store (each try plays with a throwaway in-memory store).
BotReport RunBot(std::string_view level, const BotOptions& options = {});

}  // namespace rf
