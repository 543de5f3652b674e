// Sounds: a clip is a buffer of mono samples; the game plays clips through
// the audio manager. A backend mixes what is played; every play is recorded
// (clip, volume, the moment) so that tests and the sound log can read what a
// player would hear and when.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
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
    std::vector<int16_t> samples;  // mono, -kPcmFullScale..kPcmFullScale (see Ensure)
    // A clip made by code when first played: while set, the samples are still
    // to be made, and Ensure() makes them (once, on the main thread).
    mutable std::function<void(AudioClip&)> synthesise;

    // The clip with its samples made. Playing a clip makes them; the mixer
    // is only ever handed made clips. The clip must not have been made const
    // (clips are made by make_shared<AudioClip>).
    const AudioClip& Ensure() const {
        if (synthesise) {
            std::function<void(AudioClip&)> make = std::move(synthesise);
            synthesise = nullptr;
            make(const_cast<AudioClip&>(*this));
            ++synthesised_;
        }
        return *this;
    }
    // How many clips have been made by code so far, in this process.
    static long long Synthesised() { return synthesised_; }

    float length() const {
        Ensure();
        return samples.empty() ? 0 : static_cast<float>(samples.size()) / sampleRate;
    }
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

private:
    static inline long long synthesised_ = 0;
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
    static constexpr size_t kHistoryRoom = 512;  // plays the history has room for before it grows
    static inline std::vector<Play> history_;
    static inline Mixer* mixer_ = nullptr;
};

}  // namespace rf
