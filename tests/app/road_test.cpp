// One road through the game as a player takes it: launch, the splash, the
// first level (its start control tapped, a winning run of holds), the
// results panel, its Map button to the map, and the map's play button back
// into the level. Played twice: headless on the virtual clock, and in a real
// window under a private X server with the mouse (X input through XTest), the
// window on the same fixed clock. And the end of the first world: its last
// level won, the map flies to the second world, whose first stage plays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game_controller.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/headless/headless.h"
#include "platform/sdl/offscreen.h"
#include "platform/sdl/sdl_window.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "progression/splash_screen.h"
#include "progression/view_drag.h"
#include "scenes/level_scene.h"
#include "sdk/vuvavev_azi.h"
#include "tests/support/window_x11_driver.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

// Seconds after the start tap during which the screen is held; together
// they win level_01 with its gold for a new player, whose privacy dialog
// paused the game before the first tap.
const std::vector<std::pair<double, double>> kWinningHolds{
    {0.400, 1.783}, {2.350, 3.750}, {4.217, 5.450}, {6.083, 7.933}};

// What the road needs of a hand on the screen and of the frame loop.
struct Hand {
    std::function<void(glm::vec2 screen, bool down)> set;  // pixels, origin bottom-left
    std::function<void()> frame;                            // one frame of the game
};

SceneObject* FindInScenes(Engine& engine, const char* name, const char* under = nullptr) {
    for (Scene* scene : {&engine.scenes().activeScene(), &engine.scenes().persistentScene()})
        for (SceneObject* root : scene->roots()) {
            SceneObject* from = under ? root->FindDescendant(under) : root;
            if (!from) continue;
            if (SceneObject* o = from->name() == name ? from : from->FindDescendant(name)) return o;
        }
    return nullptr;
}

class Road {
public:
    Road(Engine& engine, Hand hand) : engine_(engine), hand_(std::move(hand)) {
        engine.scenes().sceneLoaded.AddListener([this](Scene& s) { scenes.push_back(s.name()); });
    }
    std::vector<std::string> scenes;

    std::string Active() { return engine_.scenes().activeScene().name(); }
    // Frames until `done`, at most `max`; false when it never held.
    bool Until(const std::function<bool()>& done, int max) {
        for (int i = 0; i < max; ++i) {
            if (done()) return true;
            hand_.frame();
        }
        return done();
    }
    // Presses and releases a control where it shows on screen.
    bool Tap(SceneObject* control) {
        if (!control) return false;
        const glm::vec2 at = RectOf(control).screenRect().center();
        hand_.set(at, true);
        hand_.frame();
        hand_.set(at, false);
        hand_.frame();
        return true;
    }
    // Holds the open sky (no control under it) over the given seconds after
    // a tap that has just clicked, on the fixed clock: the tap's frame is
    // second 0, as for the bot.
    void HoldsFromNow(const std::vector<std::pair<double, double>>& holds, double until) {
        const glm::vec2 sky{Input::screenWidth() * 0.5f, Input::screenHeight() * 0.5f};
        const int last = static_cast<int>(std::lround(until * 60));
        for (int f = 1; f < last; ++f) {
            bool down = false;
            for (const auto& [a, b] : holds) down |= f >= std::lround(a * 60) && f < std::lround(b * 60);
            hand_.set(sky, down);
            hand_.frame();
        }
    }

private:
    Engine& engine_;
    Hand hand_;
};

// Launch as a new player into `level`: the splash, the privacy dialog
// answered over it, the splash gone; then the start tap and a run of holds
// that wins. `won` says whether every step came; a step that does not comes
// back as a test failure.
void LaunchAndWin(Engine& engine, Road& road, const std::string& level,
                  const std::vector<std::pair<double, double>>& holds, double seconds, bool* won) {
    *won = false;
    VuvavevAzi::ResetForNewRun();
    ASSERT_TRUE(InstallGameScenes());
    ASSERT_TRUE(engine.scenes().LoadScene(0));
    ASSERT_TRUE(road.Until([&] { return road.Active() == level; }, 10)) << "in " << road.Active();
    ASSERT_NE(engine.FindObjectOfType<SplashScreen>(), nullptr) << "the splash covers the level's start";
    ASSERT_TRUE(road.Until([&] { return FindInScenes(engine, "Accept") != nullptr; }, 120));
    ASSERT_TRUE(road.Tap(FindInScenes(engine, "Accept")));
    road.Until([] { return false; }, 210);
    ASSERT_EQ(engine.FindObjectOfType<SplashScreen>(), nullptr);
    GameController* game = GameController::instance.Get();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(road.Tap(FindInScenes(engine, "StartButton")));
    road.HoldsFromNow(holds, seconds);
    ASSERT_TRUE(road.Until([&] { return game->state() == AttemptState::Finished; }, 60 * 8))
        << "the run ended " << AttemptStateName(game->state());
    *won = true;
}

// Launch to the map; the assertions are the same for both hands.
void PlayTheRoad(Engine& engine, Road& road) {
    bool won = false;
    LaunchAndWin(engine, road, "level_01", kWinningHolds, 9.0, &won);
    ASSERT_TRUE(won);

    SceneObject* map = FindInScenes(engine, "MapButton", "VictoryPanel");
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(road.Until([&] { return map->activeInHierarchy(); }, 60 * 4)) << "the results panel opens";
    EXPECT_EQ(KeyValueStore::GetInt("Stage0place", -1), 3) << "all three medals stored";
    ASSERT_TRUE(road.Tap(map));
    ASSERT_TRUE(road.Until([&] { return road.Active() == "Map"; }, 10)) << "in " << road.Active();
    EXPECT_EQ(KeyValueStore::GetString("GoFrom"), "level_01");
    EXPECT_EQ(road.scenes, (std::vector<std::string>{"Start", "level_01", "Map"}));

    // On the map the player's stage is selected; its play button plays it.
    SceneObject* play = FindInScenes(engine, "PlayButton");
    ASSERT_TRUE(road.Until([&] { return play && play->GetComponent<Button>()->IsInteractable(); }, 30));
    ASSERT_TRUE(road.Tap(play));
    ASSERT_TRUE(road.Until([&] { return road.Active() == "level_01"; }, 10)) << "in " << road.Active();
}

// The holds of a gold win of level_11, the last level of the first world.
const std::vector<std::pair<double, double>> kLastOfWorldOneHolds{
    {0.467, 1.900}, {2.417, 3.950}, {4.350, 6.350}, {6.450, 7.983},
    {8.350, 10.450}, {10.533, 12.050}, {12.383, 13.867}, {14.533, 16.000}};

class StoreScope {
public:
    StoreScope() { KeyValueStore::Open(dir_.Path()); }
    ~StoreScope() { KeyValueStore::Close(); }

private:
    test::TempDir dir_;
};

TEST(RoadTest, FromLaunchToTheMapHeadless) {
    StoreScope store;
    Engine engine;
    HeadlessRunner runner(engine);
    Road road(engine, {[&](glm::vec2 at, bool down) { runner.input().SetHeld(down, at); },
                       [&] { runner.RunFrame(); }});
    PlayTheRoad(engine, road);
    engine.scenes().UnloadAll();
}

TEST(RoadTest, TheLastLevelOfAWorldLeadsOverTheMapIntoTheNext) {
    StoreScope store;
    KeyValueStore::SetInt("LevelIndex", 9);  // level_11, the last of the first world
    Engine engine;
    HeadlessRunner runner(engine);
    Road road(engine, {[&](glm::vec2 at, bool down) { runner.input().SetHeld(down, at); },
                       [&] { runner.RunFrame(); }});
    bool won = false;
    LaunchAndWin(engine, road, "level_11", kLastOfWorldOneHolds, 17.0, &won);
    ASSERT_TRUE(won);
    SceneObject* next = FindInScenes(engine, "NextLevelButton", "VictoryPanel");
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(road.Until([&] { return next->activeInHierarchy() && next->GetComponent<Button>()->IsInteractable(); },
                           60 * 4));
    road.Until([] { return false; }, 60 * 3);  // the panel has popped in and paid its coins
    ASSERT_TRUE(road.Tap(next));

    // The next level lies in the second world: the map comes instead, and flies there.
    ASSERT_TRUE(road.Until([&] { return road.Active() == "Map"; }, 10)) << "in " << road.Active();
    EXPECT_EQ(KeyValueStore::GetInt("LevelIndex", -1), 10);
    road.Until([] { return false; }, 30);
    ASSERT_NE(ViewDrag::instance.Get(), nullptr);
    EXPECT_FALSE(ViewDrag::instance.Get()->enabled()) << "no dragging during the flight";
    EXPECT_EQ(KeyValueStore::GetInt("NewWorldOpened", -1), 0);
    road.Until([] { return false; }, 60 * 2);
    EXPECT_TRUE(ViewDrag::instance.Get()->enabled()) << "the flight is over";
    ASSERT_TRUE(road.Tap(FindInScenes(engine, "PlayButton")));
    ASSERT_TRUE(road.Until([&] { return road.Active() == "level_03"; }, 10))
        << "the second world opens with level_03; in " << road.Active();
    EXPECT_EQ(road.scenes, (std::vector<std::string>{"Start", "level_11", "Map", "level_03"}));
    engine.scenes().UnloadAll();
}

TEST(RoadTest, FromLaunchToTheMapInAWindowWithTheMouse) {
    using testing_window::X11Hand;
    using testing_window::Xvfb;
    if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed (./run-tests installs it)";
    OffscreenGl::ReleaseShared();
    Xvfb xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.Start(&error)) << error;
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    {
        SdlWindowOptions o;
        o.videoDriver = "x11";
        o.width = 270;
        o.height = 480;
        o.x = 0;
        o.y = 0;
        o.audio = false;
        o.rumble = false;
        o.vsync = false;
        o.fixedFrameSeconds = HeadlessRunner::kFrameSeconds;
        WindowOpenResult result;
        std::unique_ptr<SdlWindow> window = SdlWindow::Open(o, &result, &error);
        ASSERT_TRUE(window) << error;
        StoreScope store;
        Engine engine;
        window->Attach(engine);
        X11Hand hand;
        ASSERT_TRUE(hand.Open(xvfb.display(), &error)) << error;
        bool held = false;
        Road road(engine, {[&](glm::vec2 at, bool down) {
                               // Window points from the top-left; the window is at the screen's origin.
                               hand.MoveTo(static_cast<int>(at.x), Input::screenHeight() - 1 - static_cast<int>(at.y));
                               if (down != held) hand.Button(down);
                               held = down;
                               hand.Sync();
                           },
                           [&] { window->Step(); }});
        PlayTheRoad(engine, road);
        engine.scenes().UnloadAll();
    }
    if (old)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}  // namespace
}  // namespace rf
