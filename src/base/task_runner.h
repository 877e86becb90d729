// A small pool of threads for the cloud commands: tasks run in arrival order, at most
// as many at once as there are threads. On shutdown it takes no more tasks, refuses the
// waiting ones and gives the running ones a short grace, so closing never hangs.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace wk {

class TaskRunner {
 public:
  struct Task {
    std::function<void()> run;     // answers its caller itself
    std::function<void()> refuse;  // answers its caller when the task will not run
  };

  explicit TaskRunner(int threads);
  // Shuts down with the default grace unless that happened already.
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  static constexpr std::chrono::milliseconds kDefaultGrace{2000};

  // Queues a task. After shutdown the task is refused at once, on the caller's thread.
  // Exactly one of `run` and `refuse` is called; an exception from either is swallowed.
  void Post(Task task);
  // Stops taking tasks, refuses the waiting ones and waits at most `grace` for the
  // running ones. Threads still busy then are left to end with the process.
  void Shutdown(std::chrono::milliseconds grace);

 private:
  struct State;  // shared with the threads, which may outlive the runner
  std::shared_ptr<State> state_;
  std::vector<std::thread> workers_;
};

}  // namespace wk
