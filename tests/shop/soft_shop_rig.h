// The skin shop of the soft currency in its own scene, as the game builds
// it: a fresh store (set up as each test needs before the scene loads), the
// game's build list, the shop scene loaded and its first frames run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/level_catalogue.h"
#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "scenes/soft_shop_scene.h"
#include "sdk/vuvavev_azi.h"
#include "shop/soft_manager.h"
#include "shop/soft_page_shop.h"
#include "shop/soft_shop.h"
#include "shop/soft_skin_manager.h"
#include "tests/hud/level_fixture.h"

namespace rf::test {

// The pages the scene sells, by name: page 0 "Ranch", 1 "Saloon", 2 "Haunted",
// three skins each.
inline const std::vector<std::vector<std::string>> kSoftPages{
    {"morvel_01", "morvel_02", "cowgirl_01"},
    {"cowgirl_02", "female_wench", "govenor"},
    {"pirate_seaman", "skeleton_01", "skeleton_03"},
};

class SoftShopTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        VuvavevAzi::ResetForNewRun();
        SoftManager::currentSoft = 0;
        Shop::displaySoftValue = 0;
        LevelsInfo::ForgetLoaded();
        ASSERT_TRUE(InstallGameScenes());
    }
    void TearDown() override {
        VuvavevAzi::ResetForNewRun();
        LevelsInfo::ForgetLoaded();
    }

    // Launch: the loader's start-up step, then the shop scene and its first frames.
    void Open(int frames = 30) {
        SoftManager::Init();
        LoadShopScene(frames);
    }
    void LoadShopScene(int frames = 30) {
        ASSERT_TRUE(engine.scenes().LoadScene(kSoftShopSceneName));
        runner.RunFrames(frames);
        ASSERT_NE(shop(), nullptr);
        ASSERT_NE(manager(), nullptr);
        ASSERT_NE(pager(), nullptr);
    }
    void RunSeconds(double s) { runner.RunFrames(static_cast<int>(s * 60 + 0.5)); }

    static Shop* shop() { return Shop::shop.Get(); }
    static SkinManager* manager() { return SkinManager::skinmanager.Get(); }
    static PageShop* pager() { return PageShop::pageShop.Get(); }
    static SkinManager::Skin& skin(int page, int index) { return *manager()->Find(page, index); }
    static ButtonShop& look(int page, int index) { return *skin(page, index).buttonShop.Get(); }
    static ButtonShop::buttonStates state(int page, int index) { return look(page, index).state; }
    static bool modelShown(int page, int index) { return skin(page, index).renderer.Get()->activeSelf(); }
    // The skin whose model the character wears, as (page, index); (-1, -1) for none or several.
    static std::pair<int, int> worn() {
        std::pair<int, int> at{-1, -1};
        int shown = 0;
        for (int p = 0; p < 3; ++p)
            for (int i = 0; i < 3; ++i)
                if (modelShown(p, i)) {
                    at = {p, i};
                    ++shown;
                }
        return shown == 1 ? at : std::pair<int, int>{-1, -1};
    }
    static std::string Balance() { return shop()->SoftCurrency.Get()->text; }
    // The design events sent, oldest first, with their scores.
    static std::vector<std::string> DesignEvents() {
        std::vector<std::string> out;
        for (const VuvavevAzi::SentEvent& e : VuvavevAzi::Sent())
            if (e.kind == "DesignEvent") out.push_back(e.name);
        return out;
    }
    static std::vector<int> DesignScores() {
        std::vector<int> out;
        for (const VuvavevAzi::SentEvent& e : VuvavevAzi::Sent())
            if (e.kind == "DesignEvent") out.push_back(e.score);
        return out;
    }
    // The build index of the level the player is on (the catalogue's first, on a fresh store).
    int LevelBuildIndex() {
        const auto info = LevelsInfo::GetLevelsInfo();
        return engine.scenes().IndexOf(info->AllScenes().at(static_cast<size_t>(info->GetCurrentSceneIndex())).sceneName);
    }
    // A real tap on a control at its centre on the screen.
    void TapOn(SceneObject& control) {
        const RectF r = RectOf(control).screenRect();
        runner.input().TapAtFrame(runner.frame() + 1, r.center());
        runner.RunFrames(3);
    }
    static void OwnAll(const std::vector<std::string>& names) {
        for (const std::string& n : names) KeyValueStore::SetInt(n, 1);
    }

    StoreScope store;
    Engine engine;
    HeadlessRunner runner{engine};
};

}  // namespace rf::test
