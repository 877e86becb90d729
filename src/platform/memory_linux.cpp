#include <malloc.h>

#include "platform/memory.h"

namespace wk::platform {

void KeepHeapThresholds() {
  // Setting the trim threshold, even to its default, stops glibc from moving it and the
  // mmap threshold: blocks of 128 KiB and more are mapped and unmapped on their own, and a
  // heap gives its free top back once that is 128 KiB.
  (void)mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

void ReturnFreedMemory() {
  // Every arena, not only the main one: the cloud commands run on threads of their own.
  (void)malloc_trim(0);
}

}  // namespace wk::platform
