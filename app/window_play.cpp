/*
 * Opens an SDL window, attaches a fresh engine to it, then either sets up and runs the whole game
 * or lends both to a caller's function.
 */
#include "app/window_play.h"

#include <cstdio>

#include "platform/core/log.h"

namespace rf::app {

int RunWindowedGame(const WindowPlayOptions& options, std::string* why) {
    WindowOpenResult result = WindowOpenResult::Failed;
    std::string error;
    std::unique_ptr<SdlWindow> window = SdlWindow::Open(options.window, &result, &error);
    if (!window) {
        if (why) *why = error;
        return kNoWindowExitCode;
    }
    Log::Info("Window " + std::to_string(window->drawableSize().x) + "x" + std::to_string(window->drawableSize().y) +
              " pixels, " + window->glDescription());
    // Declared after the window, so it is destroyed first, while the window it is attached to
    // still exists.
    Engine engine;
    window->Attach(engine);
    if (options.setup && !options.setup(engine, &error)) {
        if (why) *why = error;
        // Printed here as well as returned; a missing window is only reported through `why`.
        std::fprintf(stderr, "rodeoflip: %s\n", error.c_str());
        return 1;
    }
    window->Run();
    return 0;
}

int RunWithWindow(const SdlWindowOptions& options, const std::function<void(Engine&, SdlWindow&)>& body,
                  std::string* why) {
    WindowOpenResult result = WindowOpenResult::Failed;
    std::string error;
    std::unique_ptr<SdlWindow> window = SdlWindow::Open(options, &result, &error);
    if (!window) {
        if (why) *why = error;
        return kNoWindowExitCode;
    }
    Engine engine;
    window->Attach(engine);
    // An empty `body` would throw std::bad_function_call, whereas an empty `setup` is skipped.
    body(engine, *window);
    return 0;
}

}  // namespace rf::app
