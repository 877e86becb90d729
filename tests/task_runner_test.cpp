/*
 * Checks how TaskRunner runs posted tasks on a fixed number of threads and what becomes of them
 * when it ends. A task can bring two callbacks, one to run and one to be told that it was refused.
 * In the default mode a shutdown waits a limited time, refuses what is still queued and leaves a
 * stuck task behind; with kFinishQueued the end runs the whole queue first. Either way a task
 * posted afterwards is refused on the calling thread. One test sends a command through
 * DispatchCommand to show that its caller gets an answer in both situations.
 */
#include "base/task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/app.h"
#include "commands/lib.h"

namespace wk {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) until `done` holds.
template <class F>
bool WaitFor(F done) {
  // At most 1000 pauses of 5 ms, so a condition that never holds fails the test after some five
  // seconds instead of hanging it. The condition is evaluated many times and must bear that.
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(5ms);
  return done();
}

TEST(TaskRunnerTest, RunsTasksInArrivalOrder) {
  // One thread only: with more, tasks start in order but could reach the list in another.
  TaskRunner runner(1);
  std::mutex mu;
  std::vector<int> order;
  for (int i = 0; i < 6; ++i)
    runner.Post({[&, i] {
                   std::lock_guard lock(mu);
                   order.push_back(i);
                 },
                 nullptr});
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(mu);
    return order.size() == 6;
  }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(TaskRunnerTest, RunsNoMoreTasksAtOnceThanItHasThreads) {
  TaskRunner runner(2);
  std::atomic<int> now{0}, most{0}, finished{0};
  for (int i = 0; i < 8; ++i)
    runner.Post({[&] {
                   int n = ++now;
                   // Raises the maximum to n. A failed exchange reloads m, so the loop ends as
                   // soon as another thread has stored a value at least as high.
                   for (int m = most; n > m && !most.compare_exchange_weak(m, n);) {
                   }
                   // Keeps the task running long enough for others to overlap with it.
                   std::this_thread::sleep_for(10ms);
                   --now;
                   ++finished;
                 },
                 nullptr});
  ASSERT_TRUE(WaitFor([&] { return finished == 8; }));
  // Exactly 2: no more than the limit, and both threads were really used.
  EXPECT_EQ(most, 2);
}

TEST(TaskRunnerTest, ShutdownLeavesAStuckTaskBehindAndRefusesTheWaitingOnes) {
  // Shared, because the stuck task keeps running after the runner is gone and may still read the
  // flag when this test's locals no longer exist.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto started = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int> ran{0}, refused{0};
  auto runner = std::make_unique<TaskRunner>(1);
  runner->Post({[release, started] {
                  *started = true;
                  while (!*release) std::this_thread::sleep_for(1ms);
                },
                nullptr});
  // Only when the single thread is occupied is it certain that the next three tasks wait in the
  // queue.
  ASSERT_TRUE(WaitFor([&] { return started->load(); }));
  for (int i = 0; i < 3; ++i) runner->Post({[&] { ++ran; }, [&] { ++refused; }});

  auto before = std::chrono::steady_clock::now();
  runner->Shutdown(100ms);
  auto took = std::chrono::steady_clock::now() - before;
  // Well above the 100 ms allowed, to tolerate a slow machine, yet far from waiting for the stuck
  // task.
  EXPECT_LT(took, 2s);
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(ran, 0);

  // After shutdown a task is refused at once, exactly once, and never runs.
  runner->Post({[&] { ++ran; }, [&] { ++refused; }});
  EXPECT_EQ(refused, 4);
  runner.reset();  // a second shutdown does not wait again or refuse twice
  EXPECT_EQ(refused, 4);
  EXPECT_EQ(ran, 0);
  *release = true;
}

lib::Reply EchoCommand(App&, args::Reader&) { return std::string("\"ran\""); }

TEST(TaskRunnerTest, ACloudCommandRefusedAtShutdownAnswersOnceInGerman) {
  TaskRunner runner(1);
  App app;
  app.tasks = &runner;
  const lib::Command cloud{"cloud_echo", EchoCommand, true};

  std::vector<lib::Reply> answers;
  // The first answer comes from the runner's thread, so the list needs a lock.
  std::mutex mu;
  lib::DispatchCommand(app, cloud, args::In::object(), [&](const lib::Reply& r) {
    std::lock_guard lock(mu);
    answers.push_back(r);
  });
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(mu);
    return answers.size() == 1;
  }));
  ASSERT_TRUE(answers[0]);
  EXPECT_EQ(*answers[0], "\"ran\"");

  runner.Shutdown(100ms);
  lib::DispatchCommand(app, cloud, args::In::object(), [&](const lib::Reply& r) {
    std::lock_guard lock(mu);
    answers.push_back(r);
  });
  // No waiting this time: the refusal is delivered before DispatchCommand returns.
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_FALSE(answers[1]);
  EXPECT_EQ(answers[1].error(),
            "Die Kasse wird beendet — der Auftrag wurde nicht mehr ausgeführt.");
}

// The window's command workers: their end runs every queued task, none is refused.
TEST(FinishingTaskRunnerTest, RunsEveryQueuedJobBeforeItEnds) {
  std::atomic<int> done = 0;
  {
    // The inner block ends the pool: its destructor returns only after all 200 jobs have run, so
    // the count can be read right behind it.
    TaskRunner pool(3, TaskRunner::AtEnd::kFinishQueued);
    for (int i = 0; i < 200; ++i) pool.Post([&done] { done.fetch_add(1); });
  }
  EXPECT_EQ(done.load(), 200);
  // After the end a task is refused on the caller's thread, as in the other mode.
  TaskRunner ended(1, TaskRunner::AtEnd::kFinishQueued);
  ended.Finish();
  // Plain flags are enough, as the refusal happens on this thread within Post.
  bool ran = false, refused = false;
  ended.Post({[&ran] { ran = true; }, [&refused] { refused = true; }});
  EXPECT_FALSE(ran);
  EXPECT_TRUE(refused);
}

TEST(FinishingTaskRunnerTest, AThrowingJobDoesNotStopItsWorker) {
  // With a single worker the second job can only run if that same worker outlived the exception.
  TaskRunner pool(1, TaskRunner::AtEnd::kFinishQueued);
  std::promise<void> later;
  pool.Post([] { throw std::runtime_error("kaputt"); });
  pool.Post([&later] { later.set_value(); });
  EXPECT_EQ(later.get_future().wait_for(10s), std::future_status::ready);
}

TEST(FinishingTaskRunnerTest, ASlowJobDoesNotHoldUpTheNext) {
  TaskRunner pool(2, TaskRunner::AtEnd::kFinishQueued);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<bool> slow_finished;
  // The first job waits for the second; with one job at a time both would hang.
  pool.Post([released, &slow_finished] {
    // True only if the second job ran while this one was still waiting; otherwise the wait gives
    // up after ten seconds and the test fails instead of hanging.
    slow_finished.set_value(released.wait_for(10s) == std::future_status::ready);
  });
  pool.Post([&release] { release.set_value(); });
  EXPECT_TRUE(slow_finished.get_future().get());
}

}  // namespace
}  // namespace wk
