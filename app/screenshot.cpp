#include "app/screenshot.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "app/ad_shot.h"
#include "game/game_controller.h"
#include "game/level_catalogue.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/core/local_clock.h"
#include "platform/headless/headless.h"
#include "platform/render/png.h"
#include "platform/sdl/offscreen.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "shop/everyday_reward.h"
#include "scenes/shop_hud.h"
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

// "KEY=VALUE" into the store: a whole integer as an int, else a string.
bool ApplySet(const std::string& entry, std::string* why) {
    const size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) {
        *why = "--set takes KEY=VALUE (got \"" + entry + "\")";
        return false;
    }
    const std::string key = entry.substr(0, eq), value = entry.substr(eq + 1);
    char* end = nullptr;
    errno = 0;
    const long number = value.empty() ? 0 : std::strtol(value.c_str(), &end, 10);
    if (!value.empty() && end && *end == '\0' && errno == 0 && number >= INT32_MIN && number <= INT32_MAX)
        KeyValueStore::SetInt(key, static_cast<int>(number));
    else
        KeyValueStore::SetString(key, value);
    return true;
}

}  // namespace

int RunScreenshot(const ScreenshotOptions& o) {
    if (o.level.empty() && o.scene.empty()) return Fail("--level or --scene is required");
    if (!o.level.empty() && !o.scene.empty()) return Fail("give --level or --scene, not both");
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
    std::optional<LocalDateTime> now;
    if (!o.now.empty() && !(now = LocalDateTime::FromText(o.now)))
        return Fail("--now: \"" + o.now + "\" is not a local date and time of the form YYYY-MM-DDTHH:MM:SS");
    if (o.shopFrame < 0) return Fail("--shop-frame must be 0 or more");
    if (!o.ad.empty() && !IsAdShotKind(o.ad)) return Fail("--ad is interstitial, rewarded, banner or consent");

    // The GL driver loads on its own thread while the store and the level
    // are made; the context is made once the level is in (and the driver is
    // waited for on every way out, so the process never ends mid-load).
    OffscreenGl::StartLoadingDriver();
    struct DriverLoaded {
        ~DriverLoaded() { OffscreenGl::FinishLoadingDriver(); }
    } driverLoaded;

    ScratchStore store;
    std::optional<LocalClockHold> clock;
    if (now) {
        clock.emplace(*now);
        KeyValueStore::SetString(EverydayRewardController::kLastDayKey, now->AddDays(-1).ToText());
    }
    Engine engine;
    HeadlessRunner runner(engine);
    Input::SetScreenSize(o.width, o.height);
    for (const std::string& entry : o.sets)
        if (std::string why; !ApplySet(entry, &why)) return Fail(why);
    const LevelSceneOptions scene = o.tutorial ? LevelSceneOptions{} : LevelSceneOptions::ForLevelTools();
    // As the game plays it: a level that cannot be built falls back, with its notice.
    if (!InstallGameScenes(scene, BrokenLevel::FallBack)) return Fail("the level catalogue could not be read");
    if (o.tutorial) {
        const auto info = LevelsInfo::GetLevelsInfo();
        const int index = info ? info->GetSceneIndex(o.level) : -1;
        if (index >= 0) KeyValueStore::SetInt(LevelsInfo::kLevelIndexKey, index);
    }
    const std::string& name = o.scene.empty() ? o.level : o.scene;
    if (!engine.scenes().LoadScene(name))
        return Fail(std::string(o.scene.empty() ? "no level" : "no scene") + " named \"" + name + "\" in the build list");
    if (!o.ad.empty()) StartAdsForShot();
    // A level is built now, while the driver is still loading, rather than
    // at the start of the first frame: what a level shows does not depend on
    // the frame its build ran in. (The other scenes start animations from
    // the frame they are built in, so they are built in their first frame.)
    if (o.scene.empty()) engine.scenes().ApplyPendingLoad();
    std::string error;
    OffscreenGl* gl = OffscreenGl::Shared(&error);
    if (!gl) return Fail(error);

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
        if (f == o.shopFrame && !OpenLevelShop(o.shopPage, o.shopItem, &error)) return Fail(error);
        if (!o.ad.empty() && f == o.adFrame && !ShowAdForShot(o.ad, &error)) return Fail("--ad: " + error);
        // From the frame before the picture: what cameras draw into textures shows on screen a frame later.
        if (f == std::max(1, o.frame - 1)) {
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
    std::printf("wrote %s (%dx%d, %s %s, frame %d)\n", o.out.c_str(), o.width, o.height,
                o.scene.empty() ? "level" : "scene", name.c_str(), o.frame);
    return 0;
}

}  // namespace rf::app
