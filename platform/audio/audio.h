// Sounds: a clip is a buffer of mono samples; the game plays clips through
// the audio manager. A backend mixes what is played; every play is recorded
// so that tests can read what a player would hear.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace rf {

struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    std::vector<float> samples;  // mono, -1..1
    float length() const { return samples.empty() ? 0 : static_cast<float>(samples.size()) / sampleRate; }
};

using AudioClipRef = std::shared_ptr<const AudioClip>;

// The sound output: records plays; a backend installs a mixer.
class AudioOutput {
public:
    struct Play {
        std::string clip;
        bool music;
    };
    static void PlayEffect(const AudioClipRef& clip);
    static void PlayMusic(const AudioClipRef& clip, bool loop);
    static void StopMusic();
    static const std::vector<Play>& history() { return history_; }
    static void ClearHistory() { history_.clear(); }

    class Mixer {
    public:
        virtual ~Mixer() = default;
        virtual void Effect(const AudioClipRef& clip) = 0;
        virtual void Music(const AudioClipRef& clip, bool loop) = 0;
        virtual void StopMusic() = 0;
    };
    static void SetMixer(Mixer* mixer) { mixer_ = mixer; }

private:
    static inline std::vector<Play> history_;
    static inline Mixer* mixer_ = nullptr;
};

}  // namespace rf
