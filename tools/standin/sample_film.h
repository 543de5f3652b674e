// The stand-in service's sample cross-promotion films, made by code: a few
// seconds of drawn pictures encoded as MP4 the first time each is asked for
// (then kept for the life of the process). No media file is read or shipped.
//   "meadow_racer.mp4"  a rider bouncing over a green meadow under a blue sky
//   "barn_stack.mp4"    red barn blocks dropping into a stack at sunset
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rf::standin {

inline constexpr int kSampleFilmWidth = 270;   // texels
inline constexpr int kSampleFilmHeight = 480;  // texels
inline constexpr int kSampleFilmFps = 24;      // frames a second
inline constexpr int kSampleFilmFrames = 72;   // three seconds

// The names SampleFilm knows.
const std::vector<std::string>& SampleFilmNames();
// The film's MP4 bytes; empty for an unknown name.
std::string SampleFilm(std::string_view name);
// One of its pictures, RGBA rows top-down (what the film shows at `frame`,
// before encoding).
std::vector<unsigned char> SampleFilmPicture(std::string_view name, int frame);

}  // namespace rf::standin
