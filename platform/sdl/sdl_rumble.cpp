/*
 * Turns haptic pulses into SDL rumble on one open device, either a controller or a haptic device.
 * Open starts the SDL subsystems, looks for a device and registers Pulse as the Haptics player;
 * plug events repeat the search, and the destructor undoes it all.
 */
#include "platform/sdl/sdl_rumble.h"

#include "platform/sdl/sdl_library.h"
#include "platform/services/device.h"

namespace rf {
namespace {
constexpr Uint16 kStrength = 0x5000;  // of 0xffff
constexpr Uint32 kPulseMs = 40;       // milliseconds
}  // namespace

std::unique_ptr<SdlRumble> SdlRumble::Open() {
    std::unique_ptr<SdlRumble> r(new SdlRumble());
    r->subsystems_ = LoadSdl() && Sdl().InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC) == 0;
    if (r->subsystems_) r->FindDevice();
    SdlRumble* self = r.get();
    // The player holds a raw pointer, so the destructor must clear it before the object goes.
    Haptics::SetPlayer([self] { self->Pulse(); });
    return r;
}

SdlRumble::~SdlRumble() {
    Haptics::SetPlayer(nullptr);
    Close();
    if (subsystems_) Sdl().QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC);
}

void SdlRumble::Close() {
    if (controller_) Sdl().GameControllerClose(static_cast<SDL_GameController*>(controller_));
    if (haptic_) Sdl().HapticClose(static_cast<SDL_Haptic*>(haptic_));
    controller_ = haptic_ = nullptr;
}

// Starts afresh each time: the old handle is closed first, so a controller plugged in later takes
// over from a haptic device. With nothing found both pointers stay null and Pulse does nothing.
void SdlRumble::FindDevice() {
    Close();
    for (int i = 0; i < Sdl().NumJoysticks(); ++i) {
        if (!Sdl().IsGameController(i)) continue;
        SDL_GameController* gc = Sdl().GameControllerOpen(i);
        if (gc && Sdl().GameControllerHasRumble(gc)) {
            controller_ = gc;
            return;
        }
        if (gc) Sdl().GameControllerClose(gc);
    }
    for (int i = 0; i < Sdl().NumHaptics(); ++i) {
        SDL_Haptic* h = Sdl().HapticOpen(i);
        if (h && Sdl().HapticRumbleSupported(h) == SDL_TRUE && Sdl().HapticRumbleInit(h) == 0) {
            haptic_ = h;
            return;
        }
        if (h) Sdl().HapticClose(h);
    }
}

void SdlRumble::HandleEvent(const SDL_Event& e) {
    if (!subsystems_) return;
    if (e.type == SDL_CONTROLLERDEVICEADDED || e.type == SDL_CONTROLLERDEVICEREMOVED) FindDevice();
}

void SdlRumble::Pulse() {
    if (controller_)
        Sdl().GameControllerRumble(static_cast<SDL_GameController*>(controller_), kStrength, kStrength, kPulseMs);
    else if (haptic_)
        Sdl().HapticRumblePlay(static_cast<SDL_Haptic*>(haptic_), static_cast<float>(kStrength) / 65535.0f, kPulseMs);
}

}  // namespace rf
