#include <malloc.h>

#include "platform/memory.h"

namespace wk::platform {

void KeepHeapThresholds() {
  // Blocks of 4 MiB and more are mapped on their own and unmapped when freed, and a heap
  // gives its free top back once that reaches 16 MiB. Set, both stay there; left alone,
  // glibc raises them to 32 and 64 MiB after a large block is freed. Lower values cost the
  // display's lists time: with every block of 128 KiB and more mapped on its own, a list
  // took three times as long.
  (void)mallopt(M_MMAP_THRESHOLD, 4 << 20);
  (void)mallopt(M_TRIM_THRESHOLD, 16 << 20);
}

void ReturnFreedMemory() {
  // Every arena, not only the main one: the cloud commands run on threads of their own.
  (void)malloc_trim(0);
}

}  // namespace wk::platform
