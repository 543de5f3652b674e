/*
 * Opens the SDL2 shared library at run time and fills the function table from it. LoadSdl and Sdl
 * share one function-local static, so whichever runs first does the work, and a failure is kept
 * for the process, not retried.
 */
#include "platform/sdl/sdl_library.h"

#include <cassert>

#include "platform/core/shared_library.h"

namespace rf {
namespace {

struct Loaded {
    SdlLibrary table;
    bool ok = false;
    std::string why;
};

const Loaded& TheLibrary() {
    static const Loaded loaded = [] {
        Loaded l;
        SharedLibrary library;
        std::string reason;
        // SDL2's file name, the same for every SDL 2 release.
        bool ok = library.Open("libSDL2-2.0.so.0", &reason);
// After one failed lookup `ok` skips the rest, so `reason` stays that of the first failure.
#define RF_SDL_FIND(name) ok = ok && library.Find(l.table.name, "SDL_" #name, &reason);
        RF_SDL_FUNCTIONS(RF_SDL_FIND)
#undef RF_SDL_FIND
        l.ok = ok;
        if (!ok) l.why = "the game cannot open a window: " + reason;
        return l;
    }();
    return loaded;
}

}  // namespace

bool LoadSdl(std::string* why) {
    const Loaded& l = TheLibrary();
    if (!l.ok && why) *why = l.why;
    return l.ok;
}

const SdlLibrary& Sdl() {
    assert(TheLibrary().ok);
    return TheLibrary().table;
}

}  // namespace rf
