// The environment the tests hand to a wk-invoke child.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "support/invoke.h"

namespace wk {
namespace {

// A test's own settings for the child win over the same variables exported by whoever
// runs the tests (a developer's WENU_CLOUD_URL must not reach the fake cloud's tests).
TEST(InvokeEnvironmentTest, OverridesReplaceTheCallersVariables) {
  ASSERT_EQ(setenv("WK_PROBE_URL", "http://caller", 1), 0);
  ASSERT_EQ(setenv("WK_PROBE_KEPT", "kept", 1), 0);
  std::vector<std::string> env =
      test::ChildEnvironment({"WK_PROBE_URL=http://test", "WK_PROBE_NEW=1"});
  unsetenv("WK_PROBE_URL");
  unsetenv("WK_PROBE_KEPT");
  std::vector<std::string> probes;
  for (const auto& v : env)
    if (v.starts_with("WK_PROBE_")) probes.push_back(v);
  std::sort(probes.begin(), probes.end());
  EXPECT_EQ(probes, (std::vector<std::string>{"WK_PROBE_KEPT=kept", "WK_PROBE_NEW=1",
                                              "WK_PROBE_URL=http://test"}));
}

}  // namespace
}  // namespace wk
