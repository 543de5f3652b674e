// The game's sounds, synthesised by code: every clip named, audible and of
// its length, and the looping ones without a seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "scenes/art/sounds.h"

namespace rf {
namespace {

float Peak(const std::vector<float>& s) {
    float p = 0;
    for (float v : s) p = std::max(p, std::abs(v));
    return p;
}

// A clip's samples in -1..1.
std::vector<float> Samples(const AudioClip& c) {
    std::vector<float> s(c.Ensure().samples.size());
    for (size_t i = 0; i < s.size(); ++i) s[i] = c.Sample(i);
    return s;
}

TEST(GameSounds, EveryClipIsNamedAudibleAndInRange) {
    const GameClips& c = ProceduralClips();
    struct Case {
        const AudioClipRef& clip;
        const char* name;
        float minSeconds, maxSeconds;
    };
    const Case cases[] = {{c.jump, "Jump", 0.1f, 0.5f},          {c.kick, "Kick", 0.05f, 0.5f},
                          {c.flip, "Flip", 0.1f, 0.5f},          {c.death, "Death", 0.2f, 1.0f},
                          {c.fall, "Fall", 0.3f, 1.5f},          {c.coin, "Coin", 0.1f, 0.6f},
                          {c.buttonClick, "ButtonClick", 0.01f, 0.2f}, {c.gallop, "Gallop", 0.5f, 2},
                          {c.music, "Music", 4, 30}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(k.clip);
        EXPECT_EQ(k.clip->name, k.name);
        EXPECT_EQ(k.clip->sampleRate, kClipSampleRate);
        EXPECT_GE(k.clip->length(), k.minSeconds);
        EXPECT_LE(k.clip->length(), k.maxSeconds);
        const float peak = Peak(Samples(*k.clip));
        EXPECT_GT(peak, 0.3f);
        EXPECT_LE(peak, 1.0f);
    }
    EXPECT_EQ(&ProceduralClips(), &c) << "built once";
}

TEST(GameSounds, LoopingClipsHaveNoSeam) {
    for (const AudioClipRef& clip : {ProceduralClips().music, ProceduralClips().gallop}) {
        SCOPED_TRACE(clip->name);
        const std::vector<float> s = Samples(*clip);
        // The jump from the last sample to the first is no bigger than the clip's own steps.
        float largestStep = 0;
        for (size_t i = 1; i < s.size(); ++i) largestStep = std::max(largestStep, std::abs(s[i] - s[i - 1]));
        EXPECT_LE(std::abs(s.front() - s.back()), largestStep);
    }
}

}  // namespace
}  // namespace rf
