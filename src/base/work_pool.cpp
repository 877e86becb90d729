/*
 * Worker threads share one queue under one mutex; stopping only lets them leave once that queue is
 * empty.
 */
#include "base/work_pool.h"

namespace wk {

WorkPool::WorkPool(int threads) {
  for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

WorkPool::~WorkPool() {
  {
    std::lock_guard lock(mu_);
    // Set under the lock, so a worker about to sleep cannot miss the wake-up.
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void WorkPool::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void WorkPool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      // Runs without the lock, so other workers can take jobs meanwhile.
      job();
    } catch (...) {
      // Jobs answer their caller themselves; nothing is left to report here.
    }
  }
}

}  // namespace wk
