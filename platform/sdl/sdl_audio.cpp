/*
 * Opens the default SDL output and lets a SoftwareMixer fill it from SDL's audio thread. Open
 * builds everything the callback touches before the device is unpaused, and the destructor closes
 * the device before mixer_ is freed, so Callback finds a live mixer whenever it runs.
 */
#include "platform/sdl/sdl_audio.h"

#include "platform/sdl/sdl_library.h"

namespace rf {

std::unique_ptr<SdlAudio> SdlAudio::Open(std::string* error) {
    if (std::string missing; !LoadSdl(&missing)) {
        if (error) *error = "no audio: " + missing;
        return nullptr;
    }
    if (!Sdl().WasInit(SDL_INIT_AUDIO) && Sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = std::string("no audio: ") + Sdl().GetError();
        return nullptr;
    }
    std::unique_ptr<SdlAudio> audio(new SdlAudio());
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;  // frames per callback: about 12 ms
    want.callback = &SdlAudio::Callback;
    want.userdata = audio.get();
    SDL_AudioSpec got{};
    const SDL_AudioDeviceID dev =
        Sdl().OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (dev == 0) {
        if (error) *error = std::string("no audio device: ") + Sdl().GetError();
        Sdl().QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    audio->device_ = dev;
    // The allow flags let SDL grant another rate or channel count, so the granted values are kept.
    // The sample format has no such flag: SDL converts it, and Callback can write floats.
    audio->channels_ = got.channels;
    audio->sampleRate_ = got.freq;
    audio->mixer_ = std::make_unique<SoftwareMixer>(got.freq);
    AudioOutput::SetMixer(audio->mixer_.get());
    Sdl().PauseAudioDevice(dev, 0);
    return audio;
}

SdlAudio::~SdlAudio() {
    AudioOutput::SetMixer(nullptr);
    if (device_) {
        Sdl().CloseAudioDevice(device_);
        Sdl().QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudio::Callback(void* self, unsigned char* stream, int bytes) {
    auto* a = static_cast<SdlAudio*>(self);
    // With stereo floats, 4096 bytes / 4 / 2 gives 512 frames.
    const int frames = bytes / static_cast<int>(sizeof(float)) / a->channels_;
    a->mixer_->Mix(reinterpret_cast<float*>(stream), frames, a->channels_);
}

}  // namespace rf
