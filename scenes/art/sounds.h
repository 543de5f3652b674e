// The game's sounds, synthesised by code the first time they are asked for
// (mono, 22,050 samples a second): the rider's jump, a pad's kick, the fall,
// a coin, a button click, the horse's gallop and a looping music tune.
#pragma once

#include "platform/audio/audio.h"

namespace rf {

struct GameClips {
    AudioClipRef jump;         // "Jump": a rising boing, 0.25 s
    AudioClipRef kick;         // "Kick": a low thump with a slap, 0.2 s
    AudioClipRef fall;         // "Fall": a falling whistle ending in a thud, 0.9 s
    AudioClipRef coin;         // "Coin": two bright blips, 0.35 s
    AudioClipRef buttonClick;  // "ButtonClick": a short tick, 0.05 s
    AudioClipRef gallop;       // "Gallop": two strides of three hoof beats, 1 s, loops cleanly
    AudioClipRef music;        // "Music": an 8-second country tune, loops cleanly
};

// Built once, then shared.
const GameClips& ProceduralClips();

inline constexpr int kClipSampleRate = 22050;  // samples per second

}  // namespace rf
