// Comparing the system's messages in tests.
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace wk::test {

// A message equal to `expect`, or, when `expect` ends in "…", one that begins with the
// text before it and goes on (the HTTP client's own description follows).
inline ::testing::AssertionResult MatchesMessage(const std::string& got,
                                                 const std::string& expect) {
  const std::string ellipsis = "…";
  if (!expect.ends_with(ellipsis)) {
    if (got == expect) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got \"" << got << "\"";
  }
  std::string prefix = expect.substr(0, expect.size() - ellipsis.size());
  if (got.starts_with(prefix) && got.size() > prefix.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got \"" << got << "\", wanted a text after \"" << prefix << "\"";
}

}  // namespace wk::test
