// How the game's heap gives memory back to the system. The C library keeps
// freed memory for reuse, and by default it raises its own limits once a
// large block has been freed: after that, up to twice that block's size of
// free heap top stays resident, and blocks of up to its size come from the
// heap, where their pages stay after they are freed. The software GL driver
// allocates and frees a few megabytes of 64 KB blocks every frame (the
// frame's binned triangles) and buffers of a megabyte and more while
// loading, so that freed memory would otherwise stay resident. The 64 KB
// blocks are reused from the heap: mapped on their own, each frame paid
// for them again in page faults (about half a drawn frame's CPU on the
// main thread, for under a megabyte kept).
#pragma once

namespace rf {

// Fixed limits: a block of 128 KB or more that no free heap space holds gets
// a mapping of its own (returned whole when freed), and the heap's top
// shrinks once 128 KB of it is free. Call first thing in main, before any
// thread starts. Does nothing where the C library has no such settings.
void KeepHeapTight();

}  // namespace rf
