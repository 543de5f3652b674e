// Playing in a real window: opens the SDL window first (so the screen size is
// known while the scenes are built), makes an engine, lets the caller build
// the game into it, then runs the frame loop until the player quits.
#pragma once

#include <functional>
#include <string>

#include "platform/core/engine.h"
#include "platform/sdl/sdl_window.h"

namespace rf::app {

// RunWindowedGame's result when no window can be opened (no display, no
// OpenGL 3.3): the caller says so in one line and runs the headless demo.
inline constexpr int kNoWindowExitCode = 3;

struct WindowPlayOptions {
    SdlWindowOptions window;
    // Builds the game into the fresh engine (store, build list, first scene).
    // False with a reason stops the run with exit code 1.
    std::function<bool(Engine& engine, std::string* error)> setup;
};

// 0 after the player quit; kNoWindowExitCode with the reason in `why` when
// no window could be opened (nothing was built); 1 when setup failed.
int RunWindowedGame(const WindowPlayOptions& options, std::string* why);

// Opens the window and an engine attached to it, and hands both to `body`,
// which runs the frames itself (SdlWindow::StepFor). 0 after `body`;
// kNoWindowExitCode with the reason in `why` when no window could be opened.
int RunWithWindow(const SdlWindowOptions& options, const std::function<void(Engine&, SdlWindow&)>& body,
                  std::string* why);

}  // namespace rf::app
