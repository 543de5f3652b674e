// A side-on picture of a level with every arc drawn from the physics scene
// (Bouncer::CalcPath with its collision stop), and the PNG writer
// (`rodeoflip render-level`).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "game/level_data.h"

namespace rf {

// The colour every arc is drawn in (nothing else in a picture uses it).
inline constexpr std::array<uint8_t, 4> kArcColour{230, 20, 140, 255};

struct LevelPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows top first, 4 bytes a pixel
    glm::vec2 worldMin{0, 0};   // world point at the picture's bottom-left corner
    float pixelsPerUnit = 16;
    // Every arc as Bouncer::CalcPath gave it, in world X-Y.
    struct Arc {
        std::string label;
        std::vector<glm::vec2> points;
    };
    std::vector<Arc> arcs;

    // The pixel (column, row from the top) a world point falls in.
    glm::ivec2 ToPixel(glm::vec2 world) const;
    std::array<uint8_t, 4> At(int x, int y) const;
};

struct RenderOptions {
    float pixelsPerUnit = 16;  // picture scale
    float margin = 3;          // units of room around the level
    float period = 0.05f;      // seconds between arc points; 0: the level's own preview setting
    float time = 0;            // seconds of flight per arc; 0: the level's own preview setting
};

// Builds the level's scene headless in a fresh engine (there must be no
// engine yet), turns the pads solid so that arcs stop on them, and draws
// the pieces and every arc: each pad's every bounce, each ramp's launch and
// each catapult's throw.
std::optional<LevelPicture> RenderLevel(const LevelData& level, const RenderOptions& options = {},
                                        std::string* error = nullptr);
bool WritePng(const LevelPicture& picture, const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace rf
