// How the game's heap gives memory back to the system. The C library keeps
// freed memory for reuse: by default a block of up to 32 MB freed at the top
// of the heap stays resident, and once a large block has been freed, later
// ones of that size come from the heap too, where their pages stay after
// they are freed. The software GL driver allocates and frees about a
// megabyte of 64 KB blocks every frame (the frame's binned triangles) and
// several large buffers while loading, so that freed memory would otherwise
// stay resident for the whole game.
#pragma once

namespace rf {

// Blocks of 64 KB and more get pages of their own, returned when freed, and
// the heap's top shrinks once 128 KB of it is free. Call first thing in
// main, before any thread starts. Does nothing where the C library has no
// such settings.
void KeepHeapTight();

// Returns the whole free pages inside the heap to the system (the engine
// calls it once a scene has loaded and drawn its first frames).
void ReturnFreeHeapPages();

}  // namespace rf
