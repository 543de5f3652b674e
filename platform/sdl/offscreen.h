// Frames without a screen: an OpenGL 3.3 core context on EGL's surfaceless
// platform (Mesa's software renderer; no X server, no SDL), or where EGL has
// none, from SDL's "offscreen" video driver, with a renderer drawing into an
// offscreen buffer. Screenshots, pixel tests and the render benchmarks use it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/gl_renderer.h"

namespace rf {

class OffscreenGl {
public:
    // Opens the context, or null with the reason (no EGL, no GL 3.3 core, SDL
    // video already running another driver) in `error`.
    static std::unique_ptr<OffscreenGl> Create(std::string* error, GlRendererOptions options = {});
    // One context shared by the helpers below, opened on first use and kept
    // until ReleaseShared() or the end of the process.
    static OffscreenGl* Shared(std::string* error);
    static void ReleaseShared();
    // Starts loading the GL driver (EGL's surfaceless display, which brings
    // in the software renderer and its shader compiler) on a thread of its
    // own, so that work with no GL (the store, the level's build) runs
    // meanwhile; the first context made waits for it. Once per process;
    // later calls do nothing.
    static void StartLoadingDriver();
    // Waits for the driver's loading begun by StartLoadingDriver, if any (the
    // process must not end while that thread is still in the loader).
    static void FinishLoadingDriver();
    ~OffscreenGl();
    OffscreenGl(const OffscreenGl&) = delete;
    OffscreenGl& operator=(const OffscreenGl&) = delete;

    bool MakeCurrent();
    GlRenderer& renderer() { return *renderer_; }
    // "OpenGL 4.5 (Core Profile) Mesa ..., llvmpipe ..." of the context.
    const std::string& description() const { return description_; }

    // Draws the current engine's scenes and UI at `width` x `height` and reads
    // the picture back (RGBA8, rows bottom first).
    bool RenderFrame(int width, int height, std::vector<uint8_t>* rgba, std::string* error);

private:
    OffscreenGl() = default;
    // A context on EGL's surfaceless platform, made current; false with `why`.
    bool OpenSurfaceless(std::string* why);
    void* eglDisplay_ = nullptr;  // EGLDisplay, when surfaceless
    void* eglContext_ = nullptr;  // EGLContext, when surfaceless
    void* window_ = nullptr;      // SDL_Window, otherwise
    void* context_ = nullptr;     // SDL_GLContext
    bool ownsVideo_ = false;
    std::unique_ptr<GlRenderer> renderer_;
    std::string description_;
};

// The current frame of the running engine, drawn offscreen, as pixels or a PNG.
bool RenderToPixels(int width, int height, std::vector<uint8_t>* rgba, std::string* error);
bool RenderToPng(int width, int height, const std::string& path, std::string* error);

}  // namespace rf
