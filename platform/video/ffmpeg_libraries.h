// FFmpeg's libraries, opened when a film is first decoded or made.
//
// The game does not link them: they and the codec libraries they pull in
// are over a hundred shared objects, which every process would otherwise
// map, relocate and copy on each fork, though most runs never see a film.
// The headers give the types and the functions' shapes; the functions come
// from the libraries of the same major versions (the ABI the headers
// describe), opened the first time FfmpegLibraries::Get() is called, on the
// thread that needs them (the film decoder's, off the frame path).
//
// When a library or one of its functions is missing, Get() answers nothing
// with the reason ("the game cannot play films: <why>"), every later call
// gives the same answer at once, and a film asked for ends as one that
// cannot be played. Only video_file.cpp includes this header.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace rf {

// Every FFmpeg function the game calls, by the library that has it.
#define RF_FFMPEG_FUNCTIONS(X)                                                                                  \
    X(util, av_strerror)                                                                                        \
    X(util, av_log_set_level)                                                                                   \
    X(util, av_malloc)                                                                                          \
    X(util, av_free)                                                                                            \
    X(util, av_freep)                                                                                           \
    X(util, av_strdup)                                                                                          \
    X(util, av_frame_alloc)                                                                                     \
    X(util, av_frame_free)                                                                                      \
    X(util, av_frame_unref)                                                                                     \
    X(util, av_frame_get_buffer)                                                                                \
    X(util, av_frame_make_writable)                                                                             \
    X(codec, avcodec_get_name)                                                                                  \
    X(codec, avcodec_alloc_context3)                                                                            \
    X(codec, avcodec_free_context)                                                                              \
    X(codec, avcodec_parameters_to_context)                                                                     \
    X(codec, avcodec_parameters_from_context)                                                                   \
    X(codec, avcodec_open2)                                                                                     \
    X(codec, avcodec_find_encoder)                                                                              \
    X(codec, avcodec_send_packet)                                                                               \
    X(codec, avcodec_receive_frame)                                                                             \
    X(codec, avcodec_send_frame)                                                                                \
    X(codec, avcodec_receive_packet)                                                                            \
    X(codec, av_packet_alloc)                                                                                   \
    X(codec, av_packet_free)                                                                                    \
    X(codec, av_packet_unref)                                                                                   \
    X(codec, av_packet_rescale_ts)                                                                              \
    X(format, avio_alloc_context)                                                                               \
    X(format, avio_context_free)                                                                                \
    X(format, avio_flush)                                                                                       \
    X(format, avformat_alloc_context)                                                                           \
    X(format, avformat_open_input)                                                                              \
    X(format, avformat_find_stream_info)                                                                        \
    X(format, avformat_close_input)                                                                             \
    X(format, avformat_alloc_output_context2)                                                                   \
    X(format, avformat_new_stream)                                                                              \
    X(format, avformat_free_context)                                                                            \
    X(format, avformat_write_header)                                                                            \
    X(format, av_find_best_stream)                                                                              \
    X(format, av_read_frame)                                                                                    \
    X(format, av_interleaved_write_frame)                                                                       \
    X(format, av_write_trailer)                                                                                 \
    X(scale, sws_getContext)                                                                                    \
    X(scale, sws_getCachedContext)                                                                              \
    X(scale, sws_scale)                                                                                         \
    X(scale, sws_freeContext)

struct FfmpegLibraries {
#define RF_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    RF_FFMPEG_FUNCTIONS(RF_FFMPEG_POINTER)
#undef RF_FFMPEG_POINTER

    // The libraries, opened on the first call (any thread); null with `why`
    // set when they cannot be. The answer is kept for the process.
    static const FfmpegLibraries* Get(std::string* why = nullptr);

    // The file names opened, in order (libavutil first).
    static std::vector<std::string> DefaultNames();
    // Tests: open these names instead on the next Get() (empty: the
    // defaults again), as if nothing had been opened yet. A table got before
    // stays valid for whoever holds it.
    static void UseNamesForTesting(std::vector<std::string> names);
};

}  // namespace rf
