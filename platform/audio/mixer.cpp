/*
 * Turns clips into device samples by moving a fractional read position through each voice. Effect
 * and Music have the clip's samples made before they take the lock, then store a Voice. Mix holds
 * the same mutex for a whole buffer, draws one value per voice and frame through Next, and lets go
 * of voices that have ended, so a play started meanwhile waits for the next buffer.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace rf {

SoftwareMixer::SoftwareMixer(int deviceSampleRate, int maxEffectVoices)
    : sampleRate_(std::max(deviceSampleRate, 1)), maxVoices_(static_cast<size_t>(std::max(maxEffectVoices, 1))) {
    effects_.reserve(maxVoices_);
}

void SoftwareMixer::Effect(const AudioClipRef& clip, float volume) {
    if (!clip || clip->Ensure().samples.empty()) return;
    const float gain = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    // The step is the ratio of the rates: a 22050 Hz clip on a 44100 Hz device advances 0.5
    // samples per output frame.
    Voice v{clip, 0, static_cast<double>(clip->sampleRate) / sampleRate_, false, gain};
    std::lock_guard lock(mutex_);
    // New voices are appended, so the front is the oldest; dropping it first keeps the list within
    // its reserved capacity.
    if (effects_.size() >= maxVoices_) effects_.erase(effects_.begin());
    effects_.push_back(std::move(v));
}

void SoftwareMixer::Music(const AudioClipRef& clip, bool loop) {
    if (clip) clip->Ensure();  // made here, on the main thread, before the mixer's thread reads it
    std::lock_guard lock(mutex_);
    if (!clip || clip->samples.empty()) {
        hasMusic_ = false;
        music_ = {};
        return;
    }
    music_ = Voice{clip, 0, static_cast<double>(clip->sampleRate) / sampleRate_, loop};
    hasMusic_ = true;
}

void SoftwareMixer::StopMusic() {
    std::lock_guard lock(mutex_);
    hasMusic_ = false;
    music_ = {};
}

int SoftwareMixer::playingEffects() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(effects_.size());
}

bool SoftwareMixer::musicPlaying() const {
    std::lock_guard lock(mutex_);
    return hasMusic_;
}

bool SoftwareMixer::Next(Voice& v, float& sample) {
    const AudioClip& c = *v.clip;
    const size_t n = c.samples.size();
    if (v.position >= static_cast<double>(n)) {
        if (!v.loop) return false;
        // Keeps the overshoot so that a loop stays in time: position 100.5 in a 100-sample clip
        // resumes at 0.5. The clip must not be empty, which Effect and Music ensure.
        v.position = std::fmod(v.position, static_cast<double>(n));
    }
    const auto i = static_cast<size_t>(v.position);
    const float frac = static_cast<float>(v.position - static_cast<double>(i));
    const float a = c.Sample(i);
    // After the last sample a loop blends towards its first one, a one-shot towards silence.
    const float b = i + 1 < n ? c.Sample(i + 1) : (v.loop ? c.Sample(0) : 0.0f);
    sample = a + (b - a) * frac;
    v.position += v.step;
    return true;
}

void SoftwareMixer::Mix(float* out, int frames, int channels) {
    if (!out || frames <= 0 || channels <= 0) return;
    const float fx = std::clamp(effectsVolume.load(), 0.0f, 1.0f);
    const float mv = std::clamp(musicVolume.load(), 0.0f, 1.0f);
    std::lock_guard lock(mutex_);
    for (int f = 0; f < frames; ++f) {
        float mix = 0;
        float s = 0;
        if (hasMusic_) {
            if (Next(music_, s)) mix += s * mv;
            else hasMusic_ = false;
        }
        for (Voice& v : effects_) {
            // An ended voice keeps its slot, with no clip, until the erase after the loop.
            if (!v.clip) continue;
            if (Next(v, s)) mix += s * fx * v.gain;
            else v.clip.reset();
        }
        // A soft knee keeps overlapping sounds from clipping harshly.
        const float shaped = mix / (1.0f + std::abs(mix) * 0.25f);
        // A mix of 1 is shaped to 0.8 and 4/3 to 1.0, so this clamp acts only on louder sums.
        for (int c = 0; c < channels; ++c) out[f * channels + c] = std::clamp(shaped, -1.0f, 1.0f);
    }
    std::erase_if(effects_, [](const Voice& v) { return !v.clip; });
    if (!hasMusic_) music_.clip.reset();
}

}  // namespace rf
