/*
 * Checks the two ways of starting a named thread: RunOnJoinedThread, which returns when the body
 * has ended, and StartThread, which hands back a thread to join. The bodies write to locals of the
 * test by reference, so these are read only after the join. A thread that cannot be created is
 * reported as an error, and an exception in a body ends that body alone.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace wk::platform {
namespace {

TEST(JoinedThreadTest, RunsTheBodyNamedAndWithTheStackAsked) {
  std::string name;
  size_t stack = 0;
  bool other_thread = false;
  const pthread_t caller = pthread_self();
  Status s = RunOnJoinedThread("wk-gen-context", 8 * 1024 * 1024, [&] {
    other_thread = !pthread_equal(caller, pthread_self());
    // Linux limits a thread name to 15 characters and the closing zero.
    char buf[16] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    name = buf;
    pthread_attr_t attr;
    // Asks for the attributes of the running thread, so the stack size is the real one and not
    // merely the one requested.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  });
  ASSERT_TRUE(s) << s.error();
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(name, "wk-gen-context");
  // The system may round the size up, hence at least 8 MiB.
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(JoinedThreadTest, AStackThatCannotBeHadIsReported) {
  bool ran = false;
  // 2^50 bytes is more than the address space of a usual 64-bit process can hold, so creation
  // fails before the body runs.
  Status s = RunOnJoinedThread("wk-too-big", size_t{1} << 50, [&] { ran = true; });
  ASSERT_FALSE(s);
  EXPECT_FALSE(ran);
  EXPECT_NE(s.error().find("(os error "), std::string::npos) << s.error();
}

// Every thread entry catches: a throw ends the body it came from, with one line naming the
// thread, and the process (this test) runs on.
TEST(StartThreadTest, AThrowEndsTheBodyNotTheProcess) {
  // The last name is cut to 15 characters, "wk-test-a-long-", and the message shows it that way. A
  // thrown value that is no std::exception has no text of its own and gets a fixed one.
  const struct {
    const char* name;
    std::function<void()> body;
    std::string line;
  } kCases[] = {
      {"wk-test-std", [] { throw std::runtime_error("kaputt"); },
       "Thread wk-test-std beendet: kaputt\n"},
      {"wk-test-other", [] { throw 42; }, "Thread wk-test-other beendet: unbekannter Fehler\n"},
      {"wk-test-a-long-name", [] { throw std::bad_alloc(); },
       "Thread wk-test-a-long- beendet: std::bad_alloc\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    bool after_throw = false;
    // Capturing starts before the thread does and is read after the join, so the line cannot be
    // missed.
    testing::internal::CaptureStderr();
    auto thread = StartThread(c.name, 0, [&] {
      c.body();
      after_throw = true;
    });
    ASSERT_TRUE(thread) << thread.error();
    thread->join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_FALSE(after_throw);
  }
}

TEST(StartThreadTest, RunsTheBodyNamed) {
  std::string name;
  auto thread = StartThread("wk-kds-worker", 0, [&] {
    char buf[16] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    name = buf;
  });
  ASSERT_TRUE(thread) << thread.error();
  thread->join();
  EXPECT_EQ(name, "wk-kds-worker");
}

}  // namespace
}  // namespace wk::platform
