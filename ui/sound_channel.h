// SoundChannel: one of the audio manager's two outputs, effects or music.
// It plays through the sound output only while the component is enabled; a
// music channel starts its clip when enabled and stops it when disabled.
#pragma once

#include "platform/audio/audio.h"
#include "platform/core/object.h"

namespace rf {

class SoundChannel : public SceneComponent {
public:
    bool music = false;    // a music channel (else effects)
    AudioClipRef clip;     // music: the clip it plays while enabled
    bool loop = true;      // music: loop the clip

    // An effect, once, at `volume` (0..1); nothing while the channel is
    // disabled or the clip missing.
    void PlayOneShot(const AudioClipRef& effect, float volume = 1);

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace rf
