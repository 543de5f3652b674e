// The catalogue check (`rodeoflip validate`): the catalogue's own checks,
// then the bot on every level, each level in its own forked process; the
// verdict on each level and the table validate prints.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/level_catalogue.h"
#include "tools/level/bot_search.h"
#include "tools/level/process_pool.h"

namespace rf {

struct LevelVerdict {
    std::string level;
    int world = 0;  // index into the catalogue's worlds
    std::string worldName;
    WorldScriptable::LevelCondition conditions;
    BotReport bot;
    bool won = false;          // finished with every required medal
    int medals = 0;            // medals the best run reaches (0: none, 3: gold)
    bool goldEarned = false;   // the best run reaches gold (true when no gold is offered)
    std::vector<std::string> problems;  // why the level fails, "<file>: <json path>: <reason>" or plain text
    std::vector<std::string> notes;     // worth knowing, not failures
    double seconds = 0;        // wall time of this level's check
    bool ok() const { return won && goldEarned && problems.empty(); }
};

struct CatalogueReport {
    std::vector<LevelVerdict> levels;    // in catalogue order
    std::vector<std::string> problems;   // about the catalogue as a whole
    int tries = 0;
    double seconds = 0;                  // wall time
    bool ok() const;
};

struct ValidateOptions {
    int jobs = DefaultJobs();         // levels checked at once (forked processes)
    std::vector<std::string> levels;  // only these scenes; empty: the whole catalogue
    BotOptions bot;
    // Called as levels finish: done so far, total, the level just done.
    std::function<void(int done, int total, const LevelVerdict& verdict)> onLevelDone;
};

// Runs CheckCatalogue, then the bot on every level: a level fails when it
// has a check problem, cannot be won (finished with its required medals), or
// its gold cannot be earned.
CatalogueReport ValidateCatalogue(const ValidateOptions& options = {});

// The table `rodeoflip validate` prints: one row per level, then the
// problems, then a summary line.
std::string FormatCatalogueReport(const CatalogueReport& report);

}  // namespace rf
