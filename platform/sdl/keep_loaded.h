// Keeps every shared library loaded so far in memory for the rest of the
// process. Called once an OpenGL context exists: the GL driver then stays
// loaded when windows or contexts close, so the next one opens fast, and
// the driver never unloads with allocations of its own still live.
#pragma once

namespace rf {

void KeepLoadedLibraries();

}  // namespace rf
