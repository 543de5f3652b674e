// Replays: attempts played through the whole game (the privacy dialog's
// pause, the splash, a restart) are recorded as their inputs and played back
// headless, and drawn offscreen, to the same outcome, flips and final rider
// pose, bit for bit; the level's last attempt and best win are kept beside the
// store; a replay of a level whose content changed is refused with the change
// named, and one whose playback ends otherwise says how.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/attempt_replay.h"
#include "game/level_catalogue.h"
#include "platform/assets/data_asset.h"
#include "platform/core/engine.h"
#include "platform/core/file_io.h"
#include "platform/headless/headless.h"
#include "platform/sdl/offscreen.h"
#include "platform/store/key_value_store.h"
#include "scenes/level_scene.h"
#include "sdk/vuvavev_azi.h"
#include "shop/shop_item.h"
#include "tests/support/temp_dir.h"
#include "tools/level/replay.h"
#include "tools/session/session_runner.h"

namespace rf {
namespace {

// The schedule the bot finds for level 1 (`rodeoflip bot level_01`): a gold win.
constexpr const char* kBotWin = "holds 0.467:1.933 2.233:3.783 4.250:5.850 6.133:7.617\n";
// The offscreen picture a drawn playback draws each frame.
constexpr int kDrawnWidth = 135, kDrawnHeight = 240;

class ReplayTest : public ::testing::Test {
protected:
    void TearDown() override { AttemptRecorder::RecordTo({}); }

    // Plays `text` through the whole game on a store in `data`, recording
    // every attempt to <files>/a.replay, a-2.replay ...
    void PlayRecorded(const std::string& text) {
        KeyValueStore::Open(data.Path());
        AttemptRecorder::RecordTo(files.Path() / "a.replay");
        SessionScript script;
        std::string error;
        ASSERT_TRUE(ParseSessionScript(text, "s.txt", script, &error)) << error;
        {
            Engine engine;
            HeadlessRunner runner(engine);
            VuvavevAzi::ResetForNewRun();
            ASSERT_TRUE(InstallGameScenes());
            ASSERT_TRUE(engine.scenes().LoadScene(0));
            const SessionResult r = PlaySession(engine, runner, script, {});
            ASSERT_TRUE(r.ok) << r.error;
            engine.scenes().UnloadAll();
        }
        KeyValueStore::Close();
    }
    AttemptReplay Load(const std::filesystem::path& file) {
        std::string error;
        std::optional<AttemptReplay> r = AttemptReplay::Load(file, &error);
        EXPECT_TRUE(r) << error;
        return r ? *r : AttemptReplay{};
    }

    test::TempDir data, files;
};

TEST_F(ReplayTest, RecordedBotWinsPlayBackToTheSameEndBitForBit) {
    // A new player answers the privacy dialog (the game pauses under it),
    // waits for the splash, wins with the bot's holds, retries from the
    // results panel (the horse's run restarts the level too) and wins again
    // with fewer flips.
    PlayRecorded(std::string("wait-scene level_01\nwait-for Accept\ntap Accept\nwait 3.5\ntap StartButton\n") + kBotWin +
                 "wait 6\ntap RetryButton\nwait 1\ntap StartButton\nholds 0.467:1.933 2.233:3.783\nwait 8\nquit\n");
    ASSERT_EQ(AttemptRecorder::Recorded().size(), 2u);
    const AttemptReplay first = Load(files.Path() / "a.replay");
    const AttemptReplay second = Load(files.Path() / "a-2.replay");
    EXPECT_EQ(first.end.outcome, "win");
    EXPECT_EQ(first.end.flips, 12);
    EXPECT_EQ(second.end.outcome, "win");
    EXPECT_LT(second.end.flips, first.end.flips);
    EXPECT_EQ(first.level, "level_01");
    EXPECT_EQ(first.build, GameBuildVersion());
    // The pause under the privacy dialog is on the level's clock, as a time scale of 0.
    bool paused = false;
    for (const auto& f : first.frames) paused = paused || f.scale == 0;
    EXPECT_TRUE(paused);
    EXPECT_EQ(second.taps.size(), 3u) << "start, retry, start";

    for (const AttemptReplay* recorded : {&first, &second}) {
        const ReplayOutcome out = PlayReplay(*recorded);
        ASSERT_EQ(out.status, ReplayOutcome::Status::Same) << out.why;
        ASSERT_TRUE(out.played);
        // Outcome, flips, frames and the base body's pose, float for float.
        EXPECT_EQ(out.played->end, recorded->end) << DescribeEnd(out.played->end);
        EXPECT_EQ(out.played->taps, recorded->taps);
        EXPECT_TRUE(out.warning.empty()) << out.warning;
    }

    // Beside the store: the level's last attempt, and its best win (the most flips).
    const AttemptReplay last = Load(data.Path() / "replays" / "level_01.last.replay");
    const AttemptReplay best = Load(data.Path() / "replays" / "level_01.best.replay");
    EXPECT_EQ(last.end, second.end);
    EXPECT_EQ(best.end, first.end);
}

TEST_F(ReplayTest, AVisitWithARetryRecordedHeadlessPlaysBackDrawnToTheSamePose) {
    // Drawing works out world matrices, particles and the HUD's pictures; none
    // of it changes play, so a visit set back by a retry (the level's pieces
    // moved back under the drawn frames) ends drawn as it did headless.
    std::string error;
    std::vector<uint8_t> pixels;
    if (!RenderToPixels(kDrawnWidth, kDrawnHeight, &pixels, &error)) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
    PlayRecorded(std::string("wait-scene level_01\nwait-for Accept\ntap Accept\nwait 3.5\ntap StartButton\n") + kBotWin +
                 "wait 6\ntap RetryButton\nwait 1\ntap StartButton\nholds 0.467:1.933 2.233:3.783\nwait 8\nquit\n");
    ASSERT_EQ(AttemptRecorder::Recorded().size(), 2u);
    const AttemptReplay retried = Load(files.Path() / "a-2.replay");
    ASSERT_EQ(retried.taps.size(), 3u) << "start, retry, start";

    ReplayOptions drawn;
    int frames = 0;
    drawn.frame = [&](Engine& engine, double seconds) {
        engine.Frame(seconds);
        ++frames;
        if (!RenderToPixels(kDrawnWidth, kDrawnHeight, &pixels, &error)) ADD_FAILURE() << error;
    };
    const ReplayOutcome out = PlayReplay(retried, drawn);
    EXPECT_EQ(static_cast<uint64_t>(frames), retried.FrameCount()) << "every frame was drawn";
    ASSERT_EQ(out.status, ReplayOutcome::Status::Same) << out.why;
    EXPECT_EQ(out.played->end, retried.end) << DescribeEnd(out.played->end);
}

TEST_F(ReplayTest, AChangedLevelIsNamedAndAPlaybackThatEndsOtherwiseSaysHow) {
    PlayRecorded(std::string("wait-scene level_01\nwait-for Accept\ntap Accept\nwait 3.5\ntap StartButton\n") + kBotWin +
                 "wait 2\nquit\n");
    const AttemptReplay recorded = Load(files.Path() / "a.replay");

    // The level's file in a content folder of its own: laid out anew, it is
    // the same level; with a pad moved, it is not.
    test::TempDir content;
    std::filesystem::copy(ContentDir(), content.Path(), std::filesystem::copy_options::recursive);
    const std::filesystem::path levelFile = content.Path() / "levels" / "level_01.json";
    const std::string original = *ReadTextFile(levelFile);
    SetContentDir(content.Path());
    LevelsInfo::ForgetLoaded();
    ShopItemScriptable::ForgetLoaded();
    struct Restore {
        ~Restore() {
            SetContentDir({});
            LevelsInfo::ForgetLoaded();
            ShopItemScriptable::ForgetLoaded();
        }
    } restore;

    std::ofstream(levelFile) << "\n\n" << original << "\n";
    EXPECT_EQ(PlayReplay(recorded).status, ReplayOutcome::Status::Same) << "the same content, laid out anew";

    std::string moved = original;
    const size_t pad = moved.find("[10, 4]");
    ASSERT_NE(pad, std::string::npos);
    moved.replace(pad, 7, "[10, 4.5]");
    std::ofstream(levelFile) << moved;
    const ReplayOutcome changed = PlayReplay(recorded);
    EXPECT_EQ(changed.status, ReplayOutcome::Status::LevelChanged);
    EXPECT_NE(changed.why.find("level level_01 has changed since the replay was recorded (its content hash was " +
                               recorded.levelHash + " and is now "),
              std::string::npos)
        << changed.why;
    EXPECT_FALSE(changed.played) << "nothing was played";
    std::ofstream(levelFile) << original;

    // The same level, other holds than the player's: the playback tells the two ends apart.
    AttemptReplay altered = recorded;
    for (auto& f : altered.frames) f.held = false;
    const ReplayOutcome other = PlayReplay(altered);
    EXPECT_EQ(other.status, ReplayOutcome::Status::Different);
    EXPECT_NE(other.why.find("the recording win, 12 flips"), std::string::npos) << other.why;

    // Another build's recording plays, with a warning that it may end otherwise.
    AttemptReplay older = recorded;
    older.build = "0.0.1";
    const ReplayOutcome played = PlayReplay(older);
    EXPECT_EQ(played.status, ReplayOutcome::Status::Same);
    EXPECT_NE(played.warning.find("recorded by build 0.0.1"), std::string::npos) << played.warning;
}

}  // namespace
}  // namespace rf
