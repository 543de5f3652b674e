// The browser build links SDL (Emscripten's): the table is its functions.
#include "platform/sdl/sdl_library.h"

namespace rf {
namespace {

SdlLibrary MakeTable() {
    SdlLibrary t;
#define RF_SDL_TAKE(name) t.name = &::SDL_##name;
    RF_SDL_FUNCTIONS(RF_SDL_TAKE)
#undef RF_SDL_TAKE
    return t;
}

}  // namespace

bool LoadSdl(std::string*) { return true; }

const SdlLibrary& Sdl() {
    static const SdlLibrary table = MakeTable();
    return table;
}

}  // namespace rf
