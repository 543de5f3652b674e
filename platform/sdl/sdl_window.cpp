#include "platform/sdl/sdl_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/log.h"
#include "platform/render/gl_api.h"
#include "platform/sdl/keep_loaded.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_library.h"
#include "platform/sdl/sdl_rumble.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds (the tests): SDL's D-Bus connection (input methods, the
// screen saver) leaves one buffer inside libdbus that nothing can free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
// The sanitizer's record of the dynamic TLS blocks of loaded libraries goes
// stale once the GL driver's window libraries have been through a window's
// life: the leak check at exit then reads a block at a garbage address and
// the process dies after every test passed, or not, as the process's
// memory happens to lie. Our code keeps nothing in a library's dynamic TLS,
// so the sanitizer does not track it.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

namespace rf {
namespace {

constexpr double kFirstFrameSeconds = 1.0 / 60.0;  // the first frame has no previous one to measure from

bool InvisibleDriver(const char* name) {
    const std::string n = name ? name : "";
    return n == "offscreen" || n == "dummy" || n == "evdev";
}

#if !defined(__EMSCRIPTEN__)
// The largest portrait size with the asked shape that fits the screen.
glm::ivec2 FitToScreen(glm::ivec2 asked, int display) {
    SDL_Rect usable;
    if (Sdl().GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return asked;
    const float room = 0.92f;  // of the usable height, leaving space for the title bar
    const float scale = std::min({1.0f, usable.w * room / static_cast<float>(asked.x),
                                  usable.h * room / static_cast<float>(asked.y)});
    return {std::max(160, static_cast<int>(std::lround(asked.x * scale))),
            std::max(284, static_cast<int>(std::lround(asked.y * scale)))};
}
#endif

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(const SdlWindowOptions& options, WindowOpenResult* result,
                                           std::string* error) {
    auto fail = [&](WindowOpenResult r, const std::string& why) -> std::unique_ptr<SdlWindow> {
        if (result) *result = r;
        if (error) *error = why;
        return nullptr;
    };
    if (std::string missing; !LoadSdl(&missing)) return fail(WindowOpenResult::NoDisplay, missing);
    if (Sdl().WasInit(SDL_INIT_VIDEO)) {
        return fail(WindowOpenResult::Failed, std::string("SDL video is already running (driver \"") +
                                                  (Sdl().GetCurrentVideoDriver() ? Sdl().GetCurrentVideoDriver() : "?") +
                                                  "\"); one window at a time");
    }
    const bool pinned = !options.videoDriver.empty();
#if defined(__linux__)
    // Without a display server to talk to, say so plainly (SDL would try
    // each driver in turn, and some print errors of their own).
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (!pinned && !set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        return fail(WindowOpenResult::NoDisplay, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
#endif
    if (pinned) Sdl().SetHintWithPriority(SDL_HINT_VIDEODRIVER, options.videoDriver.c_str(), SDL_HINT_OVERRIDE);
    // Presses on an unfocused window count, and touches are not doubled as mouse clicks.
    Sdl().SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    Sdl().SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    const int rc = Sdl().InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (pinned) Sdl().ResetHint(SDL_HINT_VIDEODRIVER);
    if (rc != 0) return fail(WindowOpenResult::NoDisplay, std::string("no display: ") + Sdl().GetError());

    std::unique_ptr<SdlWindow> w(new SdlWindow());
    w->options_ = options;
    const char* driver = Sdl().GetCurrentVideoDriver();
    if (InvisibleDriver(driver)) {
        w.reset();
        return fail(WindowOpenResult::NoDisplay,
                    std::string("no display: only SDL's invisible \"") + (driver ? driver : "?") + "\" video driver");
    }

#if defined(__EMSCRIPTEN__)
    // The page's canvas is the window: the size asked is its size in CSS pixels.
    const glm::ivec2 size{std::max(options.width, 64), std::max(options.height, 64)};
#else
    const glm::ivec2 size = FitToScreen({std::max(options.width, 64), std::max(options.height, 64)}, 0);
#endif
    // Hidden until its context is known to be the one kept (see below).
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    const int x = options.x >= 0 ? options.x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    const int y = options.y >= 0 ? options.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    // Multisampled first; plain if the display has no such visual, or if its
    // OpenGL is a software rasteriser (which pays for every sample on the CPU,
    // and whose multisampled window buffers are four times the memory) and
    // multisampling was not asked for there.
    for (int samples : {std::max(options.msaaSamples, 0), 0}) {
        Sdl().GL_ResetAttributes();
#if defined(__EMSCRIPTEN__)
        // The browser: an OpenGL ES 3.0 (WebGL 2) canvas without samples of
        // its own; the renderer draws into its own multisampled buffer and
        // resolves that into the canvas (a multisampled canvas cannot take it).
        Sdl().GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        Sdl().GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        Sdl().GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        samples = 0;
#else
        Sdl().GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        Sdl().GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        Sdl().GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
#endif
        Sdl().GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        Sdl().GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        Sdl().GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 1 ? 1 : 0);
        Sdl().GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 1 ? samples : 0);
        w->window_ = Sdl().CreateWindow(options.title.c_str(), x, y, size.x, size.y, flags);
        if (!w->window_) continue;
        w->context_ = Sdl().GL_CreateContext(w->window_);
        if (w->context_ && samples > 1 && !options.msaaOnSoftwareGl &&
            IsSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)))) {
            Sdl().GL_MakeCurrent(nullptr, nullptr);
            Sdl().GL_DeleteContext(w->context_);
            w->context_ = nullptr;
        }
        if (w->context_) break;
        Sdl().DestroyWindow(w->window_);
        w->window_ = nullptr;
        if (samples == 0) break;
    }
    if (!w->window_ || !w->context_) {
        const std::string why = Sdl().GetError();
        w.reset();
#if defined(__EMSCRIPTEN__)
        return fail(WindowOpenResult::Failed, "no WebGL 2 canvas: " + why);
#else
        return fail(WindowOpenResult::Failed, "no OpenGL 3.3 core window: " + why);
#endif
    }
    Sdl().GL_MakeCurrent(w->window_, w->context_);
    Sdl().ShowWindow(w->window_);
#if !defined(__EMSCRIPTEN__)
    KeepLoadedLibraries();
#endif
    if (options.vsync) {
        // Adaptive vsync where offered, plain vsync otherwise.
        w->vsyncOn_ = Sdl().GL_SetSwapInterval(-1) == 0 || Sdl().GL_SetSwapInterval(1) == 0;
    } else {
        Sdl().GL_SetSwapInterval(0);
    }
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    w->glDescription_ = std::string("OpenGL ") + (version ? version : "?") + ", " + (renderer ? renderer : "?");

    GlRendererOptions ro;
    ro.msaaSamples = options.msaaSamples;
    ro.msaaOnSoftwareGl = options.msaaOnSoftwareGl;
    w->renderer_ = std::make_unique<GlRenderer>(ro);
    std::string why;
    if (!w->renderer_->Init(&why)) {
        w.reset();
        return fail(WindowOpenResult::Failed, "the renderer cannot start: " + why);
    }
    w->UpdateSizes();

    if (options.audio) {
        std::string audioError;
        w->audio_ = SdlAudio::Open(&audioError);
        if (!w->audio_) Log::Warning("Playing without sound (" + audioError + ")");
    }
    if (options.rumble) w->rumble_ = SdlRumble::Open();
    if (result) *result = WindowOpenResult::Opened;
    return w;
}

SdlWindow::~SdlWindow() {
    if (engine_ && Engine::Exists() && &Engine::Current() == engine_) {
        engine_->SetInputSource(nullptr);
        engine_->SetRenderer(nullptr);
    }
    rumble_.reset();
    audio_.reset();
    if (context_) {
        Sdl().GL_MakeCurrent(window_, context_);
        renderer_.reset();
        Sdl().GL_MakeCurrent(nullptr, nullptr);
        Sdl().GL_DeleteContext(context_);
    }
    if (window_) Sdl().DestroyWindow(window_);
    Sdl().QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // The last SDL user out closes what SDL keeps besides (its D-Bus connection).
    if (Sdl().WasInit(SDL_INIT_EVERYTHING) == 0) Sdl().Quit();
}

void SdlWindow::Attach(Engine& engine) {
    engine_ = &engine;
    engine.SetInputSource(&input_);
    engine.SetRenderer(renderer_.get());
    UpdateSizes();
}

void SdlWindow::UpdateSizes() {
    Sdl().GetWindowSize(window_, &windowSize_.x, &windowSize_.y);
    Sdl().GL_GetDrawableSize(window_, &drawableSize_.x, &drawableSize_.y);
    drawableSize_ = glm::max(drawableSize_, glm::ivec2(1));
    windowSize_ = glm::max(windowSize_, glm::ivec2(1));
    input_.SetSizes(windowSize_, drawableSize_);
    Input::SetScreenSize(drawableSize_.x, drawableSize_.y);
    if (renderer_) renderer_->SetWindowTarget(drawableSize_.x, drawableSize_.y);
}

void SdlWindow::HandleEvent(const SDL_Event& e) {
    if (rumble_) rumble_->HandleEvent(e);
    switch (e.type) {
        case SDL_QUIT: quit_ = true; return;
        case SDL_APP_WILLENTERBACKGROUND:
            if (engine_) engine_->FocusChanged(false);
            return;
        case SDL_APP_DIDENTERFOREGROUND:
            if (engine_) engine_->FocusChanged(true);
            return;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    input_.ReleaseAll();
                    if (engine_) engine_->FocusChanged(false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    if (engine_) engine_->FocusChanged(true);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_DISPLAY_CHANGED: UpdateSizes(); break;
                case SDL_WINDOWEVENT_CLOSE: quit_ = true; break;
                default: break;
            }
            return;
        case SDL_KEYDOWN:
            if (options_.escapeQuits && e.key.keysym.sym == SDLK_ESCAPE) quit_ = true;
            input_.HandleEvent(e);
            return;
        default: input_.HandleEvent(e); return;
    }
}

bool SdlWindow::Step() {
    if (!engine_) Attach(Engine::Current());
    SDL_Event e;
    while (Sdl().PollEvent(&e)) HandleEvent(e);
    if (quit_) {
        if (!engine_->quitRequested()) engine_->Quit();
        return false;
    }
    const uint64_t now = Sdl().GetPerformanceCounter();
    const double dt = options_.fixedFrameSeconds > 0 ? options_.fixedFrameSeconds
                      : lastCounter_ ? static_cast<double>(now - lastCounter_) / static_cast<double>(Sdl().GetPerformanceFrequency())
                                     : kFirstFrameSeconds;
    lastCounter_ = now;
    Sdl().GL_MakeCurrent(window_, context_);
    engine_->Frame(dt);
    if (beforeSwap) beforeSwap();
    Sdl().GL_SwapWindow(window_);
#if defined(__EMSCRIPTEN__)
    // The browser paces the frames (each Step is one animation frame).
    if (false) {
#else
    if (!vsyncOn_ && options_.fixedFrameSeconds <= 0) {
#endif
        // No vsync: hold the target frame rate instead of spinning.
        const int fps = std::max(Time::targetFrameRate(), 1);
        const double spent = static_cast<double>(Sdl().GetPerformanceCounter() - now) /
                             static_cast<double>(Sdl().GetPerformanceFrequency());
        const double wait = 1.0 / fps - spent;
        if (wait > 0.001) Sdl().Delay(static_cast<Uint32>(wait * 1000));
    }
    return !engine_->quitRequested();
}

bool SdlWindow::StepFor(double seconds) {
    if (!engine_) Attach(Engine::Current());
    SDL_Event e;
    while (Sdl().PollEvent(&e)) HandleEvent(e);
    if (quit_) {
        if (!engine_->quitRequested()) engine_->Quit();
        return false;
    }
    Sdl().GL_MakeCurrent(window_, context_);
    engine_->Frame(seconds);
    if (beforeSwap) beforeSwap();
    Sdl().GL_SwapWindow(window_);
    const uint64_t now = Sdl().GetPerformanceCounter();
    if (lastCounter_) {
        const double spent =
            static_cast<double>(now - lastCounter_) / static_cast<double>(Sdl().GetPerformanceFrequency());
        if (seconds - spent > 0.001) Sdl().Delay(static_cast<Uint32>((seconds - spent) * 1000));
    }
    lastCounter_ = Sdl().GetPerformanceCounter();
    return !engine_->quitRequested();
}

void SdlWindow::Run() {
    while (Step()) {
    }
}

}  // namespace rf
