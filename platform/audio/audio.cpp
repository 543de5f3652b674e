#include "platform/audio/audio.h"

namespace rf {

void AudioOutput::PlayEffect(const AudioClipRef& clip) {
    if (!clip) return;
    history_.push_back({clip->name, false});
    if (mixer_) mixer_->Effect(clip);
}

void AudioOutput::PlayMusic(const AudioClipRef& clip, bool loop) {
    if (!clip) return;
    history_.push_back({clip->name, true});
    if (mixer_) mixer_->Music(clip, loop);
}

void AudioOutput::StopMusic() {
    if (mixer_) mixer_->StopMusic();
}

}  // namespace rf
