/*
 * Ties playback to the component's enabled state: effects check it per call, while music follows
 * the enable and disable events.
 */
#include "ui/sound_channel.h"

namespace rf {

void SoundChannel::PlayOneShot(const AudioClipRef& effect, float volume) {
    if (!effect || !isActiveAndEnabled()) return;
    AudioOutput::PlayEffect(effect, volume);
}

void SoundChannel::OnEnable() {
    if (music && clip) AudioOutput::PlayMusic(clip, loop);
}

void SoundChannel::OnDisable() {
    if (music && clip) AudioOutput::StopMusic();
}

}  // namespace rf
