/*
 * Checks the path of a bridge message from its text to its answer lines. ParseMessage turns text
 * into a call with a name and JSON args, or into a German error that the tests compare word for
 * word. The line builders are tested on their own, with text that needs escaping. The fixture then
 * joins the steps: it parses a message, hands the call to RunCommand and collects what the
 * callback receives, so that both the number of lines and their content can be compared.
 */
#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/invoke.h"
#include "support/temp_dir.h"

namespace wk::bridge {
namespace {

TEST(BridgeMessageTest, ReadsCallsAndRefusesTheRest) {
  const struct {
    const char* text;
    const char* name;  // null: refused
    // With a name set this is the compact dump of the args, otherwise the exact error text.
    // Missing and null args both come out as "{}".
    const char* args_or_error;
  } kCases[] = {
      {R"({"cmd":"status","args":{}})", "status", "{}"},
      {R"({"cmd":"menu"})", "menu", "{}"},
      {R"({"cmd":"menu","args":null})", "menu", "{}"},
      {R"({"args":{"path":"/tmp/x"},"cmd":"backup_db"})", "backup_db", R"({"path":"/tmp/x"})"},
      {R"({"cmd":"plugin:dialog|open","args":{"options":{}}})", "plugin:dialog|open",
       R"({"options":{}})"},
      {R"({nope)", nullptr, "Nachricht ist kein JSON."},
      {"", nullptr, "Nachricht ist kein JSON."},
      {R"("status")", nullptr, "Nachricht ist kein JSON-Objekt."},
      {R"([{"cmd":"status"}])", nullptr, "Nachricht ist kein JSON-Objekt."},
      {R"({"args":{}})", nullptr, "Feld \"cmd\" fehlt."},
      {R"({"cmd":5})", nullptr, "Feld \"cmd\" fehlt."},
      {R"({"cmd":null})", nullptr, "Feld \"cmd\" fehlt."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto call = ParseMessage(c.text);
    if (!c.name) {
      // The assertion has to precede error(), and the continue keeps the loop from reading a name
      // out of a refused call.
      ASSERT_FALSE(call);
      EXPECT_EQ(call.error(), c.args_or_error);
      continue;
    }
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->name, c.name);
    EXPECT_EQ(call->args.dump(), c.args_or_error);
  }
}

// {"cmd":"status","args":[[...]]} with `levels` levels in all, the outer object included.
std::string NestedCall(size_t levels) {
  // The outer object is one level, so 64 levels means 63 nested arrays. `levels` must be at least
  // 1, or the subtraction wraps.
  size_t inner = levels - 1;
  return R"({"cmd":"status","args":)" + std::string(inner, '[') + std::string(inner, ']') + "}";
}

// A call whose text is exactly `bytes` long.
std::string CallOfSize(size_t bytes) {
  std::string head = R"({"cmd":"status","args":{"a":")";
  std::string tail = R"("}})";
  // The frame takes 32 bytes (29 in head, 3 in tail). A smaller `bytes` would wrap the unsigned
  // subtraction and ask for a huge string.
  return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

// {"cmd":"status",<key>:[v,v,…]} with `values` values in all, the outer object included.
std::string CallWithValues(const std::string& key, const std::string& v, size_t values) {
  std::string out = R"({"cmd":"status",")" + key + R"(":[)";
  // Three values exist before any element: the outer object, the "status" string and the array.
  // 500,000 values therefore need 499,997 elements; keys do not count. Adding 3 to i, not
  // subtracting it from `values`, avoids a wrap for small counts.
  for (size_t i = 0; i + 3 < values; ++i) out += (i ? "," : "") + v;
  return out + "]}";
}

TEST(BridgeMessageTest, RefusesDeepHugeOrOverfullMessagesBeforeBuildingThem) {
  constexpr char kDeep[] = "Nachricht zu tief verschachtelt (mehr als 64 Ebenen).";
  constexpr char kLong[] = "Nachricht zu lang (mehr als 16 MB).";
  constexpr char kMany[] = "Nachricht hat zu viele Werte (mehr als 500.000).";
  // The size and count limits are tried on both sides: the limit itself passes, one more is
  // refused. The unclosed text must report its depth, not broken JSON, so the depth limit has to
  // take effect before the end of the text is reached. The last case has 5,592,385 values in
  // 16,777,171 bytes, 45 under the size limit, so only the count can refuse it.
  const struct {
    std::string label;
    std::string text;
    const char* error;  // null: accepted
  } kCases[] = {
      {"64 levels", NestedCall(64), nullptr},
      {"65 levels", NestedCall(65), kDeep},
      {"87,000 levels", NestedCall(87000), kDeep},
      {"deep and unclosed", R"({"cmd":"status","args":)" + std::string(100000, '['), kDeep},
      {"deep object in another key",
       R"({"cmd":"status","x":)" + std::string(70, '[') + R"({"a":1})" + std::string(70, ']') + "}",
       kDeep},
      {"16 MB", CallOfSize(16u << 20), nullptr},
      {"16 MB and one byte", CallOfSize((16u << 20) + 1), kLong},
      {"500,000 values", CallWithValues("args", "0", 500000), nullptr},
      {"500,001 values", CallWithValues("args", "0", 500001), kMany},
      {"500,001 values in the id", CallWithValues("id", "{}", 500001), kMany},
      // Within the size bound, and what it would build is not: the count is the cause.
      {"16 MB of empty objects", CallWithValues("args", "{}", (16u << 20) / 3 - 20), kMany},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    auto call = ParseMessage(c.text);
    if (!c.error) {
      EXPECT_TRUE(call) << call.error();
      continue;
    }
    ASSERT_FALSE(call);
    EXPECT_EQ(call.error(), c.error);
  }
}

TEST(BridgeMessageTest, AnswerLines) {
  EXPECT_EQ(OkLine("null"), R"({"ok":null})");
  // The quotes and the line break must leave escaped, since a raw line break would split the
  // answer into two lines.
  EXPECT_EQ(ErrLine("Der \"Bon\"\nist leer."), R"({"err":"Der \"Bon\"\nist leer."})");
  // The byte ff is never valid in UTF-8. It is expected to become U+FFFD (ef bf bd), so a damaged
  // error text still yields an answer.
  EXPECT_EQ(ErrLine("kaputt \xff"), "{\"err\":\"kaputt \xef\xbf\xbd\"}");
  // The reply's string is already JSON and goes in as it stands; quoting it would give the caller
  // a string where an array is expected.
  EXPECT_EQ(ReplyLine(lib::Reply(std::string("[1,2]"))), R"({"ok":[1,2]})");
  EXPECT_EQ(ReplyLine(lib::Reply(Fail("Nein."))), R"({"err":"Nein."})");
}

class BridgeCommandTest : public test::RegisterTest {
 protected:
  // The lines one call answers, in order.
  std::vector<std::string> Run(const std::string& message) {
    // The callback holds a reference to this local vector, so RunCommand must have delivered its
    // lines before Run returns. A message that does not parse records a failure and gives an empty
    // vector.
    std::vector<std::string> lines;
    auto call = ParseMessage(message);
    EXPECT_TRUE(call) << call.error();
    if (call)
      RunCommand(app_, *call, [&lines](std::string line) { lines.push_back(std::move(line)); });
    return lines;
  }
};

TEST_F(BridgeCommandTest, AnswersLikeTheHeadlessHost) {
  // The process gets the same data directory as the fixture's app, so both sides answer from the
  // same data.
  test::InvokeProcess wk(dir_.path());
  const struct {
    const char* cmd;
    const char* args;
  } kCases[] = {
      {"status", "{}"},          {"print_queue_count", "{}"},
      {"no_such_command", "{}"}, {"backup_db", R"({"path":5})"},
      {"backup_db", "{}"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args);
    const std::string message = std::string(R"({"cmd":")") + c.cmd + R"(","args":)" + c.args + "}";
    // Comparing with a one-element vector demands exactly one line, identical byte for byte, for
    // errors as well as results.
    EXPECT_EQ(Run(message), std::vector<std::string>{wk.Cmd(c.cmd, c.args)});
  }
}

TEST_F(BridgeCommandTest, UnknownNamesAreRefusedOnce) {
  EXPECT_EQ(Run(R"({"cmd":"nope"})"),
            std::vector<std::string>{R"({"err":"Command nope not found"})"});
}

}  // namespace
}  // namespace wk::bridge
