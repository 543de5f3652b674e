/*
 * Makes an OpenGL 3.3 core context that needs no screen and renders engine frames into memory or a
 * PNG. Create tries EGL's surfaceless platform first and falls back to SDL's offscreen driver, so
 * an object holds either an EGL context or an SDL window and context, and MakeCurrent and the
 * destructor branch on which is set. The EGL display is opened once per process behind a shared
 * future, on a background thread or by the first caller that needs it. RenderToPixels and
 * RenderToPng draw with the one shared context.
 */
#include "platform/sdl/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <future>
#include <mutex>

#include "platform/core/input.h"
#include "platform/core/shared_library.h"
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

// EGL, opened on the first offscreen context: the surfaceless platform
// gives a context with no window, display server or SDL at all (its frames
// go to the renderer's own buffers), and starts in half the time SDL's
// offscreen driver takes.
#define RF_EGL_FUNCTIONS(X) \
    X(QueryString) X(GetPlatformDisplay) X(Initialize) X(BindAPI) X(ChooseConfig) X(CreateContext) X(DestroyContext) \
    X(MakeCurrent)

// Pointers filled at run time by LoadEgl. Taking decltype of the header's declarations gives each
// pointer the exact signature without using the symbol, so these calls need no link against
// libEGL.
struct Egl {
#define RF_EGL_POINTER(name) decltype(&::egl##name) name = nullptr;
    RF_EGL_FUNCTIONS(RF_EGL_POINTER)
#undef RF_EGL_POINTER
};

// Null with `why` set when EGL cannot be opened.
const Egl* LoadEgl(std::string* why) {
    struct Loaded {
        Egl egl;
        bool ok = false;
        std::string why;
    };
    // A static local is initialised once even when several threads arrive together, so the library
    // is opened a single time and a failure is remembered too.
    static const Loaded loaded = [] {
        Loaded l;
        SharedLibrary library;
        l.ok = library.Open("libEGL.so.1", &l.why);
// QueryString becomes a lookup of "eglQueryString". Once one lookup fails, l.ok short-circuits the
// rest, so no later one can overwrite l.why.
#define RF_EGL_FIND(name) l.ok = l.ok && library.Find(l.egl.name, "egl" #name, &l.why);
        RF_EGL_FUNCTIONS(RF_EGL_FIND)
#undef RF_EGL_FIND
        return l;
    }();
    if (!loaded.ok && why) *why = "no EGL: " + loaded.why;
    return loaded.ok ? &loaded.egl : nullptr;
}

// The surfaceless display, initialised once: by StartLoadingDriver's
// thread, or by the first context made if nothing started it before.
struct SurfacelessDisplay {
    EGLDisplay display = EGL_NO_DISPLAY;
    std::string why;  // when there is none
};

SurfacelessDisplay OpenSurfacelessDisplay() {
    SurfacelessDisplay d;
    const Egl* egl = LoadEgl(&d.why);
    if (!egl) return d;
    // Asking with EGL_NO_DISPLAY yields the client extensions, which can be read before any
    // display exists; an EGL without them returns null.
    const char* extensions = egl->QueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!extensions || !std::strstr(extensions, "EGL_MESA_platform_surfaceless")) {
        d.why = "EGL has no surfaceless platform";
        return d;
    }
    EGLDisplay display = egl->GetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !egl->Initialize(display, &major, &minor)) {
        d.why = "the surfaceless EGL display does not start";
        return d;
    }
    // Set only after Initialize succeeded, so callers can take EGL_NO_DISPLAY as the one sign of
    // failure.
    d.display = display;
    return d;
}

std::shared_future<SurfacelessDisplay>& DisplaySlot() {
    // Never destroyed, so nothing waits on it at exit: the last owner of a std::async future
    // blocks until its thread ends.
    static auto* slot = new std::shared_future<SurfacelessDisplay>();
    return *slot;
}

std::mutex& DisplayMutex() {
    static auto* m = new std::mutex();
    return *m;
}

// Joins a load already begun, or sets up a deferred one that runs on the calling thread inside
// get(). The mutex guards only the slot, so the slow load runs unlocked. The returned reference
// outlives the local future because the slot keeps the same shared state and is not reassigned
// once valid.
const SurfacelessDisplay& TheSurfacelessDisplay() {
    std::shared_future<SurfacelessDisplay> future;
    {
        std::lock_guard<std::mutex> lock(DisplayMutex());
        if (!DisplaySlot().valid()) DisplaySlot() = std::async(std::launch::deferred, OpenSurfacelessDisplay).share();
        future = DisplaySlot();
    }
    return future.get();
}

}  // namespace

// Does nothing if the slot is already filled, including by an earlier context. Filling it under
// the lock makes a context requested right afterwards wait for this thread instead of opening the
// display again.
void OffscreenGl::StartLoadingDriver() {
    std::lock_guard<std::mutex> lock(DisplayMutex());
    if (!DisplaySlot().valid()) DisplaySlot() = std::async(std::launch::async, OpenSurfacelessDisplay).share();
}

void OffscreenGl::FinishLoadingDriver() {
    std::shared_future<SurfacelessDisplay> future;
    {
        std::lock_guard<std::mutex> lock(DisplayMutex());
        future = DisplaySlot();
    }
    if (future.valid()) future.wait();
}

std::unique_ptr<OffscreenGl> OffscreenGl::Create(std::string* error, GlRendererOptions options) {
    auto fail = [error](const std::string& why) -> std::unique_ptr<OffscreenGl> {
        if (error) *error = "offscreen OpenGL: " + why;
        return nullptr;
    };
    // Each handle is stored in this object as soon as it exists, so an early return through fail
    // lets the destructor release what was opened so far.
    std::unique_ptr<OffscreenGl> gl(new OffscreenGl());
    std::string surfaceless;
    if (!gl->OpenSurfaceless(&surfaceless)) {
        // Through SDL's offscreen driver instead (an EGL pbuffer behind a hidden window).
        std::string missing;
        if (!LoadSdl(&missing)) return fail(surfaceless + "; " + missing);
        // SDL runs one video driver at a time, so a video subsystem already up is usable only if
        // it is the offscreen one. ownsVideo_ then stays false and the destructor leaves it
        // running.
        if (Sdl().WasInit(SDL_INIT_VIDEO)) {
            const char* driver = Sdl().GetCurrentVideoDriver();
            if (!driver || std::string(driver) != "offscreen")
                return fail(std::string("SDL video already runs the \"") + (driver ? driver : "?") +
                            "\" driver; offscreen frames need the \"offscreen\" one");
        } else {
            Sdl().SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
            const int rc = Sdl().InitSubSystem(SDL_INIT_VIDEO);
            // Lifted whether or not the start worked, so a later video start in this process is
            // not forced offscreen.
            Sdl().ResetHint(SDL_HINT_VIDEODRIVER);
            if (rc != 0) return fail(std::string("SDL's offscreen video driver does not start: ") + Sdl().GetError());
            gl->ownsVideo_ = true;
        }
        // SDL reads these attributes when it creates the window and context, so they must be set
        // first; the reset drops values left from other windows.
        Sdl().GL_ResetAttributes();
        Sdl().GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        Sdl().GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        Sdl().GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        Sdl().GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_Window* window =
            Sdl().CreateWindow("rodeoflip offscreen", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return fail(std::string("no EGL surface (is Mesa's libegl1 installed?): ") + Sdl().GetError());
        gl->window_ = window;
        SDL_GLContext context = Sdl().GL_CreateContext(window);
        if (!context) return fail(std::string("no OpenGL 3.3 core context: ") + Sdl().GetError());
        gl->context_ = context;
        Sdl().GL_SetSwapInterval(0);
    }
    KeepLoadedLibraries();
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    gl->description_ = std::string("OpenGL ") + (version ? version : "?") + ", " + (renderer ? renderer : "?");
    gl->renderer_ = std::make_unique<GlRenderer>(options);
    std::string why;
    if (!gl->renderer_->Init(&why)) return fail(why);
    return gl;
}

bool OffscreenGl::OpenSurfaceless(std::string* why) {
    const SurfacelessDisplay& surfaceless = TheSurfacelessDisplay();
    if (surfaceless.display == EGL_NO_DISPLAY) {
        *why = surfaceless.why;
        return false;
    }
    const Egl* egl = LoadEgl(why);
    EGLDisplay display = surfaceless.display;
    // Surfaceless configs have no window surfaces (the default asked for): a pbuffer one.
    const EGLint configWanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    const EGLint contextWanted[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                    EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = EGL_NO_CONTEXT;
    // BindAPI has to come first, since EGL otherwise creates OpenGL ES contexts. ChooseConfig can
    // succeed while matching nothing, hence the separate test of the count.
    if (egl->BindAPI(EGL_OPENGL_API) && egl->ChooseConfig(display, configWanted, &config, 1, &configs) && configs > 0)
        context = egl->CreateContext(display, config, EGL_NO_CONTEXT, contextWanted);
    if (context == EGL_NO_CONTEXT) {
        *why = "no surfaceless OpenGL 3.3 core context";
        return false;
    }
    // On failure the context is destroyed here and the members stay null, so Create can go on to
    // SDL with the same object.
    if (!egl->MakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        egl->DestroyContext(display, context);
        *why = "the surfaceless context cannot be made current";
        return false;
    }
    eglDisplay_ = display;
    eglContext_ = context;
    return true;
}

// A failed Create leaves the slot empty, so the next call tries again.
OffscreenGl* OffscreenGl::Shared(std::string* error) {
    auto& slot = SharedSlot();
    if (!slot) slot = Create(error);
    return slot.get();
}

void OffscreenGl::ReleaseShared() { SharedSlot().reset(); }

OffscreenGl::~OffscreenGl() {
    // GL deletes act on the current context, so this one is made current before the renderer goes.
    // It is unbound before DestroyContext, because EGL only marks a context for deletion while it
    // is current.
    if (eglContext_) {
        const Egl& egl = *LoadEgl(nullptr);
        egl.MakeCurrent(eglDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext_);
        renderer_.reset();
        egl.MakeCurrent(eglDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        egl.DestroyContext(eglDisplay_, eglContext_);  // the display stays up, as the driver stays loaded
    }
    if (context_) {
        Sdl().GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_));
        renderer_.reset();
        Sdl().GL_MakeCurrent(nullptr, nullptr);
        Sdl().GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    }
    // The window goes after its context, and the video subsystem last.
    if (window_) Sdl().DestroyWindow(static_cast<SDL_Window*>(window_));
    if (ownsVideo_) Sdl().QuitSubSystem(SDL_INIT_VIDEO);
}

bool OffscreenGl::MakeCurrent() {
    if (eglContext_)
        return LoadEgl(nullptr)->MakeCurrent(eglDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext_) == EGL_TRUE;
    return Sdl().GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_)) == 0;
}

bool OffscreenGl::RenderFrame(int width, int height, std::vector<uint8_t>* rgba, std::string* error) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        if (error) *error = "picture size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return false;
    }
    // Bound again for each frame, because another context may have become current on this thread
    // since the last one.
    if (!MakeCurrent()) {
        if (error) *error = std::string("offscreen OpenGL: context lost") + (eglContext_ ? "" : std::string(": ") + Sdl().GetError());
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
    // When Shared returns null, Create has already put the reason in error.
    return gl && gl->RenderFrame(width, height, rgba, error);
}

bool RenderToPng(int width, int height, const std::string& path, std::string* error) {
    std::vector<uint8_t> rgba;
    return RenderToPixels(width, height, &rgba, error) && WritePng(path, width, height, rgba, error);
}

}  // namespace rf
