// The game's sounds, synthesised by code the first time they are asked for
// (mono, 22,050 samples a second): the rider's jump, a pad's kick, a flip,
// the fall, the death, a coin, a button click, the horse's gallop and a
// looping music tune.
#pragma once

#include "platform/audio/audio.h"
#include "ui/audio_manager.h"

namespace rf {

struct GameClips {
    AudioClipRef jump;         // "Jump": a rising boing, 0.25 s
    AudioClipRef kick;         // "Kick": a low thump with a slap, 0.2 s
    AudioClipRef flip;         // "Flip": a quick airy whoosh, 0.22 s
    AudioClipRef fall;         // "Fall": a falling whistle ending in a thud, 0.9 s
    AudioClipRef death;        // "Death": a heavy crunch into the ground with a groan, 0.6 s
    AudioClipRef coin;         // "Coin": two bright blips, 0.35 s
    AudioClipRef buttonClick;  // "ButtonClick": a short tick, 0.05 s
    AudioClipRef gallop;       // "Gallop": two strides of three hoof beats, 1 s, loops cleanly
    AudioClipRef music;        // "Music": an 8-second country tune, loops cleanly
};

// Built once, then shared.
const GameClips& ProceduralClips();

// The sounds the level scene binds to the moments they belong to, each with
// the volume it plays at: the kick of a pad, ramp or catapult; each counted
// flip; the fall into a pad; the death on the ground; coins paid to the
// counter; a button's click.
struct GameSounds {
    RedidAudioClip kick, flip, fall, death, coin, click;
};
const GameSounds& LevelSounds();

inline constexpr int kClipSampleRate = 22050;  // samples per second

}  // namespace rf
