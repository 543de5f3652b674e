#include "app/screenshot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "game/game_controller.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/headless/headless.h"
#include "platform/render/png.h"
#include "platform/sdl/offscreen.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "tools/level/attempt.h"

namespace rf::app {
namespace {

// A store in a fresh folder, removed afterwards.
class ScratchStore {
public:
    ScratchStore() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rodeoflip-shot-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            dir_ = pattern;
            KeyValueStore::Open(dir_);
        }
    }
    ~ScratchStore() {
        KeyValueStore::Close();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

private:
    std::filesystem::path dir_;
};

int Fail(const std::string& why) {
    std::fprintf(stderr, "rodeoflip screenshot: %s\n", why.c_str());
    return 1;
}

}  // namespace

int RunScreenshot(const ScreenshotOptions& o) {
    if (o.level.empty()) return Fail("--level is required");
    if (o.out.empty()) return Fail("--out is required");
    if (o.frame < 1) return Fail("--frame must be 1 or more (got " + std::to_string(o.frame) + ")");
    if (o.width < 16 || o.height < 16 || o.width > 8192 || o.height > 8192)
        return Fail("--width and --height must be 16..8192 pixels (got " + std::to_string(o.width) + "x" +
                    std::to_string(o.height) + ")");
    if (o.startTapFrame < 0) return Fail("--tap-frame must be 0 or more");
    std::vector<HoldWindow> holds;
    for (const std::string& text : o.holds) {
        HoldWindow w;
        std::string why;
        if (!ParseHoldWindow(text, w, &why)) return Fail("--hold: " + why);
        holds.push_back(w);
    }
    if (!holds.empty() && o.startTapFrame == 0) return Fail("--hold needs --tap-frame (the holds count from the tap)");
    if (o.optionsTapFrame < 0) return Fail("--options-frame must be 0 or more");

    std::string error;
    OffscreenGl* gl = OffscreenGl::Shared(&error);
    if (!gl) return Fail(error);

    ScratchStore store;
    Engine engine;
    HeadlessRunner runner(engine);
    Input::SetScreenSize(o.width, o.height);
    // As the game plays it: a level that cannot be built falls back, with its notice.
    if (!InstallGameScenes(BrokenLevel::FallBack)) return Fail("the level catalogue could not be read");
    if (!engine.scenes().LoadScene(o.level)) return Fail("no level named \"" + o.level + "\" in the catalogue");

    for (int f = 1; f <= o.frame; ++f) {
        if (f == o.startTapFrame && GameController::instance.Get()) {
            // The holds count from the frame of the tap, as in a simulated attempt.
            const uint64_t tapFrame = runner.frame() + 1;
            for (const HoldWindow& h : holds)
                runner.input().HoldFrames(tapFrame + static_cast<uint64_t>(std::llround(h.start * 60)),
                                          tapFrame + static_cast<uint64_t>(std::llround(h.end * 60)));
            if (Button* start = GameController::instance.Get()->startJumpButton.Get()) start->Click();
        }
        if (f == o.optionsTapFrame) {
            Button* gear = nullptr;
            for (SceneObject* root : engine.scenes().activeScene().roots())
                if (SceneObject* g = root->FindDescendant("GearButton")) gear = g->GetComponent<Button>();
            if (!gear) return Fail("the level has no options gear");
            gear->Click();
        }
        if (f == o.frame) {
            if (!gl->MakeCurrent()) return Fail("the offscreen OpenGL context was lost");
            gl->renderer().SetOffscreenTarget(o.width, o.height);
            engine.SetRenderer(&gl->renderer());
        }
        runner.RunFrame();
    }
    engine.SetRenderer(nullptr);
    std::vector<uint8_t> rgba;
    if (!gl->renderer().ReadScreen(&rgba)) return Fail("the picture could not be read back");
    if (!WritePng(o.out, o.width, o.height, rgba, &error)) return Fail(error);
    std::printf("wrote %s (%dx%d, level %s, frame %d)\n", o.out.c_str(), o.width, o.height, o.level.c_str(),
                o.frame);
    return 0;
}

}  // namespace rf::app
