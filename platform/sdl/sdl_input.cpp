/*
 * Turns SDL mouse, touch and key events into one pointer and a key table. HandleEvent updates the
 * held state and latches press and release edges as events arrive; Sample hands both out and
 * clears the edges, so a click that starts and ends between two samples still shows up. Positions
 * are in drawable pixels with y growing upwards.
 */
#include "platform/sdl/sdl_input.h"

#include <SDL.h>

namespace rf {

// Clamped to at least 1 so that FromWindow never divides by zero, even if a window reports 0x0.
void SdlInput::SetSizes(glm::ivec2 windowPoints, glm::ivec2 drawablePixels) {
    windowSize_ = glm::max(glm::vec2(windowPoints), glm::vec2(1));
    drawableSize_ = glm::max(glm::vec2(drawablePixels), glm::vec2(1));
}

// Scales points to pixels and flips y: with an 800x600 window on a 1600x1200 drawable, (100, 150)
// becomes (200, 900).
glm::vec2 SdlInput::FromWindow(float x, float y) const {
    const glm::vec2 scale = drawableSize_ / windowSize_;
    return {x * scale.x, (windowSize_.y - y) * scale.y};
}

// SDL gives touches as fractions of the window, so only the drawable size matters: (0.25, 0.25) on
// 1600x1200 gives (400, 900).
glm::vec2 SdlInput::FromTouch(float x, float y) const { return {x * drawableSize_.x, (1 - y) * drawableSize_.y}; }

void SdlInput::PointerDown(glm::vec2 position) {
    position_ = position;
    // A second down while held moves the pointer but makes no new press edge.
    if (!held_) pressed_ = true;
    held_ = true;
}

void SdlInput::PointerMove(glm::vec2 position) { position_ = position; }

void SdlInput::PointerUp(glm::vec2 position) {
    position_ = position;
    if (held_) released_ = true;
    held_ = false;
}

void SdlInput::KeyChanged(Key key, bool down) {
    const auto i = static_cast<size_t>(key);
    if (i >= keysHeld_.size()) return;
    if (down && !keysHeld_[i]) keysPressed_[i] = true;
    keysHeld_[i] = down;
}

// Ends a held pointer through PointerUp, so the next sample reports a release. With
// touchOwnsPointer_ cleared, later motion and lift events of a finger still down are ignored.
void SdlInput::ReleaseAll() {
    if (held_) PointerUp(position_);
    touchOwnsPointer_ = false;
    keysHeld_.fill(false);
}

InputSample SdlInput::Sample() {
    InputSample s;
    s.pointerHeld = held_;
    s.pointerPressed = pressed_;
    s.pointerReleased = released_;
    s.pointerPosition = position_;
    s.keysHeld = keysHeld_;
    s.keysPressed = keysPressed_;
    pressed_ = released_ = false;
    keysPressed_.fill(false);
    return s;
}

// True means the event is of a type handled here, even when the event itself was ignored.
bool SdlInput::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touches arrive as finger events; their mouse copies are skipped.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || touchOwnsPointer_)
                return true;
            if (e.type == SDL_MOUSEBUTTONDOWN) PointerDown(FromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            else PointerUp(FromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            return true;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || touchOwnsPointer_) return true;
            PointerMove(FromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            return true;
        case SDL_FINGERDOWN:
            if (held_) return true;  // another finger or the mouse owns the pointer
            touchOwnsPointer_ = true;
            finger_ = static_cast<long long>(e.tfinger.fingerId);
            PointerDown(FromTouch(e.tfinger.x, e.tfinger.y));
            return true;
        case SDL_FINGERMOTION:
            if (touchOwnsPointer_ && static_cast<long long>(e.tfinger.fingerId) == finger_)
                PointerMove(FromTouch(e.tfinger.x, e.tfinger.y));
            return true;
        case SDL_FINGERUP:
            if (touchOwnsPointer_ && static_cast<long long>(e.tfinger.fingerId) == finger_) {
                PointerUp(FromTouch(e.tfinger.x, e.tfinger.y));
                touchOwnsPointer_ = false;
            }
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            Key k;
            if (!KeyFromSdl(e.key.keysym.sym, &k)) return true;
            // Dropping repeats keeps a key that is still down after ReleaseAll from becoming held
            // again.
            if (e.type == SDL_KEYDOWN && e.key.repeat) return true;
            KeyChanged(k, e.type == SDL_KEYDOWN);
            return true;
        }
        default: return false;
    }
}

// Returns false for an unmapped key and leaves *key unwritten.
bool KeyFromSdl(int code, Key* key) {
    switch (code) {
        case SDLK_SPACE: *key = Key::Space; return true;
        case SDLK_ESCAPE: *key = Key::Escape; return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: *key = Key::Enter; return true;
        case SDLK_r: *key = Key::R; return true;
        case SDLK_n: *key = Key::N; return true;
        case SDLK_s: *key = Key::S; return true;
        case SDLK_LEFT: *key = Key::Left; return true;
        case SDLK_RIGHT: *key = Key::Right; return true;
        case SDLK_UP: *key = Key::Up; return true;
        case SDLK_DOWN: *key = Key::Down; return true;
        case SDLK_F1: *key = Key::F1; return true;
        default: return false;
    }
}

}  // namespace rf
