// The bounded parse of JSON text from outside: its depth bound, and texts of very many
// small values, which it takes in one pass.
#include "base/json.h"

#include <gtest/gtest.h>

#include <string>

namespace wk {
namespace {

std::string Brackets(int levels, const std::string& inner = "") {
  return std::string(static_cast<size_t>(levels), '[') + inner +
         std::string(static_cast<size_t>(levels), ']');
}

// `[v,v,…]` with `n` copies of `v`.
std::string ArrayOf(const std::string& v, size_t n) {
  std::string out = "[";
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ',';
    out += v;
  }
  return out + "]";
}

struct Outcome {
  bool discarded;
  bool too_deep;
};

// The same answer from both JSON types: replies keep their key order, messages sort.
template <class J>
Outcome Parse(const std::string& text) {
  bool too_deep = true;  // the parse must set it either way
  J value = ParseJsonWithinDepth<J>(text, &too_deep);
  return {value.is_discarded(), too_deep};
}

TEST(JsonDepthTest, SixtyFourLevelsPassAndTheSixtyFifthIsRefusedWherever) {
  const struct {
    const char* label;
    std::string text;
    bool discarded;
    bool too_deep;
  } kCases[] = {
      {"64 arrays", Brackets(64), false, false},
      {"65 arrays", Brackets(65), true, true},
      {"64 levels of objects and arrays", Brackets(32, R"({"a":)" + Brackets(30, "{}") + "}"),
       false, false},
      {"65 levels of objects and arrays", Brackets(32, R"({"a":)" + Brackets(31, "{}") + "}"), true,
       true},
      {"the 65th level behind many flat values",
       "[" + ArrayOf("{}", 100000) + "," + Brackets(64) + "]", true, true},
      {"64 levels again and again", ArrayOf(Brackets(63), 2000), false, false},
      {"deep and never closed", std::string(100000, '['), true, true},
      {"no JSON", "[{}, nope]", true, false},
      {"text after the value", "{} {}", true, false},
      {"empty", "", true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    for (Outcome o : {Parse<Json>(c.text), Parse<nlohmann::json>(c.text)}) {
      EXPECT_EQ(o.discarded, c.discarded);
      EXPECT_EQ(o.too_deep, c.too_deep);
    }
  }
}

// Half a million small objects (a few MB, as a cloud reply or a message line may hold)
// come back whole, in order and with their keys.
TEST(JsonDepthTest, VeryManySmallObjectsComeBackWhole) {
  const size_t n = 500000;
  std::string text = ArrayOf(R"({"b":1,"a":[{}]})", n);
  Json reply = ParseJsonWithinDepth(text);
  ASSERT_TRUE(reply.is_array());
  ASSERT_EQ(reply.size(), n);
  EXPECT_EQ(DumpJson(reply.back()), R"({"b":1,"a":[{}]})");
  nlohmann::json message = ParseJsonWithinDepth<nlohmann::json>(text);
  ASSERT_EQ(message.size(), n);
  EXPECT_EQ(message.front().dump(), R"({"a":[{}],"b":1})");
  EXPECT_EQ(DumpJson(ParseJsonWithinDepth(ArrayOf("0", 2 * n))), ArrayOf("0", 2 * n));
}

}  // namespace
}  // namespace wk
