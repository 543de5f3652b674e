// An offscreen colour target a camera can draw into (the shop's preview).
#pragma once

#include <cstdint>
#include <vector>

namespace rf {

class RenderTexture {
public:
    RenderTexture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w * h), 0) {}
    int width;
    int height;
    std::vector<uint32_t> pixels;  // RGBA8, filled by the renderer
};

}  // namespace rf
