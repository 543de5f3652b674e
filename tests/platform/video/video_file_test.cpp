// Films made by the encoder read back by the decoder: every picture, in
// order, with its time and roughly its colours, scaled to fit a box; and
// bytes that are no film refused with a reason; without the film libraries,
// both say so and nothing else breaks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/video/video_file.h"

namespace rf {
namespace {

// A picture of one colour that changes with the frame: red rises, blue falls.
std::vector<uint8_t> Flat(int w, int h, int frame, int frames) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    const auto red = static_cast<uint8_t>(40 + 180 * frame / (frames - 1));
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = red;
        px[i + 1] = 120;
        px[i + 2] = static_cast<uint8_t>(255 - red);
        px[i + 3] = 255;
    }
    return px;
}

std::string MakeFilm(int w, int h, int fps, int frames) {
    VideoEncoder encoder;
    EXPECT_TRUE(encoder.Begin(w, h, fps)) << encoder.error();
    for (int f = 0; f < frames; ++f) EXPECT_TRUE(encoder.Add(Flat(w, h, f, frames)));
    std::string film = encoder.Finish();
    EXPECT_FALSE(film.empty()) << encoder.error();
    return film;
}

TEST(VideoFile, AnEncodedFilmDecodesPictureByPictureInOrderWithItsColours) {
    constexpr int kFrames = 12, kFps = 24;
    const std::string film = MakeFilm(64, 96, kFps, kFrames);
    EXPECT_EQ(film.substr(4, 4), "ftyp");  // an MP4 file

    struct Case {
        int maxWidth, maxHeight, width, height;
    };
    // Never enlarged; scaled down to fit with its shape kept.
    for (const Case c : {Case{540, 960, 64, 96}, Case{32, 960, 32, 48}, Case{540, 24, 16, 24}}) {
        SCOPED_TRACE(std::to_string(c.maxWidth) + "x" + std::to_string(c.maxHeight));
        VideoDecoder decoder;
        std::string error;
        ASSERT_TRUE(decoder.Open(film, c.maxWidth, c.maxHeight, &error)) << error;
        EXPECT_EQ(decoder.width(), c.width);
        EXPECT_EQ(decoder.height(), c.height);
        EXPECT_NEAR(decoder.duration(), static_cast<double>(kFrames) / kFps, 0.05);
        VideoFrame frame;
        int count = 0;
        double last = -1;
        while (decoder.Next(frame)) {
            EXPECT_EQ(frame.width, c.width);
            EXPECT_EQ(frame.height, c.height);
            ASSERT_EQ(frame.rgba.size(), static_cast<size_t>(c.width) * c.height * 4);
            EXPECT_NEAR(frame.seconds, static_cast<double>(count) / kFps, 1e-6);
            EXPECT_GT(frame.seconds, last);
            last = frame.seconds;
            // The middle texel has the picture's colour (lossy: within a margin).
            const std::vector<uint8_t> want = Flat(1, 1, count, kFrames);
            const size_t mid = (static_cast<size_t>(c.height / 2) * c.width + c.width / 2) * 4;
            for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(frame.rgba[mid + ch], want[ch], 14) << "frame " << count << " channel " << ch;
            EXPECT_EQ(frame.rgba[mid + 3], 255);
            ++count;
        }
        EXPECT_EQ(count, kFrames);
        EXPECT_TRUE(decoder.error().empty()) << decoder.error();
        EXPECT_FALSE(decoder.Next(frame));  // and stays at its end
    }
}

TEST(VideoFile, BytesThatAreNoFilmAreRefusedWithAReason) {
    const std::string film = MakeFilm(32, 32, 10, 4);
    std::string png = "\x89PNG\r\n\x1a\n";
    png += std::string(200, 'x');
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"nothing", ""},
        {"text", "this is not a film"},
        {"noise", std::string("\x00\xff\x13\x37\x00\x00\x00\x20\x01\x02", 10) + std::string(500, '\x7f')},
        {"a picture file", png},
        {"the first quarter of a film", film.substr(0, film.size() / 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoDecoder decoder;
        std::string error;
        if (decoder.Open(c.bytes, 64, 64, &error)) {
            // A film cut short may open; it ends early and never crashes.
            VideoFrame frame;
            int count = 0;
            while (decoder.Next(frame) && count < 10) ++count;
            EXPECT_LT(count, 4);
        } else {
            EXPECT_EQ(error.rfind("video: ", 0), 0u) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
            VideoFrame frame;
            EXPECT_FALSE(decoder.Next(frame));
        }
    }
}

TEST(VideoFile, TheEncoderRefusesShapesItCannotWrite) {
    for (const auto& [w, h, fps] : {std::tuple{0, 32, 24}, {33, 32, 24}, {32, 32, 0}, {5000, 32, 24}}) {
        VideoEncoder encoder;
        EXPECT_FALSE(encoder.Begin(w, h, fps));
        EXPECT_FALSE(encoder.error().empty());
        EXPECT_TRUE(encoder.Finish().empty());
    }
    VideoEncoder encoder;
    ASSERT_TRUE(encoder.Begin(16, 16, 10));
    EXPECT_FALSE(encoder.Add(std::vector<uint8_t>(10)));  // a picture of the wrong size
}

TEST(VideoFile, WithoutTheFilmLibrariesTheDecoderAndTheEncoderSayWhyAndTheyComeBack) {
    const std::string film = MakeFilm(32, 32, 10, 4);
    // The game's own names: FFmpeg's libraries of the versions it was built against.
    const std::vector<std::string> names = FilmLibraryNames();
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0].rfind("libavutil.so.", 0), 0u);

    struct Case {
        const char* what;
        std::vector<std::string> names;
        const char* reason;  // in the error line
    };
    const Case cases[] = {
        {"no libavutil", {"libavutil.so.999", names[1], names[2], names[3]}, "libavutil.so.999"},
        {"no libswscale", {names[0], names[1], names[2], "libswscale.so.999"}, "libswscale.so.999"},
        {"a library without FFmpeg's functions", {names[0], names[1], names[2], "libm.so.6"}, "sws_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseFilmLibrariesForTesting(c.names);
        for (int attempt = 0; attempt < 2; ++attempt) {  // the same answer again, at once
            VideoDecoder decoder;
            std::string error;
            EXPECT_FALSE(decoder.Open(film, 32, 32, &error));
            EXPECT_EQ(error.rfind("video: the game cannot play films: ", 0), 0u) << error;
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
            VideoFrame frame;
            EXPECT_FALSE(decoder.Next(frame));
            VideoEncoder encoder;
            EXPECT_FALSE(encoder.Begin(16, 16, 10));
            EXPECT_EQ(encoder.error(), error);
            EXPECT_FALSE(encoder.Add(std::vector<uint8_t>(16 * 16 * 4)));
            EXPECT_TRUE(encoder.Finish().empty());
        }
    }
    // The game's own names again: films decode.
    UseFilmLibrariesForTesting({});
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.Open(film, 32, 32)) << decoder.error();
    VideoFrame frame;
    EXPECT_TRUE(decoder.Next(frame));
}

}  // namespace
}  // namespace rf
