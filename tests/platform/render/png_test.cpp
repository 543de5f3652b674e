// Pictures written as PNG read back pixel for pixel, whichever way their
// rows were compressed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "platform/render/png.h"

namespace rf {
namespace {

// A picture like the game's: flat runs of colour, a gradient, and noise that
// does not compress; alpha varies too. Rows bottom first, as GL reads them.
std::vector<uint8_t> TestPicture(int w, int h) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
            seed = seed * 1664525u + 1013904223u;
            if (y < h / 3) {
                p[0] = 200, p[1] = 120, p[2] = 40, p[3] = 255;
            } else if (y < 2 * h / 3) {
                p[0] = static_cast<uint8_t>(x * 255 / w), p[1] = static_cast<uint8_t>(y), p[2] = 90;
                p[3] = static_cast<uint8_t>(128 + x % 128);
            } else {
                p[0] = static_cast<uint8_t>(seed >> 24), p[1] = static_cast<uint8_t>(seed >> 16);
                p[2] = static_cast<uint8_t>(seed >> 8), p[3] = static_cast<uint8_t>(seed);
            }
        }
    return rgba;
}

TEST(Png, WrittenPicturesReadBackPixelForPixel) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "rodeoflip-png-test";
    std::filesystem::create_directories(dir);
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{1, 1}, Size{3, 2}, Size{540, 960}, Size{700, 300}}) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        const std::vector<uint8_t> rgba = TestPicture(size.w, size.h);
        const std::string path = (dir / "picture.png").string();
        std::string error;
        ASSERT_TRUE(WritePng(path, size.w, size.h, rgba, &error)) << error;
        int w = 0, h = 0, channels = 0;
        std::unique_ptr<unsigned char, void (*)(void*)> px{stbi_load(path.c_str(), &w, &h, &channels, 4), std::free};
        ASSERT_TRUE(px) << stbi_failure_reason();
        ASSERT_EQ(w, size.w);
        ASSERT_EQ(h, size.h);
        // The file's top row is the last row of the pixels.
        const size_t row = static_cast<size_t>(w) * 4;
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(0, std::memcmp(px.get() + static_cast<size_t>(y) * row,
                                     rgba.data() + static_cast<size_t>(h - 1 - y) * row, row))
                << "row " << y;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(Png, StoredStreamReadsBackWhole) {
    // Empty, one block, exactly one full block, and several blocks with a short last one.
    for (const int size : {0, 1, 1000, 65535, 65536, 200000}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> data(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i) data[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 7919) >> 3);
        int streamSize = 0;
        std::unique_ptr<unsigned char, void (*)(void*)> stream{
            png_detail::StoredZlibStream(data.data(), size, &streamSize), std::free};
        ASSERT_TRUE(stream);
        int outSize = -1;
        std::unique_ptr<char, void (*)(void*)> out{
            stbi_zlib_decode_malloc(reinterpret_cast<const char*>(stream.get()), streamSize, &outSize), std::free};
        ASSERT_TRUE(out) << stbi_failure_reason();
        ASSERT_EQ(outSize, size);
        if (size > 0) {
            EXPECT_EQ(0, std::memcmp(out.get(), data.data(), static_cast<size_t>(size)));
        }
        // The reader skips the stream's Adler-32; a strict one checks it.
        uint32_t a = 1, b = 0;
        for (const uint8_t byte : data) a = (a + byte) % 65521, b = (b + a) % 65521;
        const unsigned char* tail = stream.get() + streamSize - 4;
        EXPECT_EQ((b << 16) | a, (uint32_t{tail[0]} << 24) | (uint32_t{tail[1]} << 16) | (uint32_t{tail[2]} << 8) | tail[3]);
    }
}

}  // namespace
}  // namespace rf
