// The process's standard input, read as it comes.
#pragma once
#include <cstddef>

namespace wk::platform {

// Reads what standard input holds now, at most `size` bytes, waiting only while it holds
// nothing: a caller that answers line by line must not wait for a full buffer. Answers
// the number of bytes read, 0 at its end or on a read error (an interrupted read is
// tried again).
size_t ReadStandardInput(char* buffer, size_t size);

}  // namespace wk::platform
