/*
 * Runs a private X server as a child process and acts on it as a second X client, sending pointer
 * events and reading pixels back. Start yields a display string such as ":99"; Open takes one and
 * keeps the connection that the moves, clicks and pixel reads go through, so it must succeed
 * first. The X functions are looked up by name when called, so this code needs the X headers'
 * types but no link to either library.
 */
#include "tests/support/window_x11_driver.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

extern char** environ;

namespace rf::testing_window {
namespace {

// Returns the first executable match along PATH, or an empty string. An empty element means the
// current directory, as in a shell; since the loop runs while start <= size, the one after a
// trailing colon is tried too.
std::string FindXvfb() {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        const size_t end = p.find(':', start);
        const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

using OpenDisplayFn = Display* (*)(const char*);
using CloseDisplayFn = int (*)(Display*);
using SyncFn = int (*)(Display*, Bool);
using GetImageFn = XImage* (*)(Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int);
using FakeMotionFn = int (*)(Display*, int, int, int, unsigned long);
using FakeButtonFn = int (*)(Display*, unsigned int, Bool, unsigned long);

template <class F>
F Sym(void* lib, const char* name) {
    return reinterpret_cast<F>(dlsym(lib, name));
}

}  // namespace

bool Xvfb::Installed() { return !FindXvfb().empty(); }

bool Xvfb::Start(std::string* error) {
    const std::string exe = FindXvfb();
    if (exe.empty()) {
        *error = "Xvfb is not installed";
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        *error = "no pipe";
        return false;
    }
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {exe, "-displayfd", fd, "-screen", "0", "1024x1280x24", "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    // These pointers reach into the strings of args, so args must not change before the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end: otherwise a server that dies early would leave the
    // loop below waiting for the poll timeout instead of seeing end of file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        *error = "cannot start Xvfb: " + std::string(std::strerror(rc));
        return false;
    }
    // Stored before the display number is read, so that the failure path below can call Stop.
    pid_ = pid;
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    if (number.empty()) {
        Stop();
        *error = "Xvfb did not report a display";
        return false;
    }
    display_ = ":" + number;
    return true;
}

void Xvfb::Stop() {
    // Stop resets pid_ to -1, so a second call, such as the destructor's, does nothing; kill with
    // 0 or -1 would signal many processes.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

bool X11Hand::Open(const std::string& display, std::string* error) {
    x11_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst_ = x11_ ? dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!x11_ || !xtst_) {
        *error = std::string("cannot load ") + (x11_ ? "libXtst.so.6" : "libX11.so.6") + ": " + dlerror();
        return false;
    }
    display_ = Sym<OpenDisplayFn>(x11_, "XOpenDisplay")(display.c_str());
    if (!display_) {
        *error = "cannot open X display " + display;
        return false;
    }
    return true;
}

X11Hand::~X11Hand() {
    // Closing still talks to the server, so Xvfb should be stopped after this: Xlib's default
    // handler for a lost connection exits the process.
    if (display_) Sym<CloseDisplayFn>(x11_, "XCloseDisplay")(static_cast<Display*>(display_));
    // The libraries stay loaded: SDL may share them.
}

void X11Hand::MoveTo(int x, int y) {
    auto* d = static_cast<Display*>(display_);
    Sym<FakeMotionFn>(xtst_, "XTestFakeMotionEvent")(d, -1, x, y, 0);
    Sync();
}

void X11Hand::Button(bool press) {
    auto* d = static_cast<Display*>(display_);
    Sym<FakeButtonFn>(xtst_, "XTestFakeButtonEvent")(d, 1, press ? True : False, 0);
    Sync();
}

void X11Hand::Sync() { Sym<SyncFn>(x11_, "XSync")(static_cast<Display*>(display_), False); }

bool X11Hand::Pixel(SDL_Window* window, int x, int y, std::array<int, 3>* rgb) {
    SDL_SysWMinfo info;
    // SDL checks this version to learn which struct layout the caller uses, so it is set before
    // the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    auto* d = static_cast<Display*>(display_);
    // Window ids are valid across the whole server, so SDL's id works on this separate connection.
    XImage* image = Sym<GetImageFn>(x11_, "XGetImage")(d, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long p = XGetPixel(image, 0, 0);
    // Moves the masked bits down and scales them to 0..255. For mask 0xF800 the shift is 11 and
    // max is 31, so a raw 16 gives 16 * 255 / 31 = 131.
    auto channel = [&](unsigned long mask) {
        // A zero mask has no lowest set bit for the loop below to stop at.
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        const unsigned long v = (p & mask) >> shift;
        const unsigned long max = mask >> shift;
        return static_cast<int>(v * 255 / max);
    };
    *rgb = {channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
    XDestroyImage(image);
    return true;
}

}  // namespace rf::testing_window
