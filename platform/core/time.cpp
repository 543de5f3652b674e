/*
 * Puts the engine's clock values back to their launch state and serves the Random calls from one
 * process-wide generator, so the same seed and order of calls repeat the same numbers.
 */
#include "platform/core/time.h"

#include <random>

namespace rf {

void Time::Reset() {
    deltaTime_ = unscaledDeltaTime_ = 0;
    time_ = fixedTime_ = unscaledTime_ = 0;
    fixedDeltaTime_ = 0.02f;
    timeScale_ = frameTimeScale_ = 1;
    targetFrameRate_ = 60;
    frameCount_ = 0;
    inFixedStep_ = false;
}

namespace {
std::mt19937_64& Generator() {
    static std::mt19937_64 gen(12345);
    return gen;
}
}  // namespace

void Random::Seed(uint64_t seed) { Generator().seed(seed); }

int Random::Range(int minInclusive, int maxExclusive) {
    // An empty or reversed range gives the minimum and draws nothing; Range(3, 4) can only give 3.
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
    return d(Generator());
}

float Random::Range(float minInclusive, float maxInclusive) {
    if (maxInclusive <= minInclusive) return minInclusive;
    std::uniform_real_distribution<float> d(minInclusive, maxInclusive);
    return d(Generator());
}

float Random::value() { return Range(0.0f, 1.0f); }

}  // namespace rf
