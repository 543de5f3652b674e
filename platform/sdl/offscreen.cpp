#include "platform/sdl/offscreen.h"

#include "platform/core/input.h"
#include "platform/render/gl_api.h"
#include "platform/render/png.h"
#include "platform/sdl/keep_loaded.h"
#include "platform/sdl/sdl_library.h"

namespace rf {
namespace {

// Never destroyed by itself (only by ReleaseShared): at process exit the
// driver may already be shutting down.
std::unique_ptr<OffscreenGl>& SharedSlot() {
    static auto* shared = new std::unique_ptr<OffscreenGl>();
    return *shared;
}

}  // namespace

std::unique_ptr<OffscreenGl> OffscreenGl::Create(std::string* error, GlRendererOptions options) {
    auto fail = [error](const std::string& why) -> std::unique_ptr<OffscreenGl> {
        if (error) *error = "offscreen OpenGL: " + why;
        return nullptr;
    };
    std::string missing;
    if (!LoadSdl(&missing)) return fail(missing);
    std::unique_ptr<OffscreenGl> gl(new OffscreenGl());
    if (Sdl().WasInit(SDL_INIT_VIDEO)) {
        const char* driver = Sdl().GetCurrentVideoDriver();
        if (!driver || std::string(driver) != "offscreen")
            return fail(std::string("SDL video already runs the \"") + (driver ? driver : "?") +
                        "\" driver; offscreen frames need the \"offscreen\" one");
    } else {
        Sdl().SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        const int rc = Sdl().InitSubSystem(SDL_INIT_VIDEO);
        Sdl().ResetHint(SDL_HINT_VIDEODRIVER);
        if (rc != 0) return fail(std::string("SDL's offscreen video driver does not start: ") + Sdl().GetError());
        gl->ownsVideo_ = true;
    }
    Sdl().GL_ResetAttributes();
    Sdl().GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    Sdl().GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    Sdl().GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    Sdl().GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = Sdl().CreateWindow("rodeoflip offscreen", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return fail(std::string("no EGL surface (is Mesa's libegl1 installed?): ") + Sdl().GetError());
    gl->window_ = window;
    SDL_GLContext context = Sdl().GL_CreateContext(window);
    if (!context) return fail(std::string("no OpenGL 3.3 core context: ") + Sdl().GetError());
    gl->context_ = context;
    KeepLoadedLibraries();
    Sdl().GL_SetSwapInterval(0);
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    gl->description_ = std::string("OpenGL ") + (version ? version : "?") + ", " + (renderer ? renderer : "?");
    gl->renderer_ = std::make_unique<GlRenderer>(options);
    std::string why;
    if (!gl->renderer_->Init(&why)) return fail(why);
    return gl;
}

OffscreenGl* OffscreenGl::Shared(std::string* error) {
    auto& slot = SharedSlot();
    if (!slot) slot = Create(error);
    return slot.get();
}

void OffscreenGl::ReleaseShared() { SharedSlot().reset(); }

OffscreenGl::~OffscreenGl() {
    if (context_) {
        Sdl().GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_));
        renderer_.reset();
        Sdl().GL_MakeCurrent(nullptr, nullptr);
        Sdl().GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    }
    if (window_) Sdl().DestroyWindow(static_cast<SDL_Window*>(window_));
    if (ownsVideo_) Sdl().QuitSubSystem(SDL_INIT_VIDEO);
}

bool OffscreenGl::MakeCurrent() {
    return Sdl().GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_)) == 0;
}

bool OffscreenGl::RenderFrame(int width, int height, std::vector<uint8_t>* rgba, std::string* error) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        if (error) *error = "picture size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return false;
    }
    if (!MakeCurrent()) {
        if (error) *error = std::string("offscreen OpenGL: context lost: ") + Sdl().GetError();
        return false;
    }
    renderer_->SetOffscreenTarget(width, height);
    renderer_->Render();
    if (!renderer_->ReadScreen(rgba)) {
        if (error) *error = "offscreen OpenGL: the picture cannot be read back";
        return false;
    }
    return true;
}

bool RenderToPixels(int width, int height, std::vector<uint8_t>* rgba, std::string* error) {
    OffscreenGl* gl = OffscreenGl::Shared(error);
    return gl && gl->RenderFrame(width, height, rgba, error);
}

bool RenderToPng(int width, int height, const std::string& path, std::string* error) {
    std::vector<uint8_t> rgba;
    return RenderToPixels(width, height, &rgba, error) && WritePng(path, width, height, rgba, error);
}

}  // namespace rf
