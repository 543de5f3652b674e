#include "app/commands.h"

#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "game/level_catalogue.h"
#include "scenes/attempt.h"

namespace rf::app {
namespace {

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
}

void PrintJson(const std::string& level, const AttemptResult& r) {
    nlohmann::json j;
    j["level"] = level;
    j["outcome"] = AttemptOutcomeName(r.outcome);
    if (r.outcome == AttemptOutcome::Error) j["error"] = r.error;
    j["flips"] = r.flips;
    j["frames"] = r.frames;
    j["events"] = nlohmann::json::array();
    for (const auto& e : r.events)
        j["events"].push_back({{"kind", e.kind}, {"name", e.name}, {"score", e.score}, {"complete", e.complete}});
    std::cout << j.dump(2) << "\n";
}

}  // namespace

int RunSim(const SimOptions& options) {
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
    AttemptOptions attempt;
    attempt.maxSeconds = options.maxSeconds;
    const AttemptResult r = PlayAttempt(options.level, holds, attempt);
    if (options.json)
        PrintJson(options.level, r);
    else
        PrintText(options.level, r);
    return r.outcome == AttemptOutcome::Error ? 1 : 0;
}

int RunPlay(const PlayOptions&) {
    // No window backend yet: the headless demo plays every level once with
    // no holds and reports what happened.
    std::printf("rodeoflip: no window here; running the headless demo\n");
    auto info = LevelsInfo::GetLevelsInfo();
    if (!info) return 1;
    for (const auto& s : info->AllScenes()) {
        if (s.IsNull()) continue;
        const AttemptResult r = PlayAttempt(s.sceneName, {});
        std::printf("%-12s %-8s flips %d, %.1f s\n", s.sceneName.c_str(), AttemptOutcomeName(r.outcome), r.flips,
                    static_cast<double>(r.frames) / 60.0);
    }
    return 0;
}

}  // namespace rf::app
