// The desktop backend: one SDL window with an OpenGL 3.3 core context (vsync,
// multisampled when the display offers it and its GL is not a software one),
// the renderer, the pointer and keys, sound and rumble, and the frame loop:
//   poll events -> engine.Frame(real seconds since the last frame) -> swap.
// Window events reach the engine: focus lost/gained -> FocusChanged, the close
// button (or Escape) -> Quit; a resize updates Input's screen size and the
// renderer. The window is portrait, 540x960 points unless asked otherwise,
// shrunk to fit the screen, resizable and high-DPI aware (the drawable size
// in pixels may exceed the window size in points).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/core/engine.h"
#include "platform/render/gl_renderer.h"
#include "platform/sdl/sdl_input.h"

struct SDL_Window;

namespace rf {

class SdlAudio;
class SdlRumble;

struct SdlWindowOptions {
    std::string title = "Rodeo Flip";
    int width = 540;     // points
    int height = 960;    // points
    bool resizable = true;
    bool vsync = true;
    int msaaSamples = 4;   // 0 = none
    // Software OpenGL (Mesa's llvmpipe) gets a plain window unless this is set.
    bool msaaOnSoftwareGl = false;
    bool escapeQuits = true;
    bool audio = true;     // open the sound device (no sound is not an error)
    bool rumble = true;    // look for a rumble device
    // SDL video driver to use ("x11", "wayland"); empty: SDL's choice.
    std::string videoDriver;
    // Seconds each Step advances the game by; 0 (the default) follows the
    // real clock. Tests drive a window on the fixed clock of the headless
    // runner, so that a scripted hold plays out as it does headless.
    double fixedFrameSeconds = 0;
    // Where the window opens, in screen points; negative: centred.
    int x = -1;
    int y = -1;
};

enum class WindowOpenResult {
    Opened,
    NoDisplay,  // no video device, or only SDL's invisible drivers
    Failed,     // a display exists but the window or its OpenGL context cannot be made
};

class SdlWindow {
public:
    // Opens the window; null with `result` and the reason in `error` otherwise.
    static std::unique_ptr<SdlWindow> Open(const SdlWindowOptions& options, WindowOpenResult* result,
                                           std::string* error);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Makes this window the engine's input source and renderer.
    void Attach(Engine& engine);
    // One turn of the loop. False once the game should end (quit requested).
    bool Step();
    // One turn of the loop that advances the game by `seconds` and then waits
    // until that much real time has passed since the last turn (a recorded
    // attempt played back at its own pace). False once the game should end.
    bool StepFor(double seconds);
    // Turns the loop until the game ends.
    void Run();

    GlRenderer& renderer() { return *renderer_; }
    SdlInput& input() { return input_; }
    SDL_Window* handle() const { return window_; }
    glm::ivec2 windowSize() const { return windowSize_; }      // points
    glm::ivec2 drawableSize() const { return drawableSize_; }  // pixels
    bool hasSound() const { return audio_ != nullptr; }
    const std::string& glDescription() const { return glDescription_; }

    // Called after each frame is drawn and before it is shown (tests read
    // the picture back here).
    std::function<void()> beforeSwap;

private:
    SdlWindow() = default;
    void UpdateSizes();
    void HandleEvent(const union SDL_Event& e);

    SdlWindowOptions options_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;  // SDL_GLContext
    std::unique_ptr<GlRenderer> renderer_;
    std::unique_ptr<SdlAudio> audio_;
    std::unique_ptr<SdlRumble> rumble_;
    SdlInput input_;
    Engine* engine_ = nullptr;
    glm::ivec2 windowSize_{540, 960};
    glm::ivec2 drawableSize_{540, 960};
    uint64_t lastCounter_ = 0;
    bool vsyncOn_ = false;
    bool quit_ = false;
    std::string glDescription_;
};

}  // namespace rf
