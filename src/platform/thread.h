// Threads with properties the standard library cannot set.
#pragma once
#include <cstddef>
#include <functional>

#include "base/result.h"

namespace wk::platform {

// Runs `body` on a new thread with the given stack size and name (Linux keeps at most
// 15 bytes of it) and waits for it. A failure is the system's reason why the thread
// could not be made.
Status RunOnJoinedThread(const char* name, size_t stack_bytes, std::function<void()> body);

}  // namespace wk::platform
