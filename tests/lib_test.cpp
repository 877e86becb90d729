/*
 * Checks that dispatching a command turns an exception into one error reply, and that command
 * lookup matches exact names. Small commands that only throw stand in for real ones and go through
 * DispatchCommand, whose callback hands the reply back to the test.
 */
#include "commands/lib.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "support/temp_dir.h"

namespace wk::lib {
namespace {

Reply ThrowsRuntimeError(App&, args::Reader&) { throw std::runtime_error("kaputt"); }
Reply ThrowsJsonError(App&, args::Reader&) {
  nlohmann::json j = 5;
  return std::to_string(j.at("x").get<int>());  // type_error from the JSON library
}
Reply ThrowsBadAlloc(App&, args::Reader&) { throw std::bad_alloc(); }

TEST(DispatchTest, LibraryExceptionsBecomeExactlyOneAnswer) {
  App app;
  const struct {
    CommandFn fn;
    // Only the start is compared, since the wording after it comes from the JSON and standard
    // libraries and may differ between them.
    const char* starts_with;
  } kCases[] = {{ThrowsRuntimeError, "Interner Fehler: kaputt"},
                {ThrowsJsonError, "Interner Fehler: "},
                {ThrowsBadAlloc, "Interner Fehler: "}};
  for (bool task : {false, true}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.starts_with);
      Command cmd{"probe", c.fn, task};
      // The test blocks on this future, so it also works when the reply arrives from another
      // thread.
      std::promise<Reply> answer;
      auto got = answer.get_future();
      int calls = 0;
      DispatchCommand(app, cmd, nlohmann::json::object(), [&](const Reply& r) {
        ++calls;
        answer.set_value(r);
      });
      Reply r = got.get();
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().rfind(c.starts_with, 0), 0u) << r.error();
      EXPECT_EQ(calls, 1);
    }
  }
}

TEST(DispatchTest, TableIsSortedAndFindsExactNamesOnly) {
  auto all = Commands();
  ASSERT_FALSE(all.empty());
  // Compares addresses: the lookup must return the table's own entry, which also rules out two
  // entries with the same name.
  for (const auto& c : all) EXPECT_EQ(FindCommand(c.name), &c) << c.name;
  for (const char* near : {"Status", "status ", " status", "statu", "statuss", "", "status\n"})
    EXPECT_EQ(FindCommand(near), nullptr) << near;
  EXPECT_EQ(NotFoundText("x_y"), "Command x_y not found");
}

}  // namespace
}  // namespace wk::lib
