// For the window test: a private X server (Xvfb) and a hand on it. Real
// pointer input goes through the XTest extension (libXtst, loaded at run
// time) and the picture is read back from the X server; without libXtst
// the driver says so and the test pushes SDL events instead.
// X11's own headers stay inside the .cpp (their macros clash with ours).
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct SDL_Window;

namespace rf::testing_window {

class Xvfb {
public:
    static bool Installed();
    // Starts `Xvfb` on a free display number (it picks one with -displayfd).
    bool Start(std::string* error);
    void Stop();
    ~Xvfb() { Stop(); }
    const std::string& display() const { return display_; }  // ":N"

private:
    int pid_ = -1;
    std::string display_;
};

class X11Hand {
public:
    // False when libX11 or libXtst cannot be loaded or the display not opened.
    bool Open(const std::string& display, std::string* error);
    ~X11Hand();
    // Screen coordinates of the X server (origin top-left).
    void MoveTo(int x, int y);
    void Button(bool press);
    // Waits until the server has handled everything sent.
    void Sync();
    // The pixel of `window` at window coordinates (origin top-left), RGB.
    bool Pixel(SDL_Window* window, int x, int y, std::array<int, 3>* rgb);

private:
    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    void* display_ = nullptr;
};

}  // namespace rf::testing_window
