/*
 * Checks that a worker pool finishes its queue on destruction, survives throwing jobs and runs
 * jobs in parallel.
 */
#include "base/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>

namespace wk {
namespace {

using namespace std::chrono_literals;

TEST(WorkPoolTest, RunsEveryQueuedJobBeforeItEnds) {
  std::atomic<int> done = 0;
  {
    // The inner scope matters: the pool's destructor has to finish all 200 jobs before the counter
    // is read.
    WorkPool pool(3);
    for (int i = 0; i < 200; ++i) pool.Post([&done] { done.fetch_add(1); });
  }
  EXPECT_EQ(done.load(), 200);
}

TEST(WorkPoolTest, AThrowingJobDoesNotStopItsWorker) {
  // With a single worker, the second job can run only if the exception didn't end that thread.
  WorkPool pool(1);
  std::promise<void> later;
  pool.Post([] { throw std::runtime_error("kaputt"); });
  pool.Post([&later] { later.set_value(); });
  EXPECT_EQ(later.get_future().wait_for(10s), std::future_status::ready);
}

TEST(WorkPoolTest, ASlowJobDoesNotHoldUpTheNext) {
  WorkPool pool(2);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<bool> slow_finished;
  // The first job waits for the second; with one job at a time both would hang.
  pool.Post([released, &slow_finished] {
    // Stores false if the release doesn't arrive within ten seconds, which fails the expectation
    // below.
    slow_finished.set_value(released.wait_for(10s) == std::future_status::ready);
  });
  pool.Post([&release] { release.set_value(); });
  EXPECT_TRUE(slow_finished.get_future().get());
}

}  // namespace
}  // namespace wk
