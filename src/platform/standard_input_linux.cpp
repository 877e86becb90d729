/*
 * A single read returns whatever is there, where fread would wait to fill the buffer.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/standard_input.h"

namespace wk::platform {

size_t ReadStandardInput(char* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
}

}  // namespace wk::platform
