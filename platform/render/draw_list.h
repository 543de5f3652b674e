// The hand-off between the UI toolkit and the renderer, kept with the
// renderer so that the dependency runs one way (ui -> render): each frame the
// UI fills UiDrawList::Current() with textured triangles in screen pixels
// (origin bottom-left, y up), and the renderer draws them in order over the
// 3D picture, then the list is left as is until the UI clears it next frame.
//
// Textures are owned by the UI (glyph atlases, images); the renderer keeps a
// GPU copy per texture `id` and uploads it again whenever `version` changes.
// A command with no texture samples plain white, so vertex colours alone
// give solid panels. A coverage texture (the glyph atlas) keeps one byte a
// texel and samples as white with that alpha: a quarter of the memory of the
// same picture in RGBA, here and in the GL.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

namespace rf {

struct UiVertex {
    glm::vec2 pos;    // screen pixels, origin bottom-left
    glm::vec2 uv;     // texture coordinates, (0,0) = first row of the texels
    glm::vec4 color;  // multiplies the texel; straight (not premultiplied) alpha
};

enum class UiTextureFormat : uint8_t {
    Rgba,      // `rgba` holds the texels, 4 bytes each
    Coverage,  // `coverage` holds the texels, 1 byte each: white with that alpha
};

struct UiTexture {
    int id = 0;                      // unique per texture while it lives
    int width = 0;                   // texels
    int height = 0;                  // texels
    UiTextureFormat format = UiTextureFormat::Rgba;
    std::vector<uint8_t> rgba;       // Rgba: width*height*4 bytes, row 0 first
    std::vector<uint8_t> coverage;   // Coverage: width*height bytes, row 0 first
    uint64_t version = 0;            // bump after changing the texels or size

    const std::vector<uint8_t>& texels() const { return format == UiTextureFormat::Coverage ? coverage : rgba; }
    static constexpr size_t BytesPerTexel(UiTextureFormat f) { return f == UiTextureFormat::Coverage ? 1 : 4; }
};

struct UiDrawCommand {
    const UiTexture* texture = nullptr;  // null = plain white
    std::vector<UiVertex> vertices;      // a triangle list (3 per triangle)
    // Scissor in screen pixels: x, y (bottom-left corner), width, height.
    // A width or height below zero means no clipping.
    glm::vec4 clipRect{0, 0, -1, -1};
};

class UiDrawList {
public:
    // The list the running game draws into (one per process).
    static UiDrawList& Current() {
        static UiDrawList list;
        return list;
    }
    void Clear() { commands_.clear(); }
    void Add(UiDrawCommand command) { commands_.push_back(std::move(command)); }
    const std::vector<UiDrawCommand>& commands() const { return commands_; }
    // Whether anything will draw the list. A headless run that draws nothing
    // (a simulated attempt, the bot) turns this off and saves building it.
    bool wanted() const { return wanted_; }
    void SetWanted(bool wanted) { wanted_ = wanted; }
    // Nothing draws while one of these lives (simulated attempts, the bot).
    class NotWanted {
    public:
        NotWanted() : was_(Current().wanted()) { Current().SetWanted(false); }
        ~NotWanted() { Current().SetWanted(was_); }
        NotWanted(const NotWanted&) = delete;
        NotWanted& operator=(const NotWanted&) = delete;

    private:
        bool was_;
    };

private:
    std::vector<UiDrawCommand> commands_;
    bool wanted_ = true;
};

}  // namespace rf
