// The haptic pulse over SDL rumble: the first game controller that can
// rumble, else the first haptic device with a rumble effect. While open it is
// the Haptics player; Haptics counts every pulse either way.
#pragma once

#include <memory>

union SDL_Event;

namespace rf {

class SdlRumble {
public:
    // Always succeeds; without a device the pulses are only counted.
    static std::unique_ptr<SdlRumble> Open();
    ~SdlRumble();
    SdlRumble(const SdlRumble&) = delete;
    SdlRumble& operator=(const SdlRumble&) = delete;

    bool hasDevice() const { return controller_ || haptic_; }
    // Devices plugged in or out.
    void HandleEvent(const SDL_Event& event);
    void Pulse();

private:
    SdlRumble() = default;
    void FindDevice();
    void Close();
    void* controller_ = nullptr;  // SDL_GameController
    void* haptic_ = nullptr;      // SDL_Haptic
    bool subsystems_ = false;
};

}  // namespace rf
