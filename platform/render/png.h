// Writing pictures: RGBA8 pixels, rows bottom first (as GL reads them), to a
// PNG file with the top row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rf {

// Written atomically (platform/core/file_io.h): false with the reason
// (size mismatch, a path that is no regular file, a failed write) in `error`.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgbaBottomUp,
              std::string* error);

namespace png_detail {
// The zlib stream of `data` in stored (uncompressed) blocks, in a block from
// malloc: what a picture is written with where the system has no zlib to
// compress it (tests check it reads back whole).
unsigned char* StoredZlibStream(const unsigned char* data, int size, int* outSize);
}  // namespace png_detail

}  // namespace rf
