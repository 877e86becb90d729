// A small pool of threads: tasks run in arrival order, at most as many at once as there
// are threads. Its end comes in one of two modes: the cloud commands' runner takes no
// more tasks, refuses the waiting ones and gives the running ones a short grace, so
// closing never hangs; the window's command workers finish every queued task, so no
// command that was handed over goes unanswered.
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

  // What the runner's end does with the tasks it still holds.
  enum class AtEnd {
    kRefuseWaiting,  // Shutdown with the default grace
    kFinishQueued,   // Finish
  };

  explicit TaskRunner(int threads, AtEnd at_end = AtEnd::kRefuseWaiting);
  // Ends by its mode unless it ended already.
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  static constexpr std::chrono::milliseconds kDefaultGrace{2000};

  // Queues a task. After the end the task is refused at once, on the caller's thread.
  // Exactly one of `run` and `refuse` is called; an exception from either is swallowed.
  void Post(Task task);
  // A task that needs no refusal.
  void Post(std::function<void()> run) { Post(Task{std::move(run), nullptr}); }
  // Stops taking tasks, refuses the waiting ones and waits at most `grace` for the
  // running ones. Threads still busy then are left to end with the process.
  void Shutdown(std::chrono::milliseconds grace);
  // Stops taking tasks, runs every queued one, then joins the threads.
  void Finish();

 private:
  struct State;  // shared with the threads, which may outlive the runner
  std::shared_ptr<State> state_;
  std::vector<std::thread> workers_;
  AtEnd at_end_;
};

}  // namespace wk
