// A few worker threads that run jobs in arrival order, so that the window's main
// thread never waits on the database.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wk {

class WorkPool {
 public:
  explicit WorkPool(int threads);
  // Finishes the queued jobs, then joins the workers.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // Queues a job; an exception that escapes it is swallowed at the worker's entry.
  void Post(std::function<void()> job);

 private:
  void Work();

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace wk
