// A level's best run as the store keeps it ("GhostRun_<level>"): a stored
// text the game reads back on every attempt. What it accepts must write back
// into a text it accepts again, and every pose along the path must be finite.
#include <cmath>

#include "game/ghost_run.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rf::fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const std::optional<rf::GhostRun> run = rf::GhostRun::FromJson(rf::fuzz::Text(data, size), &error);
    if (!run) {
        if (error.empty()) rf::fuzz::Broken("a refused ghost run gives no reason", "");
        return 0;
    }
    const std::string written = run->ToJson();
    if (!rf::GhostRun::FromJson(written, &error)) rf::fuzz::Broken("the run as written back is refused", error);
    const float length = run->step * static_cast<float>(run->path.size());
    for (float t : {0.0f, run->step * 0.5f, length * 0.5f, length - run->step * 0.25f, length, length + 1}) {
        if (const std::optional<rf::GhostRun::Pose> pose = run->PoseAt(t)) {
            const glm::vec3 p = pose->position;
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                rf::fuzz::Broken("a pose along the path is not finite", written);
        }
    }
    return 0;
}
