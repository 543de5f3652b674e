// The sound device over SDL audio: opens the default output (float samples,
// stereo, 44.1 kHz when offered) and feeds it from a SoftwareMixer, which it
// installs as AudioOutput's mixer while open.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/mixer.h"

namespace rf {

class SdlAudio {
public:
    // Null with the reason (no audio driver, no device) in `error`.
    static std::unique_ptr<SdlAudio> Open(std::string* error);
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    SoftwareMixer& mixer() { return *mixer_; }
    int sampleRate() const { return sampleRate_; }

private:
    SdlAudio() = default;
    static void Callback(void* self, unsigned char* stream, int bytes);
    uint32_t device_ = 0;
    int channels_ = 2;
    int sampleRate_ = 44100;
    std::unique_ptr<SoftwareMixer> mixer_;
};

}  // namespace rf
