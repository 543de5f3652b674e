#include "platform/render/png.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/file_io.h"

#if !defined(__EMSCRIPTEN__)
#include <zlib.h>

#include <mutex>

#include "platform/core/shared_library.h"
#endif

namespace rf {
#if !defined(__EMSCRIPTEN__)
namespace png_detail {
unsigned char* Deflate(unsigned char* data, int size, int* outSize, int quality);
}  // namespace png_detail
#define STBIW_ZLIB_COMPRESS rf::png_detail::Deflate
#endif
}  // namespace rf

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace rf {

namespace png_detail {

unsigned char* StoredZlibStream(const unsigned char* data, int size, int* outSize) {
    constexpr int kBlock = 65535;
    const int blocks = size == 0 ? 1 : (size + kBlock - 1) / kBlock;
    const size_t total = 2 + static_cast<size_t>(blocks) * 5 + static_cast<size_t>(size) + 4;
    auto* out = static_cast<unsigned char*>(std::malloc(total));
    if (!out) return nullptr;
    unsigned char* p = out;
    *p++ = 0x78;  // deflate, 32 KB window
    *p++ = 0x01;  // no preset dictionary, fastest; (0x78 << 8 | 0x01) % 31 == 0
    uint32_t a = 1, b = 0;  // Adler-32
    int left = size;
    const unsigned char* in = data;
    do {
        const int n = left < kBlock ? left : kBlock;
        left -= n;
        *p++ = left == 0 ? 1 : 0;  // last block?, stored
        *p++ = static_cast<unsigned char>(n & 0xff);
        *p++ = static_cast<unsigned char>(n >> 8);
        *p++ = static_cast<unsigned char>(~n & 0xff);
        *p++ = static_cast<unsigned char>((~n >> 8) & 0xff);
        if (n > 0) std::memcpy(p, in, static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            a = (a + in[i]) % 65521;
            b = (b + a) % 65521;
        }
        p += n;
        in += n;
    } while (left > 0);
    const uint32_t adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8) *p++ = static_cast<unsigned char>(adler >> shift);
    *outSize = static_cast<int>(p - out);
    return out;
}

}  // namespace png_detail

#if !defined(__EMSCRIPTEN__)
namespace png_detail {
namespace {

// The system's zlib, opened when the first picture is written (a drawing
// process has it mapped already: the GL driver links it). Its deflate is
// many times faster than the image writer's own compressor.
struct Zlib {
    int (*init)(z_streamp, int, int, int, int, int, const char*, int) = nullptr;
    int (*run)(z_streamp, int) = nullptr;
    int (*end)(z_streamp) = nullptr;
    uLong (*bound)(z_streamp, uLong) = nullptr;
};

const Zlib* LoadZlib() {
    static Zlib zlib;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        static SharedLibrary library;
        Zlib z;
        loaded = library.Open("libz.so.1", nullptr) && library.Find(z.init, "deflateInit2_", nullptr) &&
                 library.Find(z.run, "deflate", nullptr) && library.Find(z.end, "deflateEnd", nullptr) &&
                 library.Find(z.bound, "deflateBound", nullptr);
        if (loaded) zlib = z;
    });
    return loaded ? &zlib : nullptr;
}

// The rows go unfiltered: the writer's choice of a filter per row costs as
// much as compressing, and the game's pictures (long runs of one colour)
// come out no larger without it.
[[maybe_unused]] const bool kRowsUnfiltered = (stbi_write_force_png_filter = 0, true);

}  // namespace

// The image writer's compressor: the rows to one zlib stream, in a block from
// malloc (the writer frees it), at zlib's fastest level.
unsigned char* Deflate(unsigned char* data, int size, int* outSize, int /*quality*/) {
    const Zlib* z = LoadZlib();
    if (!z) return StoredZlibStream(data, size, outSize);
    z_stream stream{};
    if (z->init(&stream, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY, ZLIB_VERSION,
                        static_cast<int>(sizeof(z_stream))) != Z_OK)
        return StoredZlibStream(data, size, outSize);
    const uLong bound = z->bound(&stream, static_cast<uLong>(size));
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    if (!out) {
        z->end(&stream);
        return nullptr;
    }
    stream.next_in = data;
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(bound);
    const int rc = z->run(&stream, Z_FINISH);
    const uLong written = stream.total_out;
    z->end(&stream);
    if (rc != Z_STREAM_END) {
        std::free(out);
        return StoredZlibStream(data, size, outSize);
    }
    *outSize = static_cast<int>(written);
    return out;
}

}  // namespace png_detail
#endif

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string* error) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        if (error)
            *error = "picture of " + std::to_string(width) + "x" + std::to_string(height) + " has " +
                     std::to_string(rgba.size()) + " bytes of pixels";
        return false;
    }
    const int stride = width * 4;
    // Last row first: stb takes the top row first.
    const uint8_t* top = rgba.data() + static_cast<size_t>(height - 1) * static_cast<size_t>(stride);
    std::string bytes;
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    if (!stbi_write_png_to_func(append, &bytes, width, height, 4, top, -stride)) {
        if (error) *error = "cannot encode the picture for " + path;
        return false;
    }
    // A temporary file beside it, checked and synced, renamed over a regular file only.
    std::string why;
    if (!WriteFileAtomic(path, bytes, &why)) {
        if (error) *error = why;
        return false;
    }
    return true;
}

}  // namespace rf
