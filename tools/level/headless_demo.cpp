/*
 * Tries up to four hold schedules on every non-null catalogue scene, stopping at the first that
 * finishes, and passes the callback that scene's last result.
 */
#include "tools/level/headless_demo.h"

#include <vector>

#include "game/level_catalogue.h"

namespace rf {

bool PlayHeadlessDemo(const std::function<void(const std::string& level, const AttemptResult& result)>& onLevel) {
    auto info = LevelsInfo::GetLevelsInfo();
    if (!info) return false;
    const std::vector<std::vector<HoldWindow>> schedules = {
        {{1.0, 1.8}}, {{2.2, 3.0}}, {{1.0, 1.5}, {2.8, 3.3}}, {}};
    for (const auto& s : info->AllScenes()) {
        if (s.IsNull()) continue;
        AttemptResult r;
        for (const auto& holds : schedules) {
            // Overwritten on each try, so without a finish r is the try with no holds.
            r = PlayAttempt(s.sceneName, holds);
            if (r.outcome == AttemptOutcome::Finish) break;
        }
        onLevel(s.sceneName, r);
    }
    return true;
}

}  // namespace rf
