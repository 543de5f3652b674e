#include "platform/render/png.h"

#include <string>

#include "platform/core/file_io.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace rf {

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
