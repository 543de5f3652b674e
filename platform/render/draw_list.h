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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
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
    // A texture drawn by code when first used: texels() makes the texels
    // (once) before handing them out. The painter is kept, so texels that
    // were uploaded can be let go (ReleaseTexels) and made again if asked.
    mutable std::function<void(UiTexture&)> painter;

    const std::vector<uint8_t>& texels() const {
        Paint();
        return format == UiTextureFormat::Coverage ? coverage : rgba;
    }
    // Whether the texels are still to be made by the painter.
    bool PaintPending() const { return painter && !painted_; }
    // Makes the texels now if the painter has not made them yet; the texture
    // must not have been made const (textures are made by make_shared<UiTexture>).
    void Paint() const {
        if (!PaintPending()) return;
        painted_ = true;
        painter(const_cast<UiTexture&>(*this));
        paintedVersion_ = version;
    }
    // Lets the texels go when the painter can make them again as they are
    // (nothing changed them or the version since): the renderer calls this
    // once they are in the GL, which keeps its own copy.
    void ReleaseTexels() const {
        if (!painter || !painted_ || version != paintedVersion_) return;
        auto& self = const_cast<UiTexture&>(*this);
        std::vector<uint8_t>().swap(self.rgba);
        std::vector<uint8_t>().swap(self.coverage);
        painted_ = false;
    }
    static constexpr size_t BytesPerTexel(UiTextureFormat f) { return f == UiTextureFormat::Coverage ? 1 : 4; }

private:
    mutable bool painted_ = false;          // the painter's texels are in rgba/coverage
    mutable uint64_t paintedVersion_ = 0;   // the version they were made at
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
    // Empties the list; its commands keep their room for the next frame's.
    void Clear() { used_ = 0; }
    void Add(const UiDrawCommand& command) { Append(command.texture, command.clipRect).vertices = command.vertices; }
    // A new command at the end with no vertices yet, to be filled in place.
    UiDrawCommand& Append(const UiTexture* texture, glm::vec4 clipRect) {
        if (used_ == commands_.size()) commands_.emplace_back().vertices.reserve(kVertexRoom);
        UiDrawCommand& c = commands_[used_++];
        c.texture = texture;
        c.clipRect = clipRect;
        c.vertices.clear();
        return c;
    }
    std::span<const UiDrawCommand> commands() const { return {commands_.data(), used_}; }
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
    static constexpr size_t kVertexRoom = 192;  // vertices a new command has room for (32 quads)
    std::vector<UiDrawCommand> commands_;  // the first used_ are the list
    size_t used_ = 0;
    bool wanted_ = true;
};

}  // namespace rf
