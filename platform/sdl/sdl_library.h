// SDL2, opened when the first window, offscreen OpenGL context, audio
// device or rumble is: the game does not link it, as headless runs (sim,
// validate, the bot's tries, scripted sessions) use none of them, and SDL
// pulls in some forty libraries of display servers, sound servers and codecs
// that every process would otherwise map, relocate and copy on each fork.
//
// The header gives the types and the functions' shapes; LoadSdl() opens the
// library of the same major version once for the process and takes every
// function below from it. When it cannot, it answers false with the reason
// ("the game cannot open a window: <why>"), and whoever asked goes on
// without a window, sound or rumble, as when SDL itself fails to start.
// Sdl() is the table once LoadSdl() has answered true. The browser build
// (sdl_library_web.cpp) fills the table from the SDL it links.
#pragma once

#include <SDL.h>

#include <string>

namespace rf {

// Every SDL function the game calls (without its SDL_ prefix).
#define RF_SDL_FUNCTIONS(X)                                                                                     \
    X(WasInit) X(InitSubSystem) X(QuitSubSystem) X(Quit) X(GetError) X(SetHint) X(SetHintWithPriority)          \
    X(ResetHint) X(GetCurrentVideoDriver) X(GetDisplayUsableBounds) X(CreateWindow) X(DestroyWindow)            \
    X(ShowWindow) X(GetWindowSize) X(GL_ResetAttributes) X(GL_SetAttribute) X(GL_CreateContext)                 \
    X(GL_DeleteContext) X(GL_MakeCurrent) X(GL_SetSwapInterval) X(GL_SwapWindow) X(GL_GetDrawableSize)          \
    X(PollEvent) X(GetPerformanceCounter) X(GetPerformanceFrequency) X(Delay) X(OpenAudioDevice)                \
    X(PauseAudioDevice) X(CloseAudioDevice) X(NumJoysticks) X(IsGameController) X(GameControllerOpen)           \
    X(GameControllerClose) X(GameControllerHasRumble) X(GameControllerRumble) X(NumHaptics) X(HapticOpen)       \
    X(HapticClose) X(HapticRumbleSupported) X(HapticRumbleInit) X(HapticRumblePlay)

struct SdlLibrary {
#define RF_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
    RF_SDL_FUNCTIONS(RF_SDL_POINTER)
#undef RF_SDL_POINTER
};

// Opens SDL on the first call (main thread); false with `why` set when it
// cannot be opened. The answer is kept for the process.
bool LoadSdl(std::string* why = nullptr);
// The functions; only after LoadSdl() has answered true.
const SdlLibrary& Sdl();

}  // namespace rf
