/*
 * Each play goes into the shared history before it reaches the mixer, so the record is the same
 * when no mixer is installed; a null clip leaves no entry, and StopMusic is passed on without one.
 */
#include "platform/audio/audio.h"

#include "platform/core/time.h"

namespace rf {

namespace {
// NaN is tested first because std::clamp would hand it back unchanged.
float CleanVolume(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

void AudioOutput::PlayEffect(const AudioClipRef& clip, float volume) {
    if (!clip) return;
    volume = CleanVolume(volume);
    if (history_.capacity() == 0) history_.reserve(kHistoryRoom);
    history_.push_back({clip->name, false, volume, Time::realtimeSinceStartup(), Time::frameCount()});
    if (mixer_) mixer_->Effect(clip, volume);
}

void AudioOutput::PlayMusic(const AudioClipRef& clip, bool loop) {
    if (!clip) return;
    if (history_.capacity() == 0) history_.reserve(kHistoryRoom);
    history_.push_back({clip->name, true, 1, Time::realtimeSinceStartup(), Time::frameCount()});
    if (mixer_) mixer_->Music(clip, loop);
}

void AudioOutput::StopMusic() {
    if (mixer_) mixer_->StopMusic();
}

}  // namespace rf
