// Shared libraries opened at run time, for the few large ones only some runs
// need (the film libraries, the network stack): the executable does not link
// them, so a process that never plays a film or talks to a server never maps
// them, and it starts (and forks) without their relocations and mappings.
//
// Each use opens its libraries by their exact versioned names, the ones of
// the headers it was compiled against, and takes every function it calls
// from them; a library or a function that is missing is a "no" with a
// one-line reason, and the caller goes on without what it would have given.
// Nothing is ever closed: whatever a library hands out stays valid.
//
// Header-only, native builds only (the browser build links its libraries).
#pragma once

#include <dlfcn.h>

#include <string>

namespace rf {

class SharedLibrary {
public:
    // Opens `name` (a file name the dynamic loader searches for, e.g.
    // "libcurl.so.4"); false with `why` set when it cannot be loaded.
    bool Open(const char* name, std::string* why) {
        handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle_) return true;
        const char* text = dlerror();
        if (why) *why = text ? text : std::string(name) + " does not load";
        return false;
    }
    bool isOpen() const { return handle_ != nullptr; }

    // Sets `fn` to the library's function `symbol`; false with `why` set
    // when the library has none of that name.
    template <class Function>
    bool Find(Function& fn, const char* symbol, std::string* why) const {
        fn = handle_ ? reinterpret_cast<Function>(dlsym(handle_, symbol)) : nullptr;
        if (fn) return true;
        if (why) *why = std::string("no function ") + symbol + " in the library";
        return false;
    }

private:
    void* handle_ = nullptr;  // never closed
};

}  // namespace rf
