// The display server's writes, run on a thread at the priority of the one that made the
// server, not on the lowered workers: a write holds the database's write lock, and a
// booking waits for that lock, so it must never be held by a thread that the scheduler
// puts behind everything else.
#pragma once
#include <functional>

#include "base/result.h"
#include "base/task_runner.h"

namespace wk::kds {

class WriteLane {
 public:
  // Runs `write` on the lane and returns its outcome; what it throws is thrown here.
  Status Run(const std::function<Status()>& write);

 private:
  TaskRunner runner_{1, TaskRunner::AtEnd::kFinishQueued};
};

}  // namespace wk::kds
