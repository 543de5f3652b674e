// The OpenGL renderer: draws every frame what the scenes hold, then the UI.
//
// Each frame it walks the persistent and the active scene and draws, for
// every camera in rising depth order (a camera draws only the layers in its
// culling mask, into the screen or its RenderTexture):
//   - the sky: a vertical gradient from the camera's background colour;
//   - every active MeshRenderer with its MeshFilter's shape, or the shape of
//     its first collider when it has no MeshFilter (see effects.h), flat
//     shaded under one directional light with a sky/ground ambient and fog
//     (RenderSettings); silhouettes flat in their colour, unlit;
//   - line renderers as camera-facing ribbons;
//   - particles as round billboards, simulated from each system's state.
// Then the UiDrawList on top of the screen, in screen pixels.
//
// GL use stays within OpenGL ES 3.0 (shaders are GLSL 3.30 written so that
// only the version line changes for "300 es"). Procedural meshes are built
// once per shape and kept; custom meshes are keyed by their content.
// Edges are multisampled (4x) on GPUs; on software GL (Mesa's llvmpipe)
// multisampling is off by default, as it would double the frame time.
// A GL context must be current on the calling thread for every call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace rf {

struct GlRendererOptions {
    int msaaSamples = 4;  // multisampling of every target; 0 or 1 = none
    // Software OpenGL (Mesa's llvmpipe) pays for every sample on the CPU:
    // there multisampling stays off unless this is set.
    bool msaaOnSoftwareGl = false;
};

struct GlRenderStats {
    int cameras = 0;       // cameras drawn last frame
    int drawCalls = 0;     // meshes drawn last frame (all cameras)
    int triangles = 0;     // triangles of those meshes
    int particles = 0;     // billboards drawn last frame
    int uiCommands = 0;    // UI draw commands drawn last frame
};

// True for a renderer name (GL_RENDERER) of a software rasteriser.
bool IsSoftwareRenderer(const char* name);

class GlRenderer : public FrameRenderer {
public:
    explicit GlRenderer(GlRendererOptions options = {});
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the shaders. False (with the reason) when the context cannot
    // run them; Render then does nothing.
    bool Init(std::string* error);

    // The screen is the current context's own framebuffer, `width` x `height`
    // pixels (a window's drawable size).
    void SetWindowTarget(int width, int height);
    // The screen is an offscreen buffer of this size, read back with ReadScreen.
    void SetOffscreenTarget(int width, int height);
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }

    void Render() override;

    // The last frame's screen pixels: RGBA8, rows bottom first. Reads the
    // offscreen buffer, or the window's back buffer before it is swapped.
    bool ReadScreen(std::vector<uint8_t>* rgba);

    const GlRenderStats& stats() const { return stats_; }
    // Samples per pixel in use (0: none), known after Init.
    int msaaSamples() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    GlRenderStats stats_;
    int screenWidth_ = 540;
    int screenHeight_ = 960;
};

}  // namespace rf
