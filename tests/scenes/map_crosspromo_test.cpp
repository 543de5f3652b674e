// The map's MORE GAMES control, with the publisher's web service set: the
// list fetched from the stand-in service and one of its films played full
// screen over the map, drawn as a player sees it, closed by its control.
// Without the service the map has neither the control nor the film.
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/headless/headless.h"
#include "platform/http/http_client.h"
#include "platform/ui/widgets.h"
#include "platform/video/video_player.h"
#include "progression/map_controller.h"
#include "scenes/level_scene.h"
#include "sdk/crosspromo.h"
#include "sdk/vuvavev_azi.h"
#include "tests/game/game_fixture.h"
#include "tests/platform/render/render_fixture.h"
#include "tools/standin/sample_film.h"
#include "tools/standin/standin.h"

namespace rf {
namespace {

class MapCrosspromoTest : public ::testing::Test {
protected:
    void SetUp() override {
        Input::SetScreenSize(540, 960);
        ASSERT_TRUE(server.Start());
        // The films are made on the first request; made here, no fetch waits on it.
        for (const std::string& name : standin::SampleFilmNames()) ASSERT_FALSE(standin::SampleFilm(name).empty());
        CrosspromoController::client = &client;
    }
    void TearDown() override {
        UiDrawList::Current().Clear();
        CrosspromoController::client = nullptr;
        VuvavevAzi::dudadurSettings.reset();
        Time::SetTimeScale(1);
    }

    void Open(bool withService, bool debug = false) {
        auto settings = std::make_shared<DudadurSettings>();
        if (withService) settings->PublisherServiceUrl = server.baseUrl();
        settings->Debug = debug;
        settings->AppleStoreId = "1234567890";
        VuvavevAzi::dudadurSettings = settings;
        ASSERT_TRUE(InstallGameScenes());
        ASSERT_TRUE(engine.scenes().LoadScene("Map"));
        runner.RunFrame();
        ASSERT_NE(engine.FindObjectOfType<MapController>(), nullptr);
    }

    bool Pump(VideoPlayer* player, const std::function<bool()>& done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (client.pending() > 0) client.WaitForCompletion(std::chrono::milliseconds(20));
            player->WaitForPicture(std::chrono::milliseconds(20));
            runner.RunFrame();
            if (done()) return true;
        }
        return false;
    }

    standin::StandIn server;
    HttpClient client;
    test::StoreScope store;
    Engine engine;
    HeadlessRunner runner{engine};
};

TEST_F(MapCrosspromoTest, MoreGamesPlaysAFilmOfTheListFullScreenOverTheMap) {
    using testing_render::CaptureFrame;
    using testing_render::Describe;
    Open(true);
    SceneObject* more = engine.FindObject("MoreGamesButton");
    ASSERT_NE(more, nullptr);
    SceneObject* promo = engine.FindObject("Crosspromo");
    ASSERT_NE(promo, nullptr);
    SceneObject* screen = promo->FindDescendant("Screen");
    auto* player = promo->GetComponent<VideoPlayer>();
    EXPECT_FALSE(screen->activeSelf());

    more->GetComponent<Button>()->Click();
    ASSERT_TRUE(Pump(player, [&] { return player->framesShown() >= 24; }));
    EXPECT_TRUE(screen->activeSelf());
    EXPECT_EQ(server.CrosspromoAuthorizations(), std::vector<std::string>{"valid"});

    runner.RunFrame();
    const testing_render::Picture pic = CaptureFrame(540, 960);
    const RectF film = RectOf(*screen->FindDescendant("Picture")).screenRect();
    EXPECT_NEAR(film.size.y, 960, 2);  // as tall as the screen
    // Both sample films: sky in the top middle, ground in the bottom middle.
    const glm::ivec4 sky = pic.At(glm::vec2{film.center().x, film.min.y + film.size.y * 0.9f});
    const glm::ivec4 ground = pic.At(glm::vec2{film.center().x, film.min.y + film.size.y * 0.08f});
    const bool meadow = player->url.find("meadow_racer") != std::string::npos;
    if (meadow) {
        EXPECT_TRUE(testing_render::IsSky(sky)) << Describe(sky);
        EXPECT_TRUE(ground.g > ground.r + 40 && ground.g > ground.b + 40) << Describe(ground);
    } else {
        EXPECT_TRUE(sky.r > 100 && sky.b > 100 && sky.g < sky.r) << Describe(sky);  // a violet evening
        EXPECT_TRUE(ground.r > ground.g && ground.g > ground.b) << Describe(ground);  // brown earth
    }
    // The close control, top right, in its red.
    const RectF close = RectOf(*screen->FindDescendant("Close")).screenRect();
    const glm::ivec4 button = pic.At(glm::vec2{close.min.x + close.size.x * 0.08f, close.center().y});
    EXPECT_TRUE(testing_render::SameHue(button, {0.85f, 0.25f, 0.2f, 1}, 0.25f)) << Describe(button);

    // Closing it takes the film away and gives the map back its time.
    screen->FindDescendant("Close")->GetComponent<Button>()->Click();
    runner.RunFrames(3);
    EXPECT_FALSE(screen->activeSelf());
    EXPECT_TRUE(player->isPaused());
    EXPECT_EQ(Time::timeScale(), VuvavevAzi::timeScale);
}

// A developer's map (the settings' Debug on) plays a film as it opens, through
// the film test, with no tap; a player's map waits for MORE GAMES.
TEST_F(MapCrosspromoTest, ADevelopersMapPlaysAFilmAsItOpens) {
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        Open(true, debug);
        EXPECT_EQ(engine.FindObject("TestCrosspromo") != nullptr, debug);
        SceneObject* promo = engine.FindObject("Crosspromo");
        ASSERT_NE(promo, nullptr);
        auto* player = promo->GetComponent<VideoPlayer>();
        const bool played = Pump(player, [&] { return player->framesShown() >= 5; }, debug ? 3000 : 120);
        EXPECT_EQ(played, debug);
        EXPECT_EQ(promo->FindDescendant("Screen")->activeSelf(), debug);
        engine.scenes().UnloadAll();
        Time::SetTimeScale(1);
    }
}

TEST_F(MapCrosspromoTest, WithoutThePublishersServiceTheMapHasNoFilm) {
    Open(false);
    EXPECT_EQ(engine.FindObject("MoreGamesButton"), nullptr);
    EXPECT_EQ(engine.FindObject("Crosspromo"), nullptr);
    EXPECT_EQ(server.requests(), 0u);
}

}  // namespace
}  // namespace rf
