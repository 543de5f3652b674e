// The real window under a private X server: it opens with an OpenGL context,
// and a press, a hold and a release of the mouse (real X input through XTest
// when libXtst is present, otherwise SDL events) reach the game and change
// what the window shows. Focus loss and closing reach the engine. On software
// OpenGL the window is not multisampled unless that is asked for there.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/render/camera.h"
#include "platform/render/effects.h"
#include "platform/render/gl_api.h"
#include "platform/sdl/offscreen.h"
#include "platform/sdl/sdl_window.h"
#include "tests/support/window_x11_driver.h"

namespace rf {
namespace {

using testing_window::X11Hand;
using testing_window::Xvfb;

const glm::vec4 kIdle{0.1f, 0.3f, 0.9f, 1};  // blue while the screen is not held
const glm::vec4 kHeld{0.9f, 0.2f, 0.1f, 1};  // red while it is

// Paints its box by the pointer and counts what the game saw.
struct HoldPainter : SceneComponent {
    int presses = 0, releases = 0, heldFrames = 0, tapsInOneFrame = 0;
    glm::vec2 lastPress{-1, -1};
    void OnFrame() override {
        if (Input::GetPointerDown()) {
            ++presses;
            lastPress = Input::pointerPosition();
        }
        if (Input::GetPointerUp()) ++releases;
        if (Input::GetPointerDown() && Input::GetPointerUp()) ++tapsInOneFrame;
        if (Input::GetPointer()) ++heldFrames;
        object().GetComponent<MeshRenderer>()->color = Input::GetPointer() ? kHeld : kIdle;
    }
};

struct FocusProbe : SceneComponent {
    std::vector<bool> focus;
    int quits = 0;
    void OnFocusChanged(bool hasFocus) override { focus.push_back(hasFocus); }
    void OnQuit() override { ++quits; }
};

class WindowTest : public ::testing::Test {
protected:
    Xvfb xvfb;
    std::string savedDisplay;
    bool hadDisplay = false;

    void SetUp() override {
        if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed (./run-tests installs it)";
        // One SDL video driver at a time: close the offscreen one other tests may have left open.
        OffscreenGl::ReleaseShared();
        std::string error;
        ASSERT_TRUE(xvfb.Start(&error)) << error;
        if (const char* d = std::getenv("DISPLAY")) {
            hadDisplay = true;
            savedDisplay = d;
        }
        setenv("DISPLAY", xvfb.display().c_str(), 1);
    }
    void TearDown() override {
        if (hadDisplay) setenv("DISPLAY", savedDisplay.c_str(), 1);
        else unsetenv("DISPLAY");
    }

    static SdlWindowOptions Options() {
        SdlWindowOptions o;
        o.videoDriver = "x11";
        o.width = 270;
        o.height = 480;
        o.x = 0;
        o.y = 0;
        o.audio = false;
        o.rumble = false;
        return o;
    }
};

// The main camera 8 m in front of a 2 m box in its idle blue, in the
// engine that is current; `box` receives the box.
Camera* CameraOnABox(SceneObject** box = nullptr) {
    SceneObject* camObj = CreateObject("Main Camera");
    camObj->tag = "MainCamera";
    camObj->transform().SetPosition({0, 1, 8});
    camObj->transform().SetEulerAngles({0, 180, 0});
    Camera* camera = camObj->AddComponent<Camera>();
    SceneObject* b = CreateObject("Box");
    b->transform().SetPosition({0, 1, 0});
    b->AddComponent<MeshFilter>()->size = {2, 2, 2};
    b->AddComponent<MeshRenderer>()->color = kIdle;
    if (box) *box = b;
    return camera;
}

// Pushes a mouse button event the way SDL would report one.
void PushButton(SDL_Window* w, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(w);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

TEST_F(WindowTest, PressHoldAndReleaseChangeThePicture) {
    WindowOpenResult result;
    std::string error;
    auto window = SdlWindow::Open(Options(), &result, &error);
    ASSERT_TRUE(window) << error;
    EXPECT_EQ(result, WindowOpenResult::Opened);
    EXPECT_EQ(window->drawableSize(), glm::ivec2(270, 480));
    EXPECT_EQ(Input::screenWidth(), 270);

    Engine engine;
    window->Attach(engine);
    SceneObject* box = nullptr;
    Camera* camera = CameraOnABox(&box);
    auto* painter = box->AddComponent<HoldPainter>();

    // Where the box shows, in window coordinates (origin top-left).
    const glm::vec3 p = camera->WorldToScreenPoint({0, 1, 1});
    const int wx = static_cast<int>(p.x), wy = 480 - 1 - static_cast<int>(p.y);

    X11Hand hand;
    const bool realInput = hand.Open(xvfb.display(), &error);
    std::printf("[ window ] input through %s\n", realInput ? "X events (XTest)" : ("SDL_PushEvent (" + error + ")").c_str());
    RecordProperty("input", realInput ? "xtest" : "sdl_push_event");

    // What the window shows at the box: read from the X server when we can,
    // else from the frame before it is swapped.
    std::vector<uint8_t> backBuffer;
    window->beforeSwap = [&] { window->renderer().ReadScreen(&backBuffer); };
    auto shown = [&]() -> glm::ivec3 {
        std::array<int, 3> rgb{};
        if (realInput && hand.Pixel(window->handle(), wx, wy, &rgb)) return {rgb[0], rgb[1], rgb[2]};
        const size_t i = (static_cast<size_t>(479 - wy) * 270 + static_cast<size_t>(wx)) * 4;
        return {backBuffer[i], backBuffer[i + 1], backBuffer[i + 2]};
    };
    auto isRed = [](glm::ivec3 c) { return c.r > 2 * c.b && c.r > 100; };
    auto isBlue = [](glm::ivec3 c) { return c.b > 2 * c.r && c.b > 100; };
    auto stepUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 300 && !done(); ++i) window->Step();
        window->Step();  // one more so the new colour is drawn and shown
        window->Step();
        return done();
    };

    for (int i = 0; i < 5; ++i) window->Step();
    if (realInput) hand.Sync();
    EXPECT_TRUE(isBlue(shown())) << "before the press";

    // Press and hold.
    if (realInput) {
        hand.MoveTo(wx, wy);
        hand.Button(true);
    } else {
        PushButton(window->handle(), true, wx, wy);
    }
    ASSERT_TRUE(stepUntil([&] { return painter->presses == 1; }));
    if (realInput) hand.Sync();
    EXPECT_TRUE(isRed(shown())) << "while held";
    EXPECT_NEAR(painter->lastPress.x, p.x, 1.5f);
    EXPECT_NEAR(painter->lastPress.y, p.y, 1.5f);
    const int heldBefore = painter->heldFrames;
    for (int i = 0; i < 10; ++i) window->Step();
    EXPECT_EQ(painter->heldFrames, heldBefore + 10) << "held every frame";
    EXPECT_EQ(painter->releases, 0);

    // Release.
    if (realInput) hand.Button(false);
    else PushButton(window->handle(), false, wx, wy);
    ASSERT_TRUE(stepUntil([&] { return painter->releases == 1; }));
    if (realInput) hand.Sync();
    EXPECT_TRUE(isBlue(shown())) << "after the release";
    EXPECT_EQ(painter->presses, 1);

    // A tap whose press and release arrive within one frame is still seen.
    if (realInput) {
        hand.Button(true);
        hand.Button(false);
    } else {
        PushButton(window->handle(), true, wx, wy);
        PushButton(window->handle(), false, wx, wy);
    }
    ASSERT_TRUE(stepUntil([&] { return painter->releases == 2; }));
    EXPECT_EQ(painter->presses, 2);
    EXPECT_EQ(painter->tapsInOneFrame, 1);
}

TEST_F(WindowTest, SoftwareGlWindowIsMultisampledOnlyWhenAskedFor) {
    struct Case {
        const char* name;
        bool msaaOnSoftwareGl;
    };
    for (const Case& c : {Case{"default", false}, Case{"asked for", true}}) {
        SCOPED_TRACE(c.name);
        SdlWindowOptions o = Options();
        o.msaaSamples = 4;
        o.msaaOnSoftwareGl = c.msaaOnSoftwareGl;
        WindowOpenResult result;
        std::string error;
        auto window = SdlWindow::Open(o, &result, &error);
        ASSERT_TRUE(window) << error;
        if (!IsSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER))))
            GTEST_SKIP() << "the display's OpenGL is not a software one: " << window->glDescription();
        GLint samples = -1;
        glGetIntegerv(GL_SAMPLES, &samples);
        if (c.msaaOnSoftwareGl) {
            EXPECT_EQ(window->renderer().msaaSamples(), 4);
        } else {
            EXPECT_EQ(samples, 0) << "the window's own buffers";
            EXPECT_EQ(window->renderer().msaaSamples(), 0);
        }

        // Either way the window draws.
        Engine engine;
        window->Attach(engine);
        CameraOnABox();
        std::vector<uint8_t> picture;
        window->beforeSwap = [&] { window->renderer().ReadScreen(&picture); };
        for (int i = 0; i < 3; ++i) window->Step();
        ASSERT_EQ(picture.size(), 270u * 480u * 4u);
        const size_t centre = (240u * 270u + 135u) * 4u;
        EXPECT_GT(picture[centre + 2], 2 * picture[centre]) << "the blue box in the middle";
        window->beforeSwap = nullptr;
    }
}

TEST_F(WindowTest, FocusLossAndClosingReachTheEngine) {
    WindowOpenResult result;
    std::string error;
    auto window = SdlWindow::Open(Options(), &result, &error);
    ASSERT_TRUE(window) << error;
    Engine engine;
    window->Attach(engine);
    auto* probe = CreateObject("Probe")->AddComponent<FocusProbe>();
    ASSERT_TRUE(window->Step());
    ASSERT_TRUE(window->Step());

    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window->handle());
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    EXPECT_TRUE(window->Step());
    ASSERT_FALSE(probe->focus.empty());
    EXPECT_FALSE(probe->focus.back());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(window->Step());
    EXPECT_TRUE(engine.quitRequested());
    EXPECT_EQ(probe->quits, 1);
}

TEST(WindowOpen, NoDisplayIsReportedAsSuch) {
    OffscreenGl::ReleaseShared();
    const char* d = std::getenv("DISPLAY");
    const std::string saved = d ? d : "";
    setenv("DISPLAY", ":987654", 1);  // nothing listens there
    SdlWindowOptions o;
    o.videoDriver = "x11";
    o.audio = false;
    o.rumble = false;
    WindowOpenResult result = WindowOpenResult::Opened;
    std::string error;
    auto window = SdlWindow::Open(o, &result, &error);
    if (d) setenv("DISPLAY", saved.c_str(), 1);
    else unsetenv("DISPLAY");
    EXPECT_FALSE(window);
    EXPECT_EQ(result, WindowOpenResult::NoDisplay);
    EXPECT_NE(error.find("no display"), std::string::npos) << error;
}

TEST(WindowOpen, NoDisplayServerIsReportedWithoutTryingDrivers) {
    OffscreenGl::ReleaseShared();
    const char* d = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    const std::string savedD = d ? d : "", savedW = w ? w : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    SdlWindowOptions o;
    o.audio = false;
    o.rumble = false;
    WindowOpenResult result = WindowOpenResult::Opened;
    std::string error;
    auto window = SdlWindow::Open(o, &result, &error);
    if (d) setenv("DISPLAY", savedD.c_str(), 1);
    if (w) setenv("WAYLAND_DISPLAY", savedW.c_str(), 1);
    EXPECT_FALSE(window);
    EXPECT_EQ(result, WindowOpenResult::NoDisplay);
    EXPECT_EQ(error, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
}

}  // namespace
}  // namespace rf
