#include "platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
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
    char buf[16] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    name = buf;
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  });
  ASSERT_TRUE(s) << s.error();
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(name, "wk-gen-context");
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(JoinedThreadTest, AStackThatCannotBeHadIsReported) {
  bool ran = false;
  Status s = RunOnJoinedThread("wk-too-big", size_t{1} << 50, [&] { ran = true; });
  ASSERT_FALSE(s);
  EXPECT_FALSE(ran);
  EXPECT_NE(s.error().find("(os error "), std::string::npos) << s.error();
}

}  // namespace
}  // namespace wk::platform
