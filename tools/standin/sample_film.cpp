/*
 * Draws two short animated scenes pixel by pixel and encodes them as films kept in memory.
 * SampleFilm feeds the encoder one picture per frame, each drawn by SampleFilmPicture on a fresh
 * Picture. The scenes depend on the frame number alone, with no state carried between frames, so
 * any frame can be drawn by itself and comes out the same each time. Only the finished films are
 * shared, in a map guarded by a mutex.
 */
#include "tools/standin/sample_film.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/video/video_file.h"

namespace rf::standin {
namespace {

struct Rgb {
    float r, g, b;
};

// Straight blend from a at t = 0 to b at t = 1. t is not limited here; Set clamps the colour when
// it is stored.
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// An RGBA canvas that starts opaque white. Drawing outside it is ignored, so shapes may hang over
// an edge.
class Picture {
public:
    Picture() : px_(static_cast<size_t>(kSampleFilmWidth) * kSampleFilmHeight * 4, 255) {}
    void Set(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= kSampleFilmWidth || y >= kSampleFilmHeight) return;
        unsigned char* p = &px_[(static_cast<size_t>(y) * kSampleFilmWidth + static_cast<size_t>(x)) * 4];
        // Clamping comes before the cast, since converting an out-of-range float to a byte is
        // undefined. Adding 0.5 rounds to the nearest value: 0.25 becomes 63.75 + 0.5, stored as
        // 64.
        p[0] = static_cast<unsigned char>(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
        p[1] = static_cast<unsigned char>(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
        p[2] = static_cast<unsigned char>(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
        p[3] = 255;
    }
    // The right and bottom edges are left out, so rectangles that share an edge do not overlap.
    void Rect(float x0, float y0, float x1, float y1, Rgb c) {
        for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y)
            for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) Set(x, y, c);
    }
    void Disc(float cx, float cy, float r, Rgb c) {
        for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
            for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Set(x, y, c);
    }
    // Moves the pixels out, so this must be the last call on a Picture.
    std::vector<unsigned char> Take() { return std::move(px_); }

private:
    std::vector<unsigned char> px_;
};

constexpr float kW = kSampleFilmWidth, kH = kSampleFilmHeight;

// A sky from `top` to `horizon`, then ground of `ground` whose edge rolls.
void Landscape(Picture& p, Rgb top, Rgb horizon, Rgb ground, Rgb groundDark, float groundY, float roll, float shift) {
    for (int x = 0; x < kSampleFilmWidth; ++x) {
        // The sine repeats about every 180 pixels. The sky's division by `edge` is safe from zero
        // because it is reached only where y, which is at least 0, lies below `edge`.
        const float edge = groundY + roll * std::sin((static_cast<float>(x) + shift) * 0.035f);
        // Bands 24 pixels wide. They move 1.6 times as fast as the ground's edge, which makes them
        // look nearer.
        const bool stripe = static_cast<int>((static_cast<float>(x) + shift * 1.6f) / 24.0f) % 2 == 0;
        for (int y = 0; y < kSampleFilmHeight; ++y) {
            if (static_cast<float>(y) < edge) p.Set(x, y, Mix(top, horizon, static_cast<float>(y) / edge));
            else p.Set(x, y, stripe ? ground : groundDark);
        }
    }
}

void MeadowRacer(Picture& p, int frame) {
    const float t = static_cast<float>(frame) / kSampleFilmFps;
    Landscape(p, {0.25f, 0.55f, 0.95f}, {0.7f, 0.88f, 1.0f}, {0.35f, 0.75f, 0.3f}, {0.28f, 0.65f, 0.25f}, kH * 0.68f,
              10, t * 90);
    p.Disc(kW * 0.8f, kH * 0.14f, 22, {1.0f, 0.92f, 0.4f});
    for (int c = 0; c < 3; ++c) {  // clouds drifting
        // The wrap keeps cx between -30 and 300, so a cloud leaving on the right would return on
        // the left. Within the 72 frames none gets that far: the last one ends near 253.
        const float cx = std::fmod(40 + c * 95 + t * 18, kW + 60) - 30;
        const float cy = kH * (0.2f + 0.08f * c);
        p.Disc(cx, cy, 14, {1, 1, 1});
        p.Disc(cx + 14, cy - 5, 12, {1, 1, 1});
        p.Disc(cx + 26, cy, 11, {1, 1, 1});
    }
    // The rider: bouncing along, three hops over the film.
    const float hop = std::fmod(t, 1.0f);
    const float x = kW * (0.12f + 0.76f * t / 3.0f);
    // 4 * hop * (1 - hop) is 0 at both ends of each second and 1 in the middle. At frame 12 hop is
    // 0.5, so y is 316.8 - 170 = 146.8, the top of the jump.
    const float y = kH * 0.66f - 170 * 4 * hop * (1 - hop);
    p.Disc(x, y - 30, 12, {0.98f, 0.8f, 0.62f});       // head
    p.Rect(x - 10, y - 18, x + 10, y + 10, {0.9f, 0.2f, 0.2f});  // shirt
    p.Rect(x - 16, y - 44, x + 16, y - 38, {0.45f, 0.27f, 0.1f});  // hat brim
    p.Rect(x - 9, y - 56, x + 9, y - 42, {0.45f, 0.27f, 0.1f});    // hat
    // A pad under each landing.
    for (int k = 0; k < 4; ++k) {
        // The formula of the rider's x with k seconds for t, so each pad lies where a hop begins
        // or ends. Change both together.
        const float px = kW * (0.12f + 0.76f * static_cast<float>(k) / 3.0f);
        p.Rect(px - 22, kH * 0.66f + 10, px + 22, kH * 0.66f + 18, {1.0f, 0.55f, 0.1f});
    }
}

void BarnStack(Picture& p, int frame) {
    const float t = static_cast<float>(frame) / kSampleFilmFps;
    Landscape(p, {0.55f, 0.25f, 0.55f}, {1.0f, 0.6f, 0.3f}, {0.55f, 0.4f, 0.2f}, {0.48f, 0.34f, 0.16f}, kH * 0.78f, 3, 0);
    p.Disc(kW * 0.25f, kH * 0.62f, 34, {1.0f, 0.85f, 0.35f});
    // Blocks dropping one every half second onto the stack.
    const int landed = std::min(6, static_cast<int>(t / 0.5f));
    const float blockH = 34, blockW = 120;
    const float base = kH * 0.78f;
    for (int k = 0; k <= landed && k < 6; ++k) {
        const float sway = (k % 2 ? 1.0f : -1.0f) * 8.0f;
        float y = base - blockH * static_cast<float>(k + 1);
        if (k == landed) {
            const float fall = std::fmod(t, 0.5f) / 0.5f;
            // Squaring makes the fall speed up. Halfway through its time, block 0 has covered a
            // quarter of the way from 40 to 340.4 and is at about 115.
            y = 40 + (y - 40) * fall * fall;
        }
        const float x = kW * 0.5f + sway - blockW / 2;
        p.Rect(x, y, x + blockW, y + blockH - 3, {0.78f, 0.12f, 0.1f});
        p.Rect(x + 8, y + 8, x + blockW - 8, y + 12, {1, 1, 1});
    }
}

}  // namespace

const std::vector<std::string>& SampleFilmNames() {
    static const std::vector<std::string> names = {"meadow_racer.mp4", "barn_stack.mp4"};
    return names;
}

std::vector<unsigned char> SampleFilmPicture(std::string_view name, int frame) {
    Picture p;
    // Any other name draws the meadow; unknown names are refused in SampleFilm, not here.
    if (name == "barn_stack.mp4") BarnStack(p, frame);
    else MeadowRacer(p, frame);
    return p.Take();
}

std::string SampleFilm(std::string_view name) {
    const auto& names = SampleFilmNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) return {};
    static std::mutex mutex;
    static std::map<std::string, std::string, std::less<>> made;
    // Held while encoding, so two first requests for one film do not both make it; the second
    // waits and finds it in the map.
    std::lock_guard lock(mutex);
    if (auto it = made.find(name); it != made.end()) return it->second;
    VideoEncoder encoder;
    // A failed Begin or Add returns before anything is stored, so the next request tries again.
    if (!encoder.Begin(kSampleFilmWidth, kSampleFilmHeight, kSampleFilmFps)) return {};
    for (int f = 0; f < kSampleFilmFrames; ++f)
        if (!encoder.Add(SampleFilmPicture(name, f))) return {};
    std::string bytes = encoder.Finish();
    made.emplace(std::string(name), bytes);
    return bytes;
}

}  // namespace rf::standin
