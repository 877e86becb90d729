#include "base/task_runner.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace wk {
namespace {

void Call(const std::function<void()>& f) {
  if (!f) return;
  try {
    f();
  } catch (...) {
    // Tasks answer their callers themselves; nobody is left to tell here.
  }
}

}  // namespace

struct TaskRunner::State {
  std::mutex mu;
  std::condition_variable wake;  // a task arrived or the runner stops
  std::condition_variable idle;  // a running task ended
  std::deque<Task> queue;
  int running = 0;
  bool stopping = false;

  void Work() {
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mu);
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty()) return;
        task = std::move(queue.front());
        queue.pop_front();
        ++running;
      }
      Call(task.run);
      {
        std::lock_guard lock(mu);
        --running;
      }
      idle.notify_all();
    }
  }
};

TaskRunner::TaskRunner(int threads, AtEnd at_end)
    : state_(std::make_shared<State>()), at_end_(at_end) {
  for (int i = 0; i < threads; ++i) workers_.emplace_back([state = state_] { state->Work(); });
}

TaskRunner::~TaskRunner() {
  if (at_end_ == AtEnd::kFinishQueued) {
    Finish();
  } else {
    Shutdown(kDefaultGrace);
  }
}

void TaskRunner::Post(Task task) {
  {
    std::lock_guard lock(state_->mu);
    if (!state_->stopping) {
      state_->queue.push_back(std::move(task));
      state_->wake.notify_one();
      return;
    }
  }
  Call(task.refuse);
}

void TaskRunner::Shutdown(std::chrono::milliseconds grace) {
  std::deque<Task> waiting;
  {
    std::lock_guard lock(state_->mu);
    if (state_->stopping && workers_.empty()) return;
    state_->stopping = true;
    waiting.swap(state_->queue);
  }
  state_->wake.notify_all();
  for (const Task& t : waiting) Call(t.refuse);

  bool idle = false;
  {
    std::unique_lock lock(state_->mu);
    idle = state_->idle.wait_for(lock, grace, [this] { return state_->running == 0; });
  }
  for (auto& t : workers_) {
    // Idle threads end at once; a stuck one keeps the shared state alive by itself.
    if (idle) {
      t.join();
    } else {
      t.detach();
    }
  }
  workers_.clear();
}

void TaskRunner::Finish() {
  {
    std::lock_guard lock(state_->mu);
    if (state_->stopping && workers_.empty()) return;
    state_->stopping = true;
  }
  // The threads leave their loop only once the queue is empty.
  state_->wake.notify_all();
  for (auto& t : workers_) t.join();
  workers_.clear();
}

}  // namespace wk
