// AudioManager: the one persistent audio component. It plays sound effects
// and music through its two channels and keeps the player's three switches
// (sounds, music, vibration) in the store under "isSoundsOn", "isMusicOn"
// and "isVibrationOn" (1 on, anything else off, absent on). A scene that
// brings a newer audio manager replaces the older one.
#pragma once

#include "platform/audio/audio.h"
#include "platform/core/event_list.h"
#include "platform/core/object.h"

namespace rf {

class SoundChannel;

// A clip with the volume to play it at.
struct RedidAudioClip {
    AudioClipRef clip;
    float volume = 1;  // 0 to 1
};

class AudioManager : public SceneComponent {
public:
    static inline Weak<AudioManager> instance;

    AudioClipRef buttonClip;  // click sound of the buttons
    bool isSoundsOn = true;
    bool isMusicOn = true;
    bool isVibrationOn = false;  // until the switches are loaded
    Weak<SoundChannel> audioSourceSounds;  // enabled only while sounds are on
    Weak<SoundChannel> audioSourceMusic;   // enabled only while music is on
    EventList<> switchSoundEvent;          // after every music switch
    EventList<> onSoundOn, onSoundOff;
    EventList<> onVibrationOn, onVibrationOff;

    bool IsSoundOn() const { return isSoundsOn; }
    void IsSoundOn(bool on);  // sets the flag, then raises onSoundOn or onSoundOff
    bool IsVibrationOn() const { return isVibrationOn; }
    void IsVibrationOn(bool on);  // sets the flag, then raises onVibrationOn or onVibrationOff

    // Loads the switches from the store.
    void Init();
    void SwitchSound();
    void SwitchVibration();
    void SwitchMusic();
    void PlaySound(const AudioClipRef& clip);
    // Plays the record's clip at the record's volume.
    void PlaySound(const RedidAudioClip* redidClip);
    void PlaySound(const RedidAudioClip& redidClip) { PlaySound(&redidClip); }

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    void ApplyChannels();
};

// Plays `sound` through the current audio manager, if there is one: what a
// scene binds to an event ("kick" on the rider's kicks, say).
void PlayGameSound(const RedidAudioClip& sound);

}  // namespace rf
