// Video files held in memory, over FFmpeg's libraries.
//
// VideoDecoder reads a film from bytes (never from a path or a URL: the
// bytes arrive over the REST client, which caps their size) and hands out its
// pictures one at a time as RGBA frames, each scaled to fit a given box with
// its shape kept. Only the containers and codecs a short promotional film
// uses are opened (MP4/QuickTime and Matroska/WebM; H.264, MPEG-4 part 2,
// VP8, VP9, AV1), and a picture larger than 4096 texels a side is refused, so
// a file from the network reaches no other demuxer or decoder. Nothing throws:
// a bad or unsupported file is an error with a one-line reason.
//
// The libraries are opened by the first Open() or Begin() of the process
// (platform/video/ffmpeg_libraries.h), not at start; when they are missing,
// every Open() and Begin() fails with "video: the game cannot play films:
// <why>", and a film asked for ends as one that cannot be played.
//
// VideoEncoder writes pictures to an MP4 file in memory (MPEG-4 part 2): the
// game uses it to make its own sample films.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rf {

struct VideoFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, row 0 at the top
    double seconds = 0;         // when the picture is shown, from the film's start
};

class VideoDecoder {
public:
    static constexpr int kMaxSide = 4096;  // texels

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Opens the film in `bytes`; its pictures are scaled to fit inside
    // maxWidth x maxHeight (never enlarged). False with `error` set when the
    // bytes are no film this decoder opens.
    bool Open(std::string bytes, int maxWidth, int maxHeight, std::string* error = nullptr);
    // The next picture into `out`; false at the film's end or on a decoding
    // error (then `error()` says why).
    bool Next(VideoFrame& out);

    int width() const;   // of the frames handed out
    int height() const;
    double duration() const;  // seconds, 0 when the file does not say
    const std::string& error() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string error_;
};

// The film libraries' file names, in the order they are opened.
std::vector<std::string> FilmLibraryNames();
// Tests: open these names instead the next time a film is decoded or made
// (empty: the game's own), as if none had been opened yet.
void UseFilmLibrariesForTesting(std::vector<std::string> names);

class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // An MP4 film of width x height (even numbers) at `fps` frames a second.
    bool Begin(int width, int height, int fps, std::string* error = nullptr);
    // One picture: width * height * 4 bytes of RGBA, row 0 at the top.
    bool Add(const std::vector<uint8_t>& rgba);
    // Ends the film; its bytes, or empty on an error.
    std::string Finish();
    const std::string& error() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string error_;
};

}  // namespace rf
