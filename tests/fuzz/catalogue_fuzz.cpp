// The catalogue's files: the input is read both as content/LevelsInfo.json
// (compliments, world names) and as a world file (scenes, medal conditions,
// scenery), the two shapes the seed corpus holds.
#include "game/level_catalogue.h"
#include "platform/assets/data_asset.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rf::fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = rf::fuzz::Text(data, size);
    std::string error;

    rf::LevelsInfo info;
    std::vector<std::string> worldNames;
    if (!rf::LoadJsonText(text, "LevelsInfo.json", [&](rf::JsonReader& r) { rf::LevelsInfo::Read(r, info, worldNames); },
                          &error))
        rf::fuzz::ExpectFileError("LevelsInfo.json", error);

    rf::WorldScriptable world;
    if (!rf::LoadJsonText(text, "worlds/fuzz.json", [&](rf::JsonReader& r) { rf::WorldScriptable::Read(r, world); },
                          &error)) {
        rf::fuzz::ExpectFileError("worlds/fuzz.json", error);
        return 0;
    }
    // What the game does with a loaded world: the medals' rewards and lookups by index.
    info.worlds.push_back(world);
    for (rf::WorldScriptable::Scene& scene : info.worlds.back().scenes) {
        scene.levelConditions.SetAutoGem();
        for (const auto& c : scene.levelConditions.WinConditions())
            if (c.bonusGem < 0) rf::fuzz::Broken("a medal pays a negative reward", scene.sceneName);
    }
    const int count = info.SceneCount();
    for (int i : {0, 1, count - 1, count, -1, 2 * count + 1}) {
        (void)info.GetSceneRightIndex(i);
        (void)info.WorldOfCatalogueIndex(i);
    }
    return 0;
}
