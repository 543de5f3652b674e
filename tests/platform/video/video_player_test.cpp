// The video player on the headless engine, fetching the stand-in service's
// sample films: it plays a film to its end and pauses there, keeps its last
// picture, pauses when told, and pauses with one error line when the film
// cannot be played (a URL other than http or https, a missing film, a fault
// of the service, the film libraries missing), while the frames go on.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/headless/headless.h"
#include "platform/video/video_file.h"
#include "platform/video/video_player.h"
#include "tools/standin/sample_film.h"
#include "tools/standin/standin.h"

namespace rf {
namespace {

class VideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        // The films are made on the first request; made here, no fetch waits on it.
        for (const std::string& name : standin::SampleFilmNames()) ASSERT_FALSE(standin::SampleFilm(name).empty());
        engine.scenes().SetBuildList({{"Film", nullptr}});
        engine.scenes().LoadScene("Film");
        engine.scenes().ApplyPendingLoad();
        engine.BeginBuild();
        player = CreateObject("Player")->AddComponent<VideoPlayer>();
        engine.EndBuild();
        player->fetchOptions.totalTimeout = std::chrono::milliseconds(700);
        player->prepareCompleted.AddListener([this] { ++prepared; });
        player->loopPointReached.AddListener([this] { ++ended; });
        player->errorReceived.AddListener([this] { ++errors; });
    }

    // Frames until `done`, letting the fetch and the decoder catch up between them.
    bool Pump(const std::function<bool()>& done, int maxFrames = 2000) {
        for (int i = 0; i < maxFrames; ++i) {
            player->WaitForPicture(std::chrono::milliseconds(50));
            runner.RunFrame();
            ++frames;
            if (done()) return true;
        }
        return false;
    }

    std::string Film(const char* name) const { return server.baseUrl() + "/v1/videos/" + name; }

    standin::StandIn server;
    Engine engine;
    HeadlessRunner runner{engine};
    VideoPlayer* player = nullptr;
    int prepared = 0, ended = 0, errors = 0, frames = 0;
};

TEST_F(VideoPlayerTest, ASampleFilmPlaysToItsEndAndPausesOnItsLastPicture) {
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isPaused());
    player->url = Film("meadow_racer.mp4");
    player->Play();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->isPaused());  // fetching counts as playing

    ASSERT_TRUE(Pump([&] { return player->isPrepared(); }));
    EXPECT_EQ(prepared, 1);
    const std::shared_ptr<UiTexture>& t = player->texture();
    EXPECT_EQ(t->width, standin::kSampleFilmWidth);
    EXPECT_EQ(t->height, standin::kSampleFilmHeight);
    // The first picture's sky, top middle: blue.
    const size_t top = (static_cast<size_t>(20) * t->width + t->width / 2) * 4;
    EXPECT_GT(t->rgba[top + 2], 180);
    EXPECT_LT(t->rgba[top], 120);

    const uint64_t version = t->version;
    ASSERT_TRUE(Pump([&] { return player->isPaused(); }));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(player->framesShown(), static_cast<uint64_t>(standin::kSampleFilmFrames));
    EXPECT_GT(t->version, version);
    // Three seconds of film at 60 frames a second, give or take waiting on the decoder.
    EXPECT_GE(frames, 170);
    EXPECT_NEAR(player->time(), 3.0, 0.1);
    EXPECT_EQ(t->width, standin::kSampleFilmWidth);  // the last picture stays

    // Played again: from its start.
    player->Play();
    ASSERT_TRUE(Pump([&] { return player->isPaused(); }));
    EXPECT_EQ(ended, 2);
}

TEST_F(VideoPlayerTest, PauseStopsTheFilmWhereItIsAndPlayGoesOn) {
    player->url = Film("barn_stack.mp4");
    player->Play();
    ASSERT_TRUE(Pump([&] { return player->framesShown() >= 10; }));
    player->Pause();
    EXPECT_TRUE(player->isPaused());
    const uint64_t shown = player->framesShown();
    runner.RunFrames(30);
    EXPECT_EQ(player->framesShown(), shown);
    player->Play();
    ASSERT_TRUE(Pump([&] { return player->isPaused(); }));
    EXPECT_EQ(player->framesShown(), static_cast<uint64_t>(standin::kSampleFilmFrames));
    EXPECT_EQ(ended, 1);

    player->Stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isPaused());
    EXPECT_EQ(player->texture()->width, 0);
}

TEST_F(VideoPlayerTest, AFilmThatCannotBePlayedPausesThePlayerWithOneErrorLine) {
    struct Case {
        const char* what;
        std::string url;
        standin::Fault fault = standin::Fault::None;
    };
    const Case cases[] = {
        {"a file path", "file:///etc/passwd"},
        {"another scheme", "ftp://127.0.0.1/film.mp4"},
        {"no URL", ""},
        {"a missing film", Film("no_such_film.mp4")},
        {"an error status", Film("meadow_racer.mp4"), standin::Fault::Status500},
        {"a stalled service", Film("meadow_racer.mp4"), standin::Fault::Stall},
        {"bytes that are no film", Film("meadow_racer.mp4"), standin::Fault::Garbage},
        {"a reset connection", Film("meadow_racer.mp4"), standin::Fault::Reset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.SetFault(c.fault, c.fault == standin::Fault::None ? 0 : 1);
        LogCapture log;
        errors = 0;
        player->url = c.url;
        player->Play();
        ASSERT_TRUE(Pump([&] { return player->isPaused(); }));
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "VideoPlayer: "));
        EXPECT_FALSE(player->lastError().empty());
        EXPECT_FALSE(player->isPrepared());
    }
    // And the player still plays a good film afterwards.
    player->url = Film("meadow_racer.mp4");
    player->Play();
    ASSERT_TRUE(Pump([&] { return player->isPaused(); }));
    EXPECT_EQ(player->framesShown(), static_cast<uint64_t>(standin::kSampleFilmFrames));
}

TEST_F(VideoPlayerTest, WithoutTheFilmLibrariesAFilmEndsAsOneThatCannotBePlayedAndTheFramesGoOn) {
    std::vector<std::string> names = FilmLibraryNames();
    names[1] = "libavcodec.so.999";
    UseFilmLibrariesForTesting(names);
    LogCapture log;
    player->url = Film("meadow_racer.mp4");
    player->Play();
    ASSERT_TRUE(Pump([&] { return player->isPaused(); }));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(player->isPrepared());
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "VideoPlayer: video: the game cannot play films: libavcodec.so.999"));
    EXPECT_EQ(player->lastError().rfind("video: the game cannot play films: ", 0), 0u) << player->lastError();
    const int before = frames;
    runner.RunFrames(10);
    EXPECT_EQ(player->framesShown(), 0u);

    // With the libraries back, the same player plays the film to its end.
    UseFilmLibrariesForTesting({});
    player->Play();
    ASSERT_TRUE(Pump([&] { return player->isPaused(); }));
    EXPECT_GT(frames, before);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(player->framesShown(), static_cast<uint64_t>(standin::kSampleFilmFrames));
}

}  // namespace
}  // namespace rf
