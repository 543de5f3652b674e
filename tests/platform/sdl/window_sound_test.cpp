// The sound behind the window: the mixer that the SDL audio device pulls
// from (effects overlap, music loops, any clip rate) and the sound output
// that hands it what the game plays.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/mixer.h"

namespace rf {
namespace {

// Mixes clips of one constant level in memory, so no sound device is needed and the level at a
// given frame follows from volumes and clip lengths. Constant makes the clips, Mix pulls frames
// from the mixer, and Peak and Unshaped turn the output into something easy to compare. Playback
// moves on only as frames are pulled, so successive Mix calls continue where the last one stopped.
// The final test goes through AudioOutput, whose mixer and history are static and outlive a test,
// so it sets them up and puts them back itself.
AudioClipRef Constant(float value, int samples, int rate = 44100, std::string name = "test") {
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->sampleRate = rate;
    c->SetSamples(std::vector<float>(static_cast<size_t>(samples), value));
    return c;
}

std::vector<float> Mix(SoftwareMixer& m, int frames, int channels = 1) {
    // Filled with -9, far from silence, so a sample the mixer failed to write would show up in the
    // checks for zero.
    std::vector<float> out(static_cast<size_t>(frames * channels), -9.0f);
    m.Mix(out.data(), frames, channels);
    return out;
}

float Peak(const std::vector<float>& s) {
    float p = 0;
    for (float v : s) p = std::max(p, std::abs(v));
    return p;
}

TEST(WindowSound, EffectsOverlapAndEnd) {
    SoftwareMixer m(44100);
    m.effectsVolume = 1;
    EXPECT_EQ(Mix(m, 4), std::vector<float>(4, 0.0f)) << "silence when nothing plays";
    m.Effect(Constant(0.2f, 100));
    m.Effect(Constant(0.2f, 50));
    EXPECT_EQ(m.playingEffects(), 2);
    // Two channels are interleaved, so frame 60 starts at index 120. By then the 50-sample clip is
    // over and the 100-sample one still sounds; at frame 150 both are done.
    const std::vector<float> out = Mix(m, 200, 2);
    EXPECT_GT(out[0], out[2 * 60]) << "both play together, then one";
    EXPECT_GT(out[2 * 60], 0.1f);
    EXPECT_EQ(out[2 * 150], 0.0f) << "both ended";
    EXPECT_EQ(out[0], out[1]) << "every channel gets the mix";
    EXPECT_EQ(m.playingEffects(), 0);
}

// What the mixer summed before its soft knee.
float Unshaped(float out) { return out / (1.0f - std::abs(out) * 0.25f); }

TEST(WindowSound, EachEffectPlaysAtItsOwnVolume) {
    struct Case {
        float volume, heard;  // the play's volume, the level mixed (of a 0.4 clip at effects volume 0.5)
    };
    // A play's volume is held to 0..1, so 3 sounds like 1: 0.4 x 0.5 x 1 = 0.2. Negative and NaN
    // volumes are silent.
    for (const Case& c : {Case{1, 0.2f}, Case{0.5f, 0.1f}, Case{0.25f, 0.05f}, Case{0, 0}, Case{3, 0.2f},
                          Case{-1, 0}, Case{std::nanf(""), 0}}) {
        SCOPED_TRACE(c.volume);
        SoftwareMixer m(44100);
        m.effectsVolume = 0.5f;
        m.Effect(Constant(0.4f, 100), c.volume);
        // The knee bends a sum of 0.2 to about 0.1905; Unshaped gives back 0.1905 / (1 - 0.1905 x
        // 0.25) = 0.2, so levels can be compared as plain products.
        EXPECT_NEAR(Unshaped(Mix(m, 10)[5]), c.heard, 1e-4f);
    }
    // Two at once: each at its own.
    SoftwareMixer m(44100);
    m.effectsVolume = 1;
    m.Effect(Constant(0.2f, 100), 1);
    m.Effect(Constant(0.2f, 100), 0.5f);
    // 0.2 x 1 + 0.2 x 0.5 = 0.3.
    EXPECT_NEAR(Unshaped(Mix(m, 10)[5]), 0.3f, 1e-4f);
}

TEST(WindowSound, TheOldestEffectGivesWayAtTheVoiceLimit) {
    // The second argument caps the effect voices at two, so the third play must not raise the
    // count.
    SoftwareMixer m(44100, 2);
    m.Effect(Constant(0.1f, 1000));
    m.Effect(Constant(0.1f, 1000));
    m.Effect(Constant(0.1f, 1000));
    EXPECT_EQ(m.playingEffects(), 2);
}

TEST(WindowSound, MusicLoopsUntilStopped) {
    SoftwareMixer m(44100);
    m.musicVolume = 1;
    m.Music(Constant(0.3f, 100), true);
    std::vector<float> out = Mix(m, 1000);
    // Without looping the clip would be over at frame 100.
    EXPECT_GT(out[950], 0.2f) << "still playing after ten passes";
    EXPECT_TRUE(m.musicPlaying());
    m.StopMusic();
    out = Mix(m, 10);
    // Exactly zero: stopping leaves no fading tail in the next frames.
    EXPECT_EQ(Peak(out), 0.0f);
    EXPECT_FALSE(m.musicPlaying());

    m.Music(Constant(0.3f, 100), false);
    out = Mix(m, 300);
    EXPECT_EQ(out[250], 0.0f) << "a tune without loop ends";
    EXPECT_FALSE(m.musicPlaying());
}

TEST(WindowSound, ClipsAtAnotherRatePlayAtTheirOwnSpeed) {
    SoftwareMixer m(44100);
    m.Effect(Constant(0.5f, 100, 22050));  // 100 samples at half the device rate: 200 device frames
    const std::vector<float> out = Mix(m, 400);
    // Frames 190 and 210 stand on either side of the expected end at 200, which leaves some room
    // around the exact last frame.
    EXPECT_GT(out[190], 0.1f);
    EXPECT_EQ(out[210], 0.0f);
}

TEST(WindowSound, SamplesKeepTheirValueWithinAStepOfTheSixteenBitScale) {
    struct Case {
        float in, out;
    };
    // Values beyond -1..1 are clamped and NaN becomes 0, so no input can wrap round to a loud
    // sample.
    const Case cases[] = {{0.0f, 0.0f},  {0.5f, 0.5f},   {-0.25f, -0.25f}, {1.0f, 1.0f},
                          {-1.0f, -1.0f}, {3.0f, 1.0f},   {-7.0f, -1.0f},   {std::nanf(""), 0.0f}};
    AudioClip c;
    std::vector<float> in;
    for (const Case& k : cases) in.push_back(k.in);
    c.SetSamples(in);
    ASSERT_EQ(c.samples.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(i);
        // Rounding to the stored scale may shift a value by up to one step.
        EXPECT_NEAR(c.Sample(i), cases[i].out, 1.0f / AudioClip::kPcmFullScale);
    }
}

TEST(WindowSound, PlaysReachTheInstalledMixer) {
    SoftwareMixer m(44100);
    AudioOutput::SetMixer(&m);
    // Plays left by earlier tests would shift the indices checked below.
    AudioOutput::ClearHistory();
    AudioOutput::PlayEffect(Constant(0.2f, 100, 44100, "Blip"));
    AudioOutput::PlayMusic(Constant(0.3f, 1000, 44100, "Tune"), true);
    AudioOutput::PlayEffect(Constant(0.2f, 100, 44100, "Soft"), 0.25f);
    // The mixer is a local, so the output must let go of it before it is destroyed. Its voices and
    // the history stay and can still be checked.
    AudioOutput::SetMixer(nullptr);
    EXPECT_EQ(m.playingEffects(), 2);
    EXPECT_TRUE(m.musicPlaying());
    ASSERT_EQ(AudioOutput::history().size(), 3u);
    EXPECT_EQ(AudioOutput::history()[0].clip, "Blip");
    EXPECT_FALSE(AudioOutput::history()[0].music);
    // A play given no volume is recorded at full volume.
    EXPECT_EQ(AudioOutput::history()[0].volume, 1.0f);
    EXPECT_EQ(AudioOutput::history()[1].clip, "Tune");
    EXPECT_TRUE(AudioOutput::history()[1].music);
    EXPECT_EQ(AudioOutput::history()[2].clip, "Soft");
    EXPECT_EQ(AudioOutput::history()[2].volume, 0.25f);
    // The quiet play reached the mixer quiet: 0.2 + 0.2 x 0.25 (two effects, one
    // of them soft; the tune silenced).
    m.effectsVolume = 1;
    m.musicVolume = 0;
    EXPECT_NEAR(Unshaped(Mix(m, 10)[5]), 0.25f, 1e-4f);
    AudioOutput::ClearHistory();
}

}  // namespace
}  // namespace rf
