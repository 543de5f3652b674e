#include "platform/video/video_file.h"

#include <algorithm>
#include <cstring>

#include "platform/video/ffmpeg_libraries.h"

namespace rf {
namespace {

// The containers and codecs a promotional film is opened with; nothing else
// of FFmpeg's is reached from a file that came over the network.
constexpr const char* kContainers = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";
constexpr const char* kDecoders = "h264,mpeg4,vp8,vp9,libvpx,libvpx-vp9,av1,libdav1d,libaom-av1";
constexpr int kIoBufferBytes = 32 * 1024;

std::string AvText(const FfmpegLibraries& ff, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff.av_strerror(code, text, sizeof text);
    return text;
}

bool AllowedCodec(AVCodecID id) {
    return id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_MPEG4 || id == AV_CODEC_ID_VP8 || id == AV_CODEC_ID_VP9 ||
           id == AV_CODEC_ID_AV1;
}

// Bytes in memory as an FFmpeg I/O context: read, write and seek.
struct MemoryFile {
    std::string bytes;
    size_t pos = 0;

    static int Read(void* opaque, uint8_t* buf, int size) {
        auto* f = static_cast<MemoryFile*>(opaque);
        const size_t n = std::min(static_cast<size_t>(std::max(size, 0)), f->bytes.size() - std::min(f->pos, f->bytes.size()));
        if (n == 0) return AVERROR_EOF;
        std::memcpy(buf, f->bytes.data() + f->pos, n);
        f->pos += n;
        return static_cast<int>(n);
    }
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    static int Write(void* opaque, const uint8_t* buf, int size) {
#else
    static int Write(void* opaque, uint8_t* buf, int size) {
#endif
        auto* f = static_cast<MemoryFile*>(opaque);
        const size_t n = static_cast<size_t>(std::max(size, 0));
        if (f->pos + n > f->bytes.size()) f->bytes.resize(f->pos + n);
        std::memcpy(f->bytes.data() + f->pos, buf, n);
        f->pos += n;
        return size;
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* f = static_cast<MemoryFile*>(opaque);
        const int64_t size = static_cast<int64_t>(f->bytes.size());
        if (whence & AVSEEK_SIZE) return size;
        int64_t to = 0;
        switch (whence & ~AVSEEK_FORCE) {
            case SEEK_SET: to = offset; break;
            case SEEK_CUR: to = static_cast<int64_t>(f->pos) + offset; break;
            case SEEK_END: to = size + offset; break;
            default: return AVERROR(EINVAL);
        }
        if (to < 0) return AVERROR(EINVAL);
        f->pos = static_cast<size_t>(to);
        return to;
    }
};

AVIOContext* MakeIo(const FfmpegLibraries& ff, MemoryFile& file, bool writing) {
    auto* buffer = static_cast<unsigned char*>(ff.av_malloc(kIoBufferBytes));
    if (!buffer) return nullptr;
    AVIOContext* io = ff.avio_alloc_context(buffer, kIoBufferBytes, writing ? 1 : 0, &file, writing ? nullptr : &MemoryFile::Read,
                                         writing ? &MemoryFile::Write : nullptr, &MemoryFile::Seek);
    if (!io) ff.av_free(buffer);
    return io;
}

void FreeIo(const FfmpegLibraries& ff, AVIOContext*& io) {
    if (!io) return;
    ff.av_freep(&io->buffer);
    ff.avio_context_free(&io);
}

}  // namespace

std::vector<std::string> FilmLibraryNames() { return FfmpegLibraries::DefaultNames(); }

void UseFilmLibrariesForTesting(std::vector<std::string> names) { FfmpegLibraries::UseNamesForTesting(std::move(names)); }

// ---- decoder -------------------------------------------------------------------

struct VideoDecoder::Impl {
    explicit Impl(const FfmpegLibraries& libraries) : ff(libraries) {}
    const FfmpegLibraries& ff;
    MemoryFile file;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scale = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int outWidth = 0, outHeight = 0;
    double timeBase = 0;
    double duration = 0;
    bool draining = false;
    int64_t lastPts = 0;

    ~Impl() {
        ff.sws_freeContext(scale);
        ff.av_frame_free(&frame);
        ff.av_packet_free(&packet);
        ff.avcodec_free_context(&codec);
        ff.avformat_close_input(&format);
        FreeIo(ff, io);
    }
};

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;

int VideoDecoder::width() const { return impl_ ? impl_->outWidth : 0; }
int VideoDecoder::height() const { return impl_ ? impl_->outHeight : 0; }
double VideoDecoder::duration() const { return impl_ ? impl_->duration : 0; }

bool VideoDecoder::Open(std::string bytes, int maxWidth, int maxHeight, std::string* error) {
    impl_.reset();
    error_.clear();
    auto fail = [&](std::string why) {
        error_ = "video: " + why;
        if (error) *error = error_;
        impl_.reset();
        return false;
    };
    std::string missing;
    const FfmpegLibraries* libraries = FfmpegLibraries::Get(&missing);
    if (!libraries) return fail(missing);
    impl_ = std::make_unique<Impl>(*libraries);
    Impl& d = *impl_;
    const FfmpegLibraries& ff = d.ff;
    if (bytes.empty()) return fail("the file is empty");
    d.file.bytes = std::move(bytes);
    d.io = MakeIo(ff, d.file, false);
    d.format = ff.avformat_alloc_context();
    if (!d.io || !d.format) return fail("out of memory");
    d.format->pb = d.io;
    d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    d.format->format_whitelist = ff.av_strdup(kContainers);
    d.format->codec_whitelist = ff.av_strdup(kDecoders);
    d.format->protocol_whitelist = ff.av_strdup("");  // the film refers to no other file
    if (int r = ff.avformat_open_input(&d.format, nullptr, nullptr, nullptr); r < 0)
        return fail("not a film this game plays (" + AvText(ff, r) + ")");
    if (int r = ff.avformat_find_stream_info(d.format, nullptr); r < 0) return fail("unreadable streams (" + AvText(ff, r) + ")");
    const AVCodec* decoder = nullptr;
    d.stream = ff.av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (d.stream < 0 || !decoder) return fail("no picture stream");
    const AVStream* s = d.format->streams[d.stream];
    const AVCodecParameters* par = s->codecpar;
    if (!AllowedCodec(par->codec_id)) return fail(std::string("the codec ") + ff.avcodec_get_name(par->codec_id) + " is not played");
    if (par->width <= 0 || par->height <= 0 || par->width > kMaxSide || par->height > kMaxSide)
        return fail("a picture of " + std::to_string(par->width) + "x" + std::to_string(par->height) + " is out of bounds");
    d.codec = ff.avcodec_alloc_context3(decoder);
    if (!d.codec) return fail("out of memory");
    if (ff.avcodec_parameters_to_context(d.codec, par) < 0) return fail("bad codec parameters");
    d.codec->thread_count = 1;  // already off the frame path
    d.codec->codec_whitelist = ff.av_strdup(kDecoders);
    if (int r = ff.avcodec_open2(d.codec, decoder, nullptr); r < 0) return fail("the decoder does not open (" + AvText(ff, r) + ")");
    d.packet = ff.av_packet_alloc();
    d.frame = ff.av_frame_alloc();
    if (!d.packet || !d.frame) return fail("out of memory");

    const double fit = std::min({1.0, static_cast<double>(std::max(maxWidth, 1)) / par->width,
                                 static_cast<double>(std::max(maxHeight, 1)) / par->height});
    d.outWidth = std::max(1, static_cast<int>(par->width * fit + 0.5));
    d.outHeight = std::max(1, static_cast<int>(par->height * fit + 0.5));
    d.timeBase = av_q2d(s->time_base);
    if (s->duration > 0) d.duration = static_cast<double>(s->duration) * d.timeBase;
    else if (d.format->duration > 0) d.duration = static_cast<double>(d.format->duration) / AV_TIME_BASE;
    return true;
}

bool VideoDecoder::Next(VideoFrame& out) {
    if (!impl_) return false;
    Impl& d = *impl_;
    const FfmpegLibraries& ff = d.ff;
    for (;;) {
        const int got = ff.avcodec_receive_frame(d.codec, d.frame);
        if (got == 0) {
            const AVPixelFormat from = static_cast<AVPixelFormat>(d.frame->format);
            d.scale = ff.sws_getCachedContext(d.scale, d.frame->width, d.frame->height, from, d.outWidth, d.outHeight,
                                           AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!d.scale) {
                error_ = "video: the picture cannot be converted";
                return false;
            }
            out.width = d.outWidth;
            out.height = d.outHeight;
            out.rgba.resize(static_cast<size_t>(d.outWidth) * static_cast<size_t>(d.outHeight) * 4);
            uint8_t* planes[4] = {out.rgba.data(), nullptr, nullptr, nullptr};
            int strides[4] = {d.outWidth * 4, 0, 0, 0};
            ff.sws_scale(d.scale, d.frame->data, d.frame->linesize, 0, d.frame->height, planes, strides);
            int64_t pts = d.frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) pts = d.lastPts + 1;
            d.lastPts = pts;
            const int64_t start = d.format->streams[d.stream]->start_time;
            out.seconds = static_cast<double>(pts - (start == AV_NOPTS_VALUE ? 0 : start)) * d.timeBase;
            ff.av_frame_unref(d.frame);
            return true;
        }
        if (got == AVERROR_EOF) return false;
        if (got != AVERROR(EAGAIN)) {
            error_ = "video: decoding failed (" + AvText(ff, got) + ")";
            return false;
        }
        if (d.draining) return false;
        const int read = ff.av_read_frame(d.format, d.packet);
        if (read < 0) {
            d.draining = true;
            ff.avcodec_send_packet(d.codec, nullptr);
            continue;
        }
        if (d.packet->stream_index == d.stream) {
            const int sent = ff.avcodec_send_packet(d.codec, d.packet);
            ff.av_packet_unref(d.packet);
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                error_ = "video: a damaged picture (" + AvText(ff, sent) + ")";
                return false;
            }
        } else {
            ff.av_packet_unref(d.packet);
        }
    }
}

// ---- encoder -------------------------------------------------------------------

struct VideoEncoder::Impl {
    explicit Impl(const FfmpegLibraries& libraries) : ff(libraries) {}
    const FfmpegLibraries& ff;
    MemoryFile file;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scale = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int width = 0, height = 0;
    int64_t next = 0;
    bool headerWritten = false;

    ~Impl() {
        ff.sws_freeContext(scale);
        ff.av_frame_free(&frame);
        ff.av_packet_free(&packet);
        ff.avcodec_free_context(&codec);
        if (format) ff.avformat_free_context(format);
        FreeIo(ff, io);
    }

    // Writes every packet the encoder has ready; false on an error.
    bool Drain() {
        for (;;) {
            const int r = ff.avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            ff.av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (ff.av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }
};

VideoEncoder::VideoEncoder() = default;
VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::Begin(int width, int height, int fps, std::string* error) {
    impl_.reset();
    error_.clear();
    auto fail = [&](std::string why) {
        error_ = "video: " + why;
        if (error) *error = error_;
        impl_.reset();
        return false;
    };
    if (width <= 0 || height <= 0 || width % 2 || height % 2 || width > VideoDecoder::kMaxSide ||
        height > VideoDecoder::kMaxSide || fps <= 0 || fps > 120)
        return fail("a film of " + std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(fps) +
                    " frames a second cannot be made");
    std::string missing;
    const FfmpegLibraries* libraries = FfmpegLibraries::Get(&missing);
    if (!libraries) return fail(missing);
    impl_ = std::make_unique<Impl>(*libraries);
    Impl& e = *impl_;
    const FfmpegLibraries& ff = e.ff;
    e.width = width;
    e.height = height;
    if (ff.avformat_alloc_output_context2(&e.format, nullptr, "mp4", nullptr) < 0 || !e.format) return fail("no MP4 writer");
    const AVCodec* encoder = ff.avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder) return fail("no MPEG-4 encoder");
    e.codec = ff.avcodec_alloc_context3(encoder);
    e.stream = ff.avformat_new_stream(e.format, nullptr);
    e.io = MakeIo(ff, e.file, true);
    e.frame = ff.av_frame_alloc();
    e.packet = ff.av_packet_alloc();
    if (!e.codec || !e.stream || !e.io || !e.frame || !e.packet) return fail("out of memory");
    e.codec->width = width;
    e.codec->height = height;
    e.codec->time_base = AVRational{1, fps};
    e.codec->framerate = AVRational{fps, 1};
    e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    e.codec->bit_rate = 600000;
    e.codec->gop_size = fps;
    e.codec->max_b_frames = 0;
    e.codec->thread_count = 1;
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int r = ff.avcodec_open2(e.codec, encoder, nullptr); r < 0) return fail("the encoder does not open (" + AvText(ff, r) + ")");
    if (ff.avcodec_parameters_from_context(e.stream->codecpar, e.codec) < 0) return fail("bad codec parameters");
    e.stream->time_base = e.codec->time_base;
    e.format->pb = e.io;
    e.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (int r = ff.avformat_write_header(e.format, nullptr); r < 0) return fail("no header (" + AvText(ff, r) + ")");
    e.headerWritten = true;
    e.frame->format = AV_PIX_FMT_YUV420P;
    e.frame->width = width;
    e.frame->height = height;
    if (ff.av_frame_get_buffer(e.frame, 0) < 0) return fail("out of memory");
    e.scale = ff.sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                             nullptr, nullptr);
    if (!e.scale) return fail("no colour conversion");
    return true;
}

bool VideoEncoder::Add(const std::vector<uint8_t>& rgba) {
    if (!impl_) return false;
    Impl& e = *impl_;
    const FfmpegLibraries& ff = e.ff;
    if (rgba.size() != static_cast<size_t>(e.width) * static_cast<size_t>(e.height) * 4) {
        error_ = "video: a picture of the wrong size";
        return false;
    }
    if (ff.av_frame_make_writable(e.frame) < 0) return false;
    const uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {e.width * 4, 0, 0, 0};
    ff.sws_scale(e.scale, planes, strides, 0, e.height, e.frame->data, e.frame->linesize);
    e.frame->pts = e.next++;
    if (ff.avcodec_send_frame(e.codec, e.frame) < 0 || !e.Drain()) {
        error_ = "video: encoding failed";
        return false;
    }
    return true;
}

std::string VideoEncoder::Finish() {
    if (!impl_) return {};
    Impl& e = *impl_;
    const FfmpegLibraries& ff = e.ff;
    std::string bytes;
    if (ff.avcodec_send_frame(e.codec, nullptr) >= 0 && e.Drain() && ff.av_write_trailer(e.format) >= 0) {
        ff.avio_flush(e.io);
        bytes = std::move(e.file.bytes);
    } else {
        error_ = "video: the film could not be finished";
    }
    impl_.reset();
    return bytes;
}

}  // namespace rf
