// The window's pointer and keys as the game samples them: one primary
// pointer from mouse or touch, taps within a frame, high-DPI positions from
// the bottom-left, key presses and focus loss. Events are built by hand.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/sdl/sdl_input.h"

namespace rf {
namespace {

// Feeds SdlInput hand-filled SDL events and checks the InputSample that the next Sample call
// returns. The builders zero an event and set only the fields a test cares about. The fixture
// makes the window and its drawable both 540 by 960, so a point is a pixel until a test sets other
// sizes. Presses and releases are edges that show in a single sample, while held state lasts, so
// where the Sample calls stand between the events decides what each check sees.
SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    // SDL_Event is a union, so the position has to go into the member that matches the type. A
    // motion event has no use for the button argument.
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.which = which;
    } else {
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
        e.button.which = which;
    }
    return e;
}

SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// SDL reports a key kept down as further key-down events with repeat set, and that flag is what
// tells them from a fresh press.
SDL_Event KeyEvent(Uint32 type, SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

class WindowInputTest : public ::testing::Test {
protected:
    SdlInput input;
    void SetUp() override { input.SetSizes({540, 960}, {540, 960}); }
};

TEST_F(WindowInputTest, PressHoldReleaseOverFrames) {
    input.HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 100, 900));
    InputSample s = input.Sample();
    EXPECT_TRUE(s.pointerPressed);
    EXPECT_TRUE(s.pointerHeld);
    EXPECT_FALSE(s.pointerReleased);
    // The flip subtracts from the full height: 960 - 900 = 60.
    EXPECT_EQ(s.pointerPosition, glm::vec2(100, 60)) << "y counts from the bottom";

    input.HandleEvent(Mouse(SDL_MOUSEMOTION, 120, 880));
    s = input.Sample();
    EXPECT_FALSE(s.pointerPressed);
    EXPECT_TRUE(s.pointerHeld);
    EXPECT_EQ(s.pointerPosition, glm::vec2(120, 80));

    input.HandleEvent(Mouse(SDL_MOUSEBUTTONUP, 120, 880));
    s = input.Sample();
    EXPECT_TRUE(s.pointerReleased);
    EXPECT_FALSE(s.pointerHeld);
    // No event came in between, so taking the previous sample must itself have cleared the
    // release.
    s = input.Sample();
    EXPECT_FALSE(s.pointerReleased);
    EXPECT_FALSE(s.pointerPressed);
}

TEST_F(WindowInputTest, QuickTapWithinOneFrameReportsBoth) {
    input.HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10));
    input.HandleEvent(Mouse(SDL_MOUSEBUTTONUP, 10, 10));
    const InputSample s = input.Sample();
    // The button is already up when sampled. Both edges must still be kept, while held tells only
    // the final state.
    EXPECT_TRUE(s.pointerPressed);
    EXPECT_TRUE(s.pointerReleased);
    EXPECT_FALSE(s.pointerHeld);
}

TEST_F(WindowInputTest, PositionsAreDrawablePixelsOnHighDpiScreens) {
    input.SetSizes({540, 960}, {1080, 1920});
    struct Case {
        glm::vec2 window;    // points, origin top-left
        glm::vec2 drawable;  // pixels, origin bottom-left
    };
    // Each axis scales by 2 before y is flipped: (10, 20) gives x = 20 and y = 1920 - 40 = 1880.
    // No button is down, so plain hovering moves the pointer too.
    for (const Case c : {Case{{0, 0}, {0, 1920}}, Case{{540, 960}, {1080, 0}}, Case{{10, 20}, {20, 1880}}}) {
        input.HandleEvent(Mouse(SDL_MOUSEMOTION, static_cast<int>(c.window.x), static_cast<int>(c.window.y)));
        EXPECT_EQ(input.Sample().pointerPosition, c.drawable);
    }
    // Touches come as fractions of the window.
    input.HandleEvent(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.25f));
    // x is 0.5 x 1080 = 540, and y, measured from the top, is 1920 - 0.25 x 1920 = 1440.
    EXPECT_EQ(input.Sample().pointerPosition, glm::vec2(540, 1440));
}

TEST_F(WindowInputTest, TheFirstFingerOwnsThePointer) {
    input.HandleEvent(Finger(SDL_FINGERDOWN, 7, 0.1f, 0.9f));
    input.HandleEvent(Finger(SDL_FINGERDOWN, 8, 0.9f, 0.1f));  // a second finger: ignored
    InputSample s = input.Sample();
    EXPECT_TRUE(s.pointerPressed);
    // 0.1 x 540 = 54; had finger 8 taken over, x would be 486.
    EXPECT_NEAR(s.pointerPosition.x, 54, 0.01f);
    input.HandleEvent(Finger(SDL_FINGERUP, 8, 0.9f, 0.1f));
    // Followed by mistake, this would move x to 0.8 x 540 = 432.
    input.HandleEvent(Finger(SDL_FINGERMOTION, 8, 0.8f, 0.1f));
    s = input.Sample();
    EXPECT_TRUE(s.pointerHeld) << "the second finger lifting does not release";
    EXPECT_NEAR(s.pointerPosition.x, 54, 0.01f);
    input.HandleEvent(Finger(SDL_FINGERUP, 7, 0.1f, 0.9f));
    s = input.Sample();
    EXPECT_TRUE(s.pointerReleased);
    EXPECT_FALSE(s.pointerHeld);
}

TEST_F(WindowInputTest, MouseCopiesOfTouchesAndOtherButtonsAreIgnored) {
    // SDL can send a mouse copy of each touch, marked with this id. Counting it would report one
    // touch twice.
    input.HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
    input.HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT));
    const InputSample s = input.Sample();
    EXPECT_FALSE(s.pointerPressed);
    EXPECT_FALSE(s.pointerHeld);
}

TEST_F(WindowInputTest, FocusLossLetsGoOfAHold) {
    input.HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10));
    input.HandleEvent(KeyEvent(SDL_KEYDOWN, SDLK_SPACE));
    // Uses up the press, so the next sample shows only what ReleaseAll did.
    input.Sample();
    input.ReleaseAll();
    const InputSample s = input.Sample();
    EXPECT_TRUE(s.pointerReleased);
    EXPECT_FALSE(s.pointerHeld);
    EXPECT_FALSE(s.keysHeld[static_cast<int>(Key::Space)]);
}

TEST_F(WindowInputTest, KeysArePressedOnceAndHeldUntilReleased) {
    struct Case {
        SDL_Keycode sdl;
        Key key;
    };
    for (const Case c : {Case{SDLK_ESCAPE, Key::Escape}, Case{SDLK_r, Key::R}, Case{SDLK_n, Key::N},
                         Case{SDLK_SPACE, Key::Space}, Case{SDLK_RETURN, Key::Enter}, Case{SDLK_LEFT, Key::Left}}) {
        // The key arrays are indexed by the numeric value of Key.
        const int k = static_cast<int>(c.key);
        input.HandleEvent(KeyEvent(SDL_KEYDOWN, c.sdl));
        InputSample s = input.Sample();
        EXPECT_TRUE(s.keysPressed[k]);
        EXPECT_TRUE(s.keysHeld[k]);
        input.HandleEvent(KeyEvent(SDL_KEYDOWN, c.sdl, true));  // auto-repeat
        s = input.Sample();
        EXPECT_FALSE(s.keysPressed[k]);
        EXPECT_TRUE(s.keysHeld[k]);
        input.HandleEvent(KeyEvent(SDL_KEYUP, c.sdl));
        s = input.Sample();
        EXPECT_FALSE(s.keysHeld[k]);
    }
    // Left unset because only the return value matters: a key the game has no use for is turned
    // down.
    Key unused;
    EXPECT_FALSE(KeyFromSdl(SDLK_q, &unused));
}

}  // namespace
}  // namespace rf
