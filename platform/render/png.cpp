#include "platform/render/png.h"

#include <cerrno>
#include <cstring>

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
    errno = 0;
    if (!stbi_write_png(path.c_str(), width, height, 4, top, -stride)) {
        if (error)
            *error = "cannot write " + path + (errno ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    return true;
}

}  // namespace rf
