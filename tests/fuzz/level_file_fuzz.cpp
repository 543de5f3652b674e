// The level file reader, and what the tools do with a level it accepts: the
// route and arc checks of check-level, and writing the level back out (which
// the reader must accept again, with the same pieces).
#include "game/level_data.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/level/level_checks.h"
#include "tools/level/level_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rf::fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* file = "levels/fuzz_level.json";
    std::string error;
    const std::optional<rf::LevelData> level = rf::ReadLevelDataText(rf::fuzz::Text(data, size), file, &error);
    if (!level) {
        rf::fuzz::ExpectFileError(file, error);
        return 0;
    }
    for (const std::string& problem : rf::CheckLevel(*level))
        if (problem.rfind(std::string(file) + ": ", 0) != 0) rf::fuzz::Broken("a check's line names no file", problem);

    const std::string written = rf::FormatLevelJson(rf::LevelToJson(*level));
    const std::optional<rf::LevelData> again = rf::ReadLevelDataText(written, file, &error);
    if (!again) rf::fuzz::Broken("the level as written back is refused", error + "\n" + written);
    if (again->pads.size() != level->pads.size() || again->ramps.size() != level->ramps.size() ||
        again->catapults.size() != level->catapults.size())
        rf::fuzz::Broken("the level as written back has other pieces", written);
    return 0;
}
