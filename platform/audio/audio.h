// Sounds: a clip is a buffer of mono samples; the game plays clips through
// the audio manager. A backend mixes what is played; every play is recorded
// (clip, volume, the moment) so that tests and the sound log can read what a
// player would hear and when.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rf {

// Samples are kept as 16-bit integers (half the memory of floats, and the
// depth of CD audio): kPcmFullScale stands for 1.0.
struct AudioClip {
    static constexpr float kPcmFullScale = 32767.0f;

    std::string name;
    int sampleRate = 44100;
    std::vector<int16_t> samples;  // mono, -kPcmFullScale..kPcmFullScale

    float length() const { return samples.empty() ? 0 : static_cast<float>(samples.size()) / sampleRate; }
    // Sample `i` in -1..1.
    float Sample(size_t i) const { return static_cast<float>(samples[i]) / kPcmFullScale; }
    // Stores `values` (-1..1; beyond is clipped, NaN is silence).
    void SetSamples(const std::vector<float>& values) {
        samples.resize(values.size());
        for (size_t i = 0; i < values.size(); ++i) samples[i] = ToPcm(values[i]);
    }
    static int16_t ToPcm(float v) {
        if (std::isnan(v)) return 0;
        return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * kPcmFullScale));
    }
};

using AudioClipRef = std::shared_ptr<const AudioClip>;

// The sound output: records plays; a backend installs a mixer.
class AudioOutput {
public:
    struct Play {
        std::string clip;
        bool music;
        float volume = 1;  // 0..1, this play's own volume
        double time = 0;   // seconds since launch (unscaled) when it was played
        uint64_t frame = 0;  // the frame it was played in
    };
    // `volume` (0..1; beyond is clamped, NaN is silence) scales this play only.
    static void PlayEffect(const AudioClipRef& clip, float volume = 1);
    static void PlayMusic(const AudioClipRef& clip, bool loop);
    static void StopMusic();
    static const std::vector<Play>& history() { return history_; }
    static void ClearHistory() { history_.clear(); }

    class Mixer {
    public:
        virtual ~Mixer() = default;
        // One play of `clip` at `volume` (0..1) on top of the effects volume.
        virtual void Effect(const AudioClipRef& clip, float volume) = 0;
        virtual void Music(const AudioClipRef& clip, bool loop) = 0;
        virtual void StopMusic() = 0;
    };
    static void SetMixer(Mixer* mixer) { mixer_ = mixer; }

private:
    static inline std::vector<Play> history_;
    static inline Mixer* mixer_ = nullptr;
};

}  // namespace rf
