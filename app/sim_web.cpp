// The web build's `sim`, run by node: one level attempt with scripted holds,
// played by the same code as the native `rodeoflip sim`, printed as the same
// JSON (the fields the two builds are compared on: outcome, flips, frames and
// the rider's final pose). The physics comparison
// (tools/web/compare-physics) runs both and holds them to each other.
//
// usage: node rodeoflip_sim.js --content-dir DIR --level NAME [--hold START:END]...
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/assets/data_asset.h"
#include "tools/level/attempt.h"

int main(int argc, char** argv) {
    std::string level;
    std::vector<rf::HoldWindow> holds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "rodeoflip_sim: %s needs a value\n", arg.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--content-dir") {
            rf::SetContentDir(value);
        } else if (arg == "--level") {
            level = value;
        } else if (arg == "--hold") {
            rf::HoldWindow w;
            std::string error;
            if (!rf::ParseHoldWindow(value, w, &error)) {
                std::fprintf(stderr, "rodeoflip_sim: --hold: %s\n", error.c_str());
                return 2;
            }
            holds.push_back(w);
        } else {
            std::fprintf(stderr, "rodeoflip_sim: unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    if (level.empty()) {
        std::fprintf(stderr, "usage: rodeoflip_sim --content-dir DIR --level NAME [--hold START:END]...\n");
        return 2;
    }
    const rf::AttemptResult r = rf::PlayAttempt(level, holds);
    nlohmann::json j;
    j["level"] = level;
    j["outcome"] = rf::AttemptOutcomeName(r.outcome);
    if (r.outcome == rf::AttemptOutcome::Error) j["error"] = r.error;
    j["flips"] = r.flips;
    j["frames"] = r.frames;
    j["pose"] = r.riderPose;
    std::printf("%s\n", j.dump().c_str());
    return r.outcome == rf::AttemptOutcome::Error ? 1 : 0;
}
