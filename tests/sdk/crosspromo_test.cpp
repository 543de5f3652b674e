// Cross-promotion on the headless engine against the stand-in service: the
// list fetched with its "Authorization", cut piece by piece, only http and
// https URLs kept; a fetch asked for while one is pending ignored; every
// fault of the service answered without harm while the frames go on; a film
// played full screen over the paused game until it ends or is closed; the
// test component; and the error lines of a missing controller, player or list.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "platform/http/http_client.h"
#include "platform/ui/widgets.h"
#include "platform/video/video_file.h"
#include "platform/video/video_player.h"
#include "scenes/crosspromo_screen.h"
#include "sdk/crosspromo.h"
#include "tests/hud/level_fixture.h"
#include "tools/standin/sample_film.h"
#include "tools/standin/standin.h"

namespace rf {
namespace {

using standin::Fault;

TEST(CrosspromoText, CutHttpRemovesTheMemberNameAndDropsTheLastCharacter) {
    struct Case {
        const char* piece;
        const char* cut;
    };
    const Case cases[] = {
        // Between other members: the bare URL.
        {R"("video_url":"http://cdn.example/a.mp4")", "http://cdn.example/a.mp4"},
        // The first member of its object: the brace stays in front.
        {R"({"video_url":"http://cdn.example/a.mp4")", "{http://cdn.example/a.mp4"},
        // The last member: the closing quote stays at the end.
        {R"("video_url":"http://cdn.example/a.mp4"})", "http://cdn.example/a.mp4\""},
        // First and last of a one-member object.
        {R"({"video_url":"http://x/y"})", "{http://x/y\""},
        // Every occurrence goes.
        {R"("video_url":""video_url":"http://x/y")", "http://x/y"},
        // Nothing to remove: only the last character goes.
        {"abc", "ab"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CrosspromoController::CutHTTP(c.piece), c.cut) << c.piece;
}

TEST(CrosspromoText, Base64AndWhichUrlsArePlayed) {
    struct Encoded {
        const char* plain;
        const char* base64;
    };
    for (const Encoded& e : {Encoded{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                             {"v1:1700000000", "djE6MTcwMDAwMDAwMA=="}, {"\xc3\xa9", "w6k="}})
        EXPECT_EQ(CrosspromoController::Base64Encode(e.plain), e.base64) << e.plain;

    struct Url {
        const char* url;
        bool played;
    };
    const Url urls[] = {
        {"http://cdn.example/a.mp4", true},
        {"https://cdn.example/a.mp4?x=1&y=2", true},
        {"HTTPS://CDN.EXAMPLE/A.MP4", true},
        {"{http://cdn.example/a.mp4", false},   // a first member's cut
        {"http://cdn.example/a.mp4\"", false},  // a last member's cut
        {"ftp://cdn.example/a.mp4", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"http://cdn.example/a b.mp4", false},
        {"", false},
    };
    for (const Url& u : urls) EXPECT_EQ(CrosspromoController::IsPlayableUrl(u.url), u.played) << u.url;
}

TEST(CrosspromoText, TheListsPlayableUrlsAreItsCutPiecesBetweenCommas) {
    struct Case {
        const char* body;
        std::vector<std::string> urls;
    };
    const Case cases[] = {
        // As the service sends it: each URL between other members.
        {R"({"data":[{"id":1,"video_url":"http://cdn.example/a.mp4","title":"A"},)"
         R"({"id":2,"video_url":"https://cdn.example/b.mp4","title":"B"}]})",
         {"http://cdn.example/a.mp4", "https://cdn.example/b.mp4"}},
        // A first or last member keeps a brace or a quote and is skipped.
        {R"([{"video_url":"http://cdn.example/a.mp4","id":1},{"id":2,"video_url":"http://cdn.example/b.mp4"}])", {}},
        // Pieces that do not name the member, empty pieces, no body at all.
        {R"(,,"title":"http://cdn.example/c.mp4",)", {}},
        {"", {}},
        // A piece with the name only in its text is still cut: it loses its last character.
        {"http://cdn.example/video_url.mp4,", {"http://cdn.example/video_url.mp"}},
    };
    for (const Case& c : cases) EXPECT_EQ(CrosspromoController::ReadVideoList(c.body), c.urls) << c.body;
}

HttpClientOptions Quick() {
    HttpClientOptions o;
    o.connectTimeout = std::chrono::milliseconds(2000);
    o.totalTimeout = std::chrono::milliseconds(700);
    o.maxResponseBytes = 64 * 1024;
    return o;
}

// A level world with the stand-in service, the settings naming it, and the
// cross-promotion object built as the map builds it.
class CrosspromoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        // The films are made on the first request; made here, no fetch waits on it.
        for (const std::string& name : standin::SampleFilmNames()) ASSERT_FALSE(standin::SampleFilm(name).empty());
        auto settings = std::make_shared<DudadurSettings>();
        settings->PublisherServiceUrl = server.baseUrl() + "/";
        settings->AppleStoreId = "1234567890";
        VuvavevAzi::dudadurSettings = settings;
        CrosspromoController::client = &client;
        world.Load("Level1");
    }
    void TearDown() override {
        CrosspromoController::client = nullptr;
        VuvavevAzi::dudadurSettings.reset();
        Time::SetTimeScale(1);
    }

    CrosspromoController* Build() {
        controller = BuildCrosspromo();
        player = controller->videoPlayer.Get();
        player->fetchOptions = Quick();
        player->fetchOptions.maxResponseBytes = size_t{4} << 20;
        return controller;
    }

    // Frames until `done`, letting the network and the decoder catch up between them.
    bool Pump(const std::function<bool()>& done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (client.pending() > 0) client.WaitForCompletion(std::chrono::milliseconds(20));
            if (player) player->WaitForPicture(std::chrono::milliseconds(20));
            world.runner.RunFrame();
            if (done()) return true;
        }
        return false;
    }

    // A film asked for that cannot be played: its screen ends by itself, once,
    // and the game's clock runs at its own speed again.
    void ExpectTheFilmEndsAtOnce() {
        int finished = 0;
        SdkCrosspromo::ShowVideo([&] { ++finished; });
        ASSERT_TRUE(Pump([&] { return finished == 1; }));
        world.runner.RunFrames(2);
        EXPECT_FALSE(Screen()->activeSelf());
        EXPECT_EQ(Time::timeScale(), VuvavevAzi::timeScale);
    }

    // LoadVideo and its answer: 1 true, 0 false; -1 when it never came.
    int Load() {
        int result = -1;
        controller->LoadVideo([&](bool ok) { result = ok ? 1 : 0; });
        Pump([&] { return result >= 0; }, 1000);
        return result;
    }

    SceneObject* Screen() { return controller->object().FindDescendant("Screen"); }

    standin::StandIn server;
    test::LevelWorld world;
    HttpClient client{Quick()};
    CrosspromoController* controller = nullptr;
    VideoPlayer* player = nullptr;
};

TEST_F(CrosspromoTest, TheListIsFetchedWithItsAuthorizationAndAppendedOnEveryFetch) {
    Build();
    EXPECT_EQ(CrosspromoController::instance.Get(), controller);
    EXPECT_EQ(controller->url, server.baseUrl() + "/v1/crosspromo/app.rodeoflip.game/1234567890");
    EXPECT_FALSE(player->isPlaying());

    LogCapture log;
    int answers = 0, ignored = 0;
    controller->LoadVideo([&](bool ok) { answers += ok; });
    EXPECT_TRUE(controller->WaitForRequest());
    controller->LoadVideo([&](bool) { ++ignored; });  // during the fetch: ignored
    ASSERT_TRUE(Pump([&] { return answers == 1; }));
    EXPECT_FALSE(controller->WaitForRequest());
    const std::vector<std::string> films = {server.baseUrl() + "/v1/videos/meadow_racer.mp4",
                                            server.baseUrl() + "/v1/videos/barn_stack.mp4"};
    EXPECT_EQ(controller->videoURLs, films);
    EXPECT_EQ(server.CrosspromoAuthorizations(), std::vector<std::string>{"valid"});

    // A second fetch appends the list again.
    EXPECT_EQ(Load(), 1);
    EXPECT_EQ(controller->videoURLs.size(), 4u);
    EXPECT_EQ(controller->videoURLs[2], films[0]);
    world.RunSeconds(0.5);
    EXPECT_EQ(ignored, 0);
    EXPECT_EQ(server.CrosspromoAuthorizations().size(), 2u);
    // The Authorization value is never logged.
    for (const LogLine& line : log.Lines()) {
        EXPECT_EQ(line.text.find("Basic"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("djE6"), std::string::npos) << line.text;
    }
}

TEST_F(CrosspromoTest, OnlyHttpAndHttpsUrlsOfTheListAreKeptAndEveryOtherIsLogged) {
    // A service whose list holds, besides two good films, a first member, a
    // last member and URLs of other schemes.
    httplib::Server list;
    list.set_keep_alive_max_count(1);  // one request a connection: the stop waits on none
    list.Get("/list", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(
            R"j({"data":[{"id":1,"video_url":"http://127.0.0.1:9/a.mp4","t":"A"},)j"
            R"j({"video_url":"http://127.0.0.1:9/first.mp4","id":2},)j"
            R"j({"id":3,"video_url":"http://127.0.0.1:9/last.mp4"},)j"
            R"j({"id":4,"video_url":"file:///etc/passwd","t":"D"},)j"
            R"j({"id":5,"video_url":"ftp://127.0.0.1/e.mp4","t":"E"},)j"
            R"j({"id":6,"video_url":"javascript:alert(1)","t":"F"},)j"
            R"j({"id":7,"video_url":"https://127.0.0.1:9/g.mp4","t":"G"}]})j",
            "application/json");
    });
    const int port = list.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { list.listen_after_bind(); });
    while (!list.is_running()) std::this_thread::yield();

    Build();
    controller->url = "http://127.0.0.1:" + std::to_string(port) + "/list";
    LogCapture log;
    EXPECT_EQ(Load(), 1);
    EXPECT_EQ(controller->videoURLs, (std::vector<std::string>{"http://127.0.0.1:9/a.mp4", "https://127.0.0.1:9/g.mp4"}));
    for (const char* skipped : {"{http://127.0.0.1:9/first.mp4", "http://127.0.0.1:9/last.mp4\"", "file:///etc/passwd",
                                "ftp://127.0.0.1/e.mp4", "javascript:alert(1)"})
        EXPECT_TRUE(log.Contains(LogLevel::Error, std::string("skipped a video URL that is not a plain http or https URL: \"") +
                                                      skipped + "\""))
            << skipped;
    EXPECT_EQ(log.Count(LogLevel::Error), 5u);
    list.stop();
    serving.join();
}

TEST_F(CrosspromoTest, EachFaultOfTheServiceLeavesTheListAsItWasWhileTheGamePlaysOn) {
    Build();
    ASSERT_EQ(Load(), 1);
    ASSERT_EQ(controller->videoURLs.size(), 2u);
    struct Case {
        Fault fault;
        int result;  // what LoadVideo answers
    };
    // Garbage is a body without any "video_url", and the wrong content type
    // comes with the list written with its members in another order (each
    // URL last in its object, so each is cut with its quote and skipped):
    // both fetches succeed and add nothing.
    for (const Case c : {Case{Fault::Status500, 0}, {Fault::Stall, 0}, {Fault::Garbage, 1}, {Fault::Huge, 0},
                         {Fault::Reset, 0}, {Fault::ContentType, 1}, {Fault::Trickle, 0}}) {
        SCOPED_TRACE(standin::FaultName(c.fault));
        server.SetFault(c.fault, 1);
        LogCapture log;
        const uint64_t frame = world.runner.frame();
        const double played = Time::time();
        EXPECT_EQ(Load(), c.result);
        EXPECT_GT(world.runner.frame(), frame);  // frames went on while it waited
        EXPECT_GT(Time::time(), played);
        EXPECT_FALSE(controller->WaitForRequest());
        EXPECT_EQ(controller->videoURLs.size(), 2u);
        if (c.result == 0) {
            EXPECT_EQ(log.Count(LogLevel::Error), 1u);
        }
    }
    // After the faults the service answers again.
    EXPECT_EQ(Load(), 1);
    EXPECT_EQ(controller->videoURLs.size(), 4u);
}

TEST_F(CrosspromoTest, AFilmPlaysFullScreenOverThePausedGameUntilItEndsOrIsClosed) {
    Build();
    ASSERT_EQ(Load(), 1);
    EXPECT_FALSE(Screen()->activeSelf());

    // To its end.
    int finished = 0;
    SdkCrosspromo::ShowVideo([&] { ++finished; });
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NE(std::find(controller->videoURLs.begin(), controller->videoURLs.end(), player->url),
              controller->videoURLs.end());
    world.runner.RunFrame();
    EXPECT_TRUE(Screen()->activeSelf());
    EXPECT_EQ(Time::timeScale(), 0.0f);  // the game waits under the film
    ASSERT_TRUE(Pump([&] { return player->isPrepared(); }));
    auto* picture = Screen()->FindDescendant("Picture")->GetComponent<RawImage>();
    EXPECT_EQ(picture->uiTexture, player->texture());
    EXPECT_TRUE(picture->object().activeSelf());
    EXPECT_FALSE(Screen()->FindDescendant("Loading")->activeSelf());
    // Fitted: the film's shape, as tall as the screen allows.
    const glm::vec2 box = RectOf(*Screen()).rect().size;
    const glm::vec2 shown = RectOf(picture->object()).rect().size;
    EXPECT_NEAR(shown.x / shown.y, static_cast<float>(standin::kSampleFilmWidth) / standin::kSampleFilmHeight, 0.01f);
    EXPECT_TRUE(std::abs(shown.x - box.x) < 1 || std::abs(shown.y - box.y) < 1);
    ASSERT_TRUE(Pump([&] { return finished > 0; }));
    EXPECT_EQ(player->framesShown(), static_cast<uint64_t>(standin::kSampleFilmFrames));
    world.runner.RunFrames(5);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(Screen()->activeSelf());
    EXPECT_EQ(Time::timeScale(), VuvavevAzi::timeScale);

    // Closed half-way: a closed film is a finished one.
    SdkCrosspromo::ShowVideo([&] { ++finished; });
    ASSERT_TRUE(Pump([&] { return player->framesShown() >= 20; }));
    Screen()->FindDescendant("Close")->GetComponent<Button>()->Click();
    ASSERT_TRUE(Pump([&] { return finished == 2; }, 5));
    world.runner.RunFrames(5);
    EXPECT_FALSE(Screen()->activeSelf());
    EXPECT_LT(player->framesShown(), static_cast<uint64_t>(standin::kSampleFilmFrames));
    EXPECT_EQ(Time::timeScale(), VuvavevAzi::timeScale);

    // A second film asked for while one plays replaces it: only the last one calls back.
    int first = 0, second = 0;
    SdkCrosspromo::ShowVideo([&] { ++first; });
    world.runner.RunFrames(3);
    SdkCrosspromo::ShowVideo([&] { ++second; });
    ASSERT_TRUE(Pump([&] { return second == 1; }));
    world.runner.RunFrames(5);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(CrosspromoTest, AFilmTheServiceFailsToSendEndsTheScreenAtOnce) {
    Build();
    ASSERT_EQ(Load(), 1);
    for (const Fault fault : {Fault::Status500, Fault::Garbage, Fault::Stall}) {
        SCOPED_TRACE(standin::FaultName(fault));
        server.SetFault(fault, 1);
        LogCapture log;
        ExpectTheFilmEndsAtOnce();
        EXPECT_TRUE(log.Contains(LogLevel::Error, "VideoPlayer: "));
    }
}

TEST_F(CrosspromoTest, WithoutTheFilmLibrariesTheFilmEndsAtOnceAndTheGamePlaysOn) {
    Build();
    ASSERT_EQ(Load(), 1);
    std::vector<std::string> names = FilmLibraryNames();
    names[2] = "libavformat.so.999";
    UseFilmLibrariesForTesting(names);
    LogCapture log;
    ExpectTheFilmEndsAtOnce();
    EXPECT_EQ(player->framesShown(), 0u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot play films: libavformat.so.999"));
    const double before = Time::time();
    world.runner.RunFrames(30);
    EXPECT_GT(Time::time(), before);
    UseFilmLibrariesForTesting({});
}

TEST_F(CrosspromoTest, TheTestComponentLoadsAndPlaysAFilmAsItsSceneStarts) {
    Build();
    LogCapture log;
    world.engine.BeginBuild();
    CreateObject("Test")->AddComponent<TestCrosspromoScript>();
    world.engine.EndBuild();
    ASSERT_TRUE(Pump([&] { return log.Contains(LogLevel::Error, "Finish"); }));
    EXPECT_EQ(controller->videoURLs.size(), 2u);
    EXPECT_EQ(player->framesShown(), static_cast<uint64_t>(standin::kSampleFilmFrames));
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(CrosspromoTest, WithoutAControllerAPlayerOrAListAnErrorLineAndNoCallBack) {
    int calls = 0;
    {
        LogCapture log;
        SdkCrosspromo::Init([&](bool) { ++calls; });
        SdkCrosspromo::ShowVideo([&] { ++calls; });
        EXPECT_EQ(log.Count(LogLevel::Error), 2u);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "CrosspromoController.instance == null"));
    }
    Build();
    {
        LogCapture log;
        SdkCrosspromo::ShowVideo([&] { ++calls; });
        EXPECT_TRUE(log.Contains(LogLevel::Error, "Nothing to play"));
    }
    ASSERT_EQ(Load(), 1);
    {
        LogCapture log;
        controller->videoPlayer.Reset();
        SdkCrosspromo::ShowVideo([&] { ++calls; });
        EXPECT_TRUE(log.Contains(LogLevel::Error, "videoPlayer == null"));
    }
    world.RunSeconds(1);
    EXPECT_EQ(calls, 0);
    // Settings without the service: no URL, and the fetch fails with one line.
    VuvavevAzi::dudadurSettings = std::make_shared<DudadurSettings>();
    EXPECT_EQ(CrosspromoController::DefaultUrl(*VuvavevAzi::dudadurSettings), "");
    EXPECT_FALSE(CrosspromoAvailable());
}

}  // namespace
}  // namespace rf
