// Game time. Scaled time drives gameplay waits and rates; unscaled time and
// the seconds since launch ignore the time scale (ads and real-time waits).
// The frame loop owns these values; the game only reads them (and sets the
// time scale and target frame rate).
#pragma once

#include <cstdint>

namespace rf {

class Time {
public:
    static float deltaTime() { return inFixedStep_ ? fixedDeltaTime_ * 1.0f : deltaTime_; }
    static float unscaledDeltaTime() { return unscaledDeltaTime_; }
    static double time() { return inFixedStep_ ? fixedTime_ : time_; }  // scaled seconds since launch
    static double unscaledTime() { return unscaledTime_; }
    static double realtimeSinceStartup() { return unscaledTime_; }  // seconds since launch, unscaled
    static float fixedDeltaTime() { return fixedDeltaTime_; }  // seconds per physics step
    static float timeScale() { return timeScale_; }
    static void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
    // The time scale this frame's scaled times were made with (timeScale may
    // have changed since, during the frame).
    static float frameTimeScale() { return frameTimeScale_; }
    static int targetFrameRate() { return targetFrameRate_; }  // frames per second
    static void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    static uint64_t frameCount() { return frameCount_; }
    static bool inFixedStep() { return inFixedStep_; }

private:
    friend class Engine;
    static void Reset();

    static inline float deltaTime_ = 0;
    static inline float unscaledDeltaTime_ = 0;
    static inline double time_ = 0;
    static inline double fixedTime_ = 0;
    static inline double unscaledTime_ = 0;
    static inline float fixedDeltaTime_ = 0.02f;
    static inline float timeScale_ = 1;
    static inline float frameTimeScale_ = 1;
    static inline int targetFrameRate_ = 60;
    static inline uint64_t frameCount_ = 0;
    static inline bool inFixedStep_ = false;
};

// Random numbers for gameplay. Seeded by the engine so that a headless run is
// reproducible; Range on ints excludes the maximum, on floats includes it.
class Random {
public:
    static void Seed(uint64_t seed);
    static int Range(int minInclusive, int maxExclusive);
    static float Range(float minInclusive, float maxInclusive);
    static float value();  // in [0, 1]
};

}  // namespace rf
