// TrueType fonts through stb_truetype, and the glyph atlas every text
// draws from: one coverage texture (one byte a texel, drawn as white with
// that alpha) that glyphs are packed into in rows as they are first drawn at
// a pixel size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/draw_list.h"

namespace rf {

class Font {
public:
    // The font in `path`, loaded once; null when the file cannot be read or
    // is not a TrueType font (said once per path in an error line).
    static Font* Load(const std::string& path);
    static const std::string& DefaultPath(bool bold);

    // Metrics at `size` canvas units per em.
    float Ascent(float size) const;
    float Descent(float size) const;  // negative: below the baseline
    float LineGap(float size) const;
    float Advance(uint32_t codepoint, float size) const;
    float Kerning(uint32_t left, uint32_t right, float size) const;

    struct GlyphImage {
        bool ready = false;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bitmap box in pixels from the pen, y down
        glm::vec4 atlasRect{0, 0, 0, 0};     // texels x, y, width, height
    };
    // The glyph rasterised at `pixelSize` pixels per em, packed into the atlas;
    // `ready` is false when the atlas is full this frame (it makes room next frame).
    const GlyphImage& Rasterize(uint32_t codepoint, int pixelSize);
    // How many glyphs have been rasterised so far, in this process (glyphs are
    // made when a text is first drawn, never by laying it out).
    static long long RasterizedGlyphs();

    // The shared atlas texture.
    static const UiTexture& Atlas();
    // Called before each frame's drawing: grows or empties a full atlas.
    static void BeginFrame();

    struct Impl;
    explicit Font(std::unique_ptr<Impl> impl);
    ~Font();

private:
    std::unique_ptr<Impl> impl_;
};

// Decodes UTF-8; bad bytes become U+FFFD.
std::vector<uint32_t> DecodeUtf8(const std::string& text);
// The same into `out` (cleared first), which keeps its room.
void DecodeUtf8Into(const std::string& text, std::vector<uint32_t>& out);

}  // namespace rf
