// The process's heap.
#pragma once

namespace wk::platform {

// Fixes the heap's thresholds for mapping blocks on their own and for giving a heap's free
// top back. Left alone, the C library raises them once a large block is freed, and from
// then on a thread's heap keeps up to 64 MB it freed for good, out of reach of
// ReturnFreedMemory. Called at a program's start, before its threads.
void KeepHeapThresholds();

// Gives memory the heap holds freed back to the system. The C library keeps what a large
// value released (millions of small blocks) for later use, so without this the process
// stays at its peak; worth its cost only right after a large value was released.
void ReturnFreedMemory();

}  // namespace wk::platform
