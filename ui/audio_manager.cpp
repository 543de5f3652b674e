/*
 * Keeps three switches in memory, loads them from the key-value store and passes the sound and
 * music ones on to their channels. A toggle flips the flag, writes it back and then updates the
 * channel, if that switch has one. Sound effects go through the sound channel, and PlayGameSound
 * reaches it through the current instance.
 */
#include "ui/audio_manager.h"

#include "platform/core/log.h"
#include "platform/store/key_value_store.h"
#include "ui/sound_channel.h"

namespace rf {
namespace {

bool StoredSwitch(const char* key) { return KeyValueStore::GetInt(key, 1) == 1; }

}  // namespace

void AudioManager::OnCreate() {
    // The newest manager wins.
    if (instance && instance != this) Destroy(&instance->object());
    Init();
    instance = this;
    object().MakePersistent();
}

// Loading again raises the sound and vibration events once more, so listeners added since OnCreate
// also learn the state.
void AudioManager::OnFirstFrame() { Init(); }

void AudioManager::OnDestroyed() {
    // A replaced manager may be destroyed after the newer one has registered; the check keeps it
    // from clearing that one's reference.
    if (instance == this) instance = nullptr;
}

void AudioManager::Init() {
    Log::Info("Sound params loaded");
    IsSoundOn(StoredSwitch("isSoundsOn"));
    IsVibrationOn(StoredSwitch("isVibrationOn"));
    isMusicOn = StoredSwitch("isMusicOn");
    ApplyChannels();
}

void AudioManager::ApplyChannels() {
    if (SoundChannel* s = audioSourceSounds.Get()) s->SetEnabled(isSoundsOn);
    if (SoundChannel* m = audioSourceMusic.Get()) m->SetEnabled(isMusicOn);
}

// Neither saves the flag nor touches the channel: Init and SwitchSound do that after the call.
void AudioManager::IsSoundOn(bool on) {
    isSoundsOn = on;
    (on ? onSoundOn : onSoundOff).Invoke();
}

void AudioManager::IsVibrationOn(bool on) {
    isVibrationOn = on;
    (on ? onVibrationOn : onVibrationOff).Invoke();
}

void AudioManager::SwitchSound() {
    IsSoundOn(!isSoundsOn);
    KeyValueStore::SetInt("isSoundsOn", isSoundsOn ? 1 : 0);
    if (SoundChannel* s = audioSourceSounds.Get()) s->SetEnabled(isSoundsOn);
}

void AudioManager::SwitchVibration() {
    IsVibrationOn(!isVibrationOn);
    KeyValueStore::SetInt("isVibrationOn", isVibrationOn ? 1 : 0);
}

void AudioManager::SwitchMusic() {
    isMusicOn = !isMusicOn;
    KeyValueStore::SetInt("isMusicOn", isMusicOn ? 1 : 0);
    if (SoundChannel* m = audioSourceMusic.Get()) m->SetEnabled(isMusicOn);
    switchSoundEvent.Invoke();
}

void PlayGameSound(const RedidAudioClip& sound) {
    if (AudioManager* a = AudioManager::instance.Get()) a->PlaySound(&sound);
}

void AudioManager::PlaySound(const AudioClipRef& clip) {
    if (SoundChannel* s = audioSourceSounds.Get()) s->PlayOneShot(clip);
}

void AudioManager::PlaySound(const RedidAudioClip* redidClip) {
    if (!redidClip) return;
    if (SoundChannel* s = audioSourceSounds.Get()) s->PlayOneShot(redidClip->clip, redidClip->volume);
}

}  // namespace rf
