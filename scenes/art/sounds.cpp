#include "scenes/art/sounds.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace rf {
namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kRate = static_cast<float>(kClipSampleRate);

struct Noise {
    uint32_t state = 0x12345678u;
    float Next() {  // -1..1
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

std::vector<float> Silence(float seconds) { return std::vector<float>(static_cast<size_t>(seconds * kRate), 0.0f); }

// Scales the clip so its loudest sample is `peak`.
void Normalise(std::vector<float>& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::abs(v));
    if (m > 0)
        for (float& v : s) v *= peak / m;
}

AudioClipRef Clip(std::string name, std::vector<float> samples, float peak) {
    Normalise(samples, peak);
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->sampleRate = kClipSampleRate;
    c->SetSamples(samples);
    return c;
}

// A tone whose frequency glides from f0 to f1, with a decaying envelope, added at `start` seconds.
void Sweep(std::vector<float>& s, float start, float length, float f0, float f1, float decay, float gain,
           float squareness = 0) {
    const auto first = static_cast<size_t>(start * kRate);
    const auto count = static_cast<size_t>(length * kRate);
    float phase = 0;
    for (size_t i = 0; i < count && first + i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float u = t / length;
        const float f = f0 * std::pow(f1 / f0, u);
        phase += kTwoPi * f / kRate;
        float v = std::sin(phase);
        if (squareness > 0) v = (1 - squareness) * v + squareness * (v > 0 ? 0.7f : -0.7f);
        const float attack = std::min(1.0f, t / 0.004f);
        s[first + i] += v * gain * attack * std::exp(-t * decay);
    }
}

// A burst of noise through a one-pole low-pass, for hooves and slaps.
void Burst(std::vector<float>& s, float start, float length, float decay, float gain, float smoothing, Noise& n) {
    const auto first = static_cast<size_t>(start * kRate);
    const auto count = static_cast<size_t>(length * kRate);
    float low = 0;
    for (size_t i = 0; i < count && first + i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        low += (n.Next() - low) * smoothing;
        s[first + i] += low * gain * std::exp(-t * decay);
    }
}

AudioClipRef Jump() {
    auto s = Silence(0.25f);
    Sweep(s, 0, 0.25f, 180, 620, 9, 1.0f, 0.25f);
    Sweep(s, 0, 0.25f, 360, 1240, 14, 0.25f);
    return Clip("Jump", std::move(s), 0.7f);
}

AudioClipRef Kick() {
    auto s = Silence(0.2f);
    Noise n;
    Sweep(s, 0, 0.2f, 150, 45, 18, 1.0f);
    Burst(s, 0, 0.03f, 120, 0.6f, 0.5f, n);
    return Clip("Kick", std::move(s), 0.8f);
}

AudioClipRef Fall() {
    auto s = Silence(0.9f);
    Noise n;
    // The whistle, with a little vibrato.
    const auto count = static_cast<size_t>(0.65f * kRate);
    float phase = 0;
    for (size_t i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float f = 1100 * std::pow(220.0f / 1100.0f, t / 0.65f) * (1 + 0.02f * std::sin(kTwoPi * 7 * t));
        phase += kTwoPi * f / kRate;
        s[i] += std::sin(phase) * 0.5f * std::min(1.0f, t / 0.02f) * (1 - 0.5f * t / 0.65f);
    }
    Sweep(s, 0.66f, 0.24f, 90, 40, 16, 1.0f);
    Burst(s, 0.66f, 0.12f, 30, 0.5f, 0.15f, n);
    return Clip("Fall", std::move(s), 0.75f);
}

AudioClipRef Flip() {
    // Noise through a low-pass whose cut-off rises and falls: air rushing past.
    auto s = Silence(0.22f);
    Noise n;
    float low = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(s.size());
        const float cut = 0.04f + 0.3f * std::sin(3.14159265f * u);
        low += (n.Next() - low) * cut;
        s[i] = low * std::sin(3.14159265f * u);
    }
    Sweep(s, 0, 0.22f, 320, 520, 6, 0.12f);
    return Clip("Flip", std::move(s), 0.6f);
}

AudioClipRef Death() {
    auto s = Silence(0.6f);
    Noise n;
    Sweep(s, 0, 0.35f, 110, 38, 9, 1.0f);
    Burst(s, 0, 0.18f, 22, 0.9f, 0.35f, n);
    Burst(s, 0.04f, 0.1f, 40, 0.5f, 0.8f, n);
    // A short groan after the crash.
    Sweep(s, 0.22f, 0.36f, 240, 150, 5, 0.35f, 0.4f);
    return Clip("Death", std::move(s), 0.8f);
}

AudioClipRef Coin() {
    auto s = Silence(0.35f);
    Sweep(s, 0, 0.08f, 988, 988, 10, 0.8f, 0.5f);
    Sweep(s, 0.07f, 0.28f, 1319, 1319, 9, 0.9f, 0.5f);
    return Clip("Coin", std::move(s), 0.55f);
}

AudioClipRef ButtonClick() {
    auto s = Silence(0.05f);
    Noise n;
    Burst(s, 0, 0.01f, 500, 0.6f, 0.7f, n);
    Sweep(s, 0, 0.05f, 2100, 1700, 90, 0.7f);
    return Clip("ButtonClick", std::move(s), 0.5f);
}

AudioClipRef Gallop() {
    auto s = Silence(1.0f);
    Noise n;
    for (float stride : {0.0f, 0.5f})
        for (float beat : {0.0f, 0.1f, 0.2f}) {
            Burst(s, stride + beat, 0.06f, 70, 0.7f, 0.25f, n);
            Sweep(s, stride + beat, 0.07f, 210, 120, 60, 0.8f);
        }
    return Clip("Gallop", std::move(s), 0.6f);
}

// A plucked string (Karplus-Strong) added at `start`; wraps around the end
// of the buffer so that a looping tune has no seam.
void Pluck(std::vector<float>& s, float start, float freq, float length, float gain, float brightness, Noise& n) {
    const int period = std::max(2, static_cast<int>(kRate / freq));
    std::vector<float> ring(static_cast<size_t>(period));
    for (float& v : ring) v = n.Next();
    const auto first = static_cast<size_t>(start * kRate);
    const auto count = static_cast<size_t>(length * kRate);
    size_t k = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t next = (k + 1) % ring.size();
        const float out = ring[k];
        ring[k] = (ring[k] * brightness + ring[next] * (1 - brightness)) * 0.996f;
        k = next;
        const float fade = i + 400 > count ? static_cast<float>(count - i) / 400.0f : 1.0f;
        s[(first + i) % s.size()] += out * gain * fade;
    }
}

float Note(int semitonesFromA4) { return 440.0f * std::pow(2.0f, static_cast<float>(semitonesFromA4) / 12.0f); }

AudioClipRef Music() {
    // 120 beats a minute, four bars of G, C, D, G; eighth-note picking,
    // a bass on the beats and a shaker.
    constexpr float kBeat = 0.5f;  // seconds
    auto s = Silence(16 * kBeat);
    Noise n;
    // Chord tones as semitones from A4: root (bass, two octaves down), then the picking pattern.
    struct Chord {
        int bass;
        int tones[4];
    };
    const Chord chords[4] = {
        {-26, {-14, -10, -7, -2}},  // G: G3 B3 D4 G4
        {-21, {-9, -5, -2, 3}},     // C: C4 E4 G4 C5
        {-19, {-7, -3, 0, 5}},      // D: D4 F#4 A4 D5
        {-26, {-14, -10, -7, -2}},  // G
    };
    const int pattern[8] = {0, 2, 1, 3, 0, 2, 1, 3};
    // A tune over the picking, in beats: (start, length, semitones from A4).
    struct Tone {
        float beat, length;
        int note;
    };
    const Tone tune[] = {{0, 1, -2},  {1, 0.5f, 0},  {1.5f, 0.5f, 2}, {2, 2, -2},   {4, 1, 3},    {5, 0.5f, 2},
                         {5.5f, 0.5f, 0}, {6, 2, -2}, {8, 1, 0},    {9, 1, 2},     {10, 1, 5},   {11, 1, 2},
                         {12, 1.5f, -2}, {13.5f, 0.5f, 0}, {14, 2, -2}};
    for (int bar = 0; bar < 4; ++bar) {
        const Chord& c = chords[bar];
        for (int beat = 0; beat < 4; ++beat) {
            const float t = static_cast<float>(bar * 4 + beat) * kBeat;
            Pluck(s, t, Note(beat % 2 ? c.bass + 7 : c.bass), kBeat * 0.95f, 0.55f, 0.3f, n);
        }
        for (int e = 0; e < 8; ++e) {
            const float t = (static_cast<float>(bar * 4) + static_cast<float>(e) * 0.5f) * kBeat;
            Pluck(s, t, Note(c.tones[pattern[e]]), kBeat * 0.9f, 0.22f, 0.5f, n);
            Burst(s, t, 0.05f, 70, e % 2 ? 0.05f : 0.09f, 0.9f, n);
        }
    }
    for (const Tone& tone : tune) {
        // A lead with a soft attack: a sine and its octave.
        const auto first = static_cast<size_t>(tone.beat * kBeat * kRate);
        const auto count = static_cast<size_t>(tone.length * kBeat * kRate);
        const float f = Note(tone.note + 12);
        for (size_t i = 0; i < count; ++i) {
            const float t = static_cast<float>(i) / kRate;
            const float env = std::min(1.0f, t / 0.03f) * std::min(1.0f, static_cast<float>(count - i) / (0.05f * kRate));
            const float v = std::sin(kTwoPi * f * t) * 0.8f + std::sin(kTwoPi * 2 * f * t) * 0.2f;
            s[(first + i) % s.size()] += v * env * 0.16f * (1 + 0.1f * std::sin(kTwoPi * 5 * t));
        }
    }
    return Clip("Music", std::move(s), 0.7f);
}

// A clip named `name` that `make` synthesises when it is first played.
AudioClipRef Later(std::string name, AudioClipRef (*make)()) {
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->sampleRate = kClipSampleRate;
    c->synthesise = [make](AudioClip& into) {
        const AudioClipRef made = make();
        into.samples = made->samples;
    };
    return c;
}
}  // namespace

const GameClips& ProceduralClips() {
    // Each is synthesised when first played: a run that plays no sound makes none.
    static const GameClips clips{Later("Jump", Jump),   Later("Kick", Kick),     Later("Flip", Flip),
                                 Later("Fall", Fall),   Later("Death", Death),   Later("Coin", Coin),
                                 Later("ButtonClick", ButtonClick), Later("Gallop", Gallop), Later("Music", Music)};
    return clips;
}

const GameSounds& LevelSounds() {
    const GameClips& c = ProceduralClips();
    static const GameSounds sounds{{c.kick, 0.9f}, {c.flip, 0.6f}, {c.fall, 0.8f},
                                   {c.death, 0.9f}, {c.coin, 0.7f}, {c.buttonClick, 1.0f}};
    return sounds;
}

}  // namespace rf
