// The player's pointer and keys from window events. Mouse and touch are one
// primary pointer: the first finger down (or the left mouse button) owns it
// until it lifts. Every event is kept until the next Sample, so a tap that
// goes down and up within one frame still reports pressed and released.
// Positions are drawable pixels with the origin at the bottom-left.
#pragma once

#include <array>

#include <glm/glm.hpp>

#include "platform/core/input.h"

union SDL_Event;

namespace rf {

class SdlInput : public InputSource {
public:
    // Window size in screen points and drawable size in pixels (they differ
    // on high-DPI screens).
    void SetSizes(glm::ivec2 windowPoints, glm::ivec2 drawablePixels);

    // Feeds one SDL event; true when it was pointer or key input.
    bool HandleEvent(const SDL_Event& event);

    // The same, by meaning (positions already in drawable pixels, bottom-left).
    void PointerDown(glm::vec2 position);
    void PointerMove(glm::vec2 position);
    void PointerUp(glm::vec2 position);
    void KeyChanged(Key key, bool down);
    // The window lost focus: whatever is held is let go.
    void ReleaseAll();

    InputSample Sample() override;

    // Window points (origin top-left) to drawable pixels (origin bottom-left).
    glm::vec2 FromWindow(float x, float y) const;
    // Touch coordinates (0..1 of the window, origin top-left) to drawable pixels.
    glm::vec2 FromTouch(float x, float y) const;

private:
    glm::vec2 windowSize_{540, 960};
    glm::vec2 drawableSize_{540, 960};
    bool held_ = false;
    bool pressed_ = false;
    bool released_ = false;
    glm::vec2 position_{270, 480};
    bool touchOwnsPointer_ = false;
    long long finger_ = 0;
    std::array<bool, static_cast<int>(Key::Count)> keysHeld_{};
    std::array<bool, static_cast<int>(Key::Count)> keysPressed_{};
};

// The game key for an SDL key code; false for keys the game does not use.
bool KeyFromSdl(int sdlKeycode, Key* key);

}  // namespace rf
