// A software mixer behind AudioOutput: one effects channel (one-shots that
// overlap, up to a voice limit, the oldest giving way, each at its own
// volume under the effects volume) and one music channel
// (a single clip, looping or not). Any clip sample rate plays at the device
// rate. The audio device's thread calls Mix; the game's thread calls the rest.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/audio/audio.h"

namespace rf {

class SoftwareMixer : public AudioOutput::Mixer {
public:
    explicit SoftwareMixer(int deviceSampleRate = 44100, int maxEffectVoices = 12);

    void Effect(const AudioClipRef& clip, float volume = 1) override;
    void Music(const AudioClipRef& clip, bool loop) override;
    void StopMusic() override;

    // Adds nothing and overwrites `out`: `frames` frames of `channels`
    // interleaved samples in -1..1 (every channel gets the same mono mix).
    void Mix(float* out, int frames, int channels);

    std::atomic<float> effectsVolume{0.9f};  // 0..1
    std::atomic<float> musicVolume{0.4f};    // 0..1

    int playingEffects() const;
    bool musicPlaying() const;

private:
    struct Voice {
        AudioClipRef clip;
        double position = 0;  // in clip samples
        double step = 1;      // clip samples per device sample
        bool loop = false;
        float gain = 1;       // this play's volume, 0..1
    };
    // One sample of `v`, advancing it; false once a one-shot has ended.
    static bool Next(Voice& v, float& sample);

    const int sampleRate_;
    const size_t maxVoices_;
    mutable std::mutex mutex_;
    std::vector<Voice> effects_;
    Voice music_;
    bool hasMusic_ = false;
};

}  // namespace rf
