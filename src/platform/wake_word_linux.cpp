/*
 * Builds the sleep and the wake on the futex system call, with the atomic itself as the futex
 * word.
 */
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

#include "platform/wake_word.h"

namespace wk::platform {

// The kernel works on a plain 32-bit integer at this address.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
              std::atomic<uint32_t>::is_always_lock_free);

void WakeWord::Sleep(uint32_t seen, std::chrono::nanoseconds timeout) {
  if (timeout <= std::chrono::nanoseconds::zero()) return;
  const auto ns = timeout.count();
  timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAIT_PRIVATE, seen, &ts, nullptr,
          0);
}

void WakeWord::WakeAll() {
  // Moved before the wake, so a thread just about to sleep finds a value other than `seen` and
  // returns.
  word_.fetch_add(1);
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
          nullptr, 0);
}

}  // namespace wk::platform
