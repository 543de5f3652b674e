// A level the reader accepts, built into its scene and played for a moment:
// the scene builder, the pieces' components, the physics world and the first
// second of the rider's flight all take whatever the reader let through.
#include "game/game_controller.h"
#include "game/level_data.h"
#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/render/draw_list.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "sdk/vuvavev_azi.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rf::fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Named as a catalogue level, so its medals are found as the game finds them.
    const std::optional<rf::LevelData> level =
        rf::ReadLevelDataText(rf::fuzz::Text(data, size), "levels/level_01.json", nullptr);
    if (!level) return 0;
    rf::KeyValueStore::OpenInMemory();
    {
        rf::UiDrawList::NotWanted noDrawing;
        rf::VuvavevAzi::ResetForNewRun();
        rf::Engine engine;
        rf::HeadlessRunner runner(engine);
        engine.scenes().SetBuildList({{"level_01", [&](rf::Scene& scene) {
                                           rf::BuildLevelScene(scene, *level, rf::LevelSceneOptions::ForLevelTools());
                                       }}});
        if (engine.scenes().LoadScene(0)) {
            runner.RunFrames(3);
            if (rf::GameController* gc = rf::GameController::instance.Get(); gc && gc->startJumpButton) {
                gc->startJumpButton->Click();
                runner.input().HoldFrames(runner.frame() + 10, runner.frame() + 40);
                runner.RunFrames(60);
            }
        }
        engine.scenes().UnloadAll();
    }
    rf::KeyValueStore::Close();
    return 0;
}
