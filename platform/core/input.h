// The player's input as the game reads it: the one primary pointer (mouse or
// touch) and keys, sampled once per frame by the frame loop from the backend.
#pragma once

#include <array>
#include <glm/vec2.hpp>

namespace rf {

enum class Key : int { Space, Escape, Enter, R, N, S, Left, Right, Up, Down, F1, Count };

// What a backend reports for one frame. `pressed`/`released` say that the
// pointer went down/up since the last sample (both may be set for a quick tap).
struct InputSample {
    bool pointerHeld = false;
    bool pointerPressed = false;
    bool pointerReleased = false;
    glm::vec2 pointerPosition{0, 0};  // pixels, origin bottom-left
    std::array<bool, static_cast<int>(Key::Count)> keysHeld{};
    std::array<bool, static_cast<int>(Key::Count)> keysPressed{};
};

class InputSource {
public:
    virtual ~InputSource() = default;
    virtual InputSample Sample() = 0;
};

class Input {
public:
    static bool GetPointerDown() { return current_.pointerPressed; }  // pressed this frame
    static bool GetPointer() { return current_.pointerHeld; }         // held
    static bool GetPointerUp() { return current_.pointerReleased; }   // released this frame
    static glm::vec2 pointerPosition() { return current_.pointerPosition; }
    static bool GetKey(Key k) { return current_.keysHeld[Index(k)]; }
    static bool GetKeyDown(Key k) { return current_.keysPressed[Index(k)]; }
    static bool GetKeyUp(Key k) { return previousKeys_[Index(k)] && !current_.keysHeld[Index(k)]; }
    static int screenWidth() { return screenWidth_; }
    static int screenHeight() { return screenHeight_; }
    static void SetScreenSize(int w, int h) { screenWidth_ = w; screenHeight_ = h; }

    // A UI layer sets this when the press of this frame landed on a control,
    // so that gameplay does not treat it as a hold.
    static bool pointerCapturedByUI() { return capturedByUI_; }
    static void SetPointerCapturedByUI(bool captured) { capturedByUI_ = captured; }

    // Called by the frame loop once per frame.
    static void Apply(const InputSample& sample) {
        previousKeys_ = current_.keysHeld;
        current_ = sample;
        if (!sample.pointerHeld && !sample.pointerReleased) capturedByUI_ = false;
    }
    static void Reset() { current_ = {}; previousKeys_ = {}; capturedByUI_ = false; }

private:
    static int Index(Key k) { return static_cast<int>(k); }
    static inline InputSample current_{};
    static inline std::array<bool, static_cast<int>(Key::Count)> previousKeys_{};
    static inline bool capturedByUI_ = false;
    static inline int screenWidth_ = 540;
    static inline int screenHeight_ = 960;
};

}  // namespace rf
