/*
 * Reads the pair of limits and writes it back with only the soft half changed, which needs no
 * privilege.
 */
#include <sys/resource.h>

#include "platform/process_limits.h"

namespace wk::platform {

void RaiseOpenFileLimit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == files.rlim_max) return;
  files.rlim_cur = files.rlim_max;
  (void)setrlimit(RLIMIT_NOFILE, &files);
}

}  // namespace wk::platform
