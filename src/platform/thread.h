// Threads with properties the standard library cannot set.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "base/result.h"

namespace wk::platform {

// Runs `body` on a new thread with the given stack size and name (Linux keeps at most
// 15 bytes of it) and waits for it. A failure is the system's reason why the thread
// could not be made.
Status RunOnJoinedThread(const char* name, size_t stack_bytes, std::function<void()> body);

// Puts the calling thread behind the register's own work: batch scheduling (it does not
// preempt a waking booking) and `nice` added to the process's niceness. Needs no
// privilege and cannot be undone by the thread, so only for threads that do display work
// alone. 0 or less leaves the thread as it is.
void LowerThisThread(int nice);

// Starts `body` on a new thread named `name` (Linux keeps at most 15 bytes of it), lowered
// by `nice` as LowerThisThread does. Every thread entry catches all that is thrown: a throw
// ends the body, not the process, with one line on standard error naming the thread. The
// caller joins the thread; a failure is the system's reason why it could not be made.
Result<std::thread> StartThread(std::string name, int nice, std::function<void()> body);

}  // namespace wk::platform
