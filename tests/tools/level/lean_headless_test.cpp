// A headless run (sim, the bot, validate) makes no sprite texels, glyphs or
// sound samples: they are made when something first draws or plays them.
// What was made is counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_controller.h"
#include "platform/audio/audio.h"
#include "platform/audio/mixer.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/headless/headless.h"
#include "platform/sdl/offscreen.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/font.h"
#include "platform/ui/sprites.h"
#include "scenes/art/sounds.h"
#include "scenes/level_scene.h"
#include "sdk/vuvavev_azi.h"
#include "tools/level/attempt.h"

namespace rf {
namespace {

struct Made {
    long long sprites = SpriteCanvas::Painted();
    long long glyphs = Font::RasterizedGlyphs();
    long long clips = AudioClip::Synthesised();
};

TEST(LeanHeadlessRun, AnAttemptPaintsNoSpriteRasterisesNoGlyphAndSynthesisesNoSound) {
    const Made before;
    AttemptOptions options;
    options.logSounds = true;
    options.afterSeconds = 3;  // the results panel too, with its medals and coins
    const AttemptResult attempt = PlayAttempt("level_01", {{1.0, 1.8}}, options);
    ASSERT_EQ(attempt.outcome, AttemptOutcome::Finish) << attempt.error;
    EXPECT_FALSE(attempt.sounds.empty()) << "the attempt plays its sounds (into no mixer)";
    EXPECT_EQ(SpriteCanvas::Painted(), before.sprites);
    EXPECT_EQ(Font::RasterizedGlyphs(), before.glyphs);
    EXPECT_EQ(AudioClip::Synthesised(), before.clips);
}

TEST(LeanHeadlessRun, ASpriteIsPaintedAndASoundSynthesisedWhenFirstUsedAndOnlyThen) {
    // A sprite's size is known at once; its texels are made on first use, once.
    const std::shared_ptr<const Sprite> coin = Sprites::Get("coin");
    ASSERT_NE(coin, nullptr);
    EXPECT_GT(coin->size().x, 0);
    const bool waiting = coin->texture->PaintPending();
    const long long sprites = SpriteCanvas::Painted();
    EXPECT_EQ(coin->texture->texels().size(), static_cast<size_t>(coin->texture->width * coin->texture->height * 4));
    coin->texture->texels();
    EXPECT_EQ(SpriteCanvas::Painted(), sprites + (waiting ? 1 : 0));

    // A clip is synthesised when a mixer is handed it, once.
    const AudioClipRef& kick = ProceduralClips().kick;
    const bool silent = static_cast<bool>(kick->synthesise);
    const long long clips = AudioClip::Synthesised();
    SoftwareMixer mixer(44100, 4);
    mixer.Effect(kick, 1);
    mixer.Effect(kick, 1);
    EXPECT_EQ(AudioClip::Synthesised(), clips + (silent ? 1 : 0));
    EXPECT_FALSE(kick->samples.empty());
    EXPECT_EQ(mixer.playingEffects(), 2);
}

TEST(LeanHeadlessRun, ALevelDrawnOffscreenPaintsItsSpritesAndGlyphs) {
    std::string error;
    OffscreenGl* gl = OffscreenGl::Shared(&error);
    if (!gl) GTEST_SKIP() << error;
    const Made before;
    KeyValueStore::OpenInMemory();
    VuvavevAzi::ResetForNewRun();
    {
        Engine engine;
        HeadlessRunner runner(engine);
        Input::SetScreenSize(540, 960);
        ASSERT_TRUE(InstallGameScenes(LevelSceneOptions::ForLevelTools()));
        ASSERT_TRUE(engine.scenes().LoadScene("level_01"));
        runner.RunFrames(2);
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(RenderToPixels(540, 960, &rgba, &error)) << error;
    }
    KeyValueStore::Close();
    EXPECT_GT(SpriteCanvas::Painted(), before.sprites) << "the HUD's sprites, painted for the picture";
    EXPECT_GT(Font::RasterizedGlyphs(), before.glyphs) << "its texts' glyphs";
}

}  // namespace
}  // namespace rf
