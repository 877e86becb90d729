// The bounded parse of JSON text from outside: its depth bound, its bound on the number of
// values, and texts of very many small values, which it takes in one pass.
#include "base/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wk {
namespace {

std::string Brackets(int levels, const std::string& inner = "") {
  return std::string(static_cast<size_t>(levels), '[') + inner +
         std::string(static_cast<size_t>(levels), ']');
}

// `v,v,…` with `n` copies of `v`.
std::string ListOf(const std::string& v, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ',';
    out += v;
  }
  return out;
}

// `[v,v,…]` with `n` copies of `v`.
std::string ArrayOf(const std::string& v, size_t n) { return "[" + ListOf(v, n) + "]"; }

struct Outcome {
  bool discarded;
  JsonBound exceeded;
};

// The same answer from both JSON types: replies sort their keys, the ordered type keeps them.
template <class J>
Outcome Parse(const std::string& text) {
  JsonBound exceeded = JsonBound::kValues;  // the parse must set it either way
  J value = ParseJsonWithinBounds<J>(text, &exceeded);
  return {value.is_discarded(), exceeded};
}

constexpr JsonBound kNone = JsonBound::kNone;
constexpr JsonBound kDepth = JsonBound::kDepth;
constexpr JsonBound kValues = JsonBound::kValues;

TEST(JsonBoundsTest, SixtyFourLevelsPassAndTheSixtyFifthIsRefusedWherever) {
  const struct {
    const char* label;
    std::string text;
    bool discarded;
    JsonBound exceeded;
  } kCases[] = {
      {"64 arrays", Brackets(64), false, kNone},
      {"65 arrays", Brackets(65), true, kDepth},
      {"64 levels of objects and arrays", Brackets(32, R"({"a":)" + Brackets(30, "{}") + "}"),
       false, kNone},
      {"65 levels of objects and arrays", Brackets(32, R"({"a":)" + Brackets(31, "{}") + "}"), true,
       kDepth},
      {"the 65th level behind many flat values",
       "[" + ArrayOf("{}", 100000) + "," + Brackets(64) + "]", true, kDepth},
      {"64 levels again and again", ArrayOf(Brackets(63), 2000), false, kNone},
      {"deep and never closed", std::string(100000, '['), true, kDepth},
      {"no JSON", "[{}, nope]", true, kNone},
      {"text after the value", "{} {}", true, kNone},
      {"empty", "", true, kNone},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    for (Outcome o : {Parse<Json>(c.text), Parse<nlohmann::json>(c.text)}) {
      EXPECT_EQ(o.discarded, c.discarded);
      EXPECT_EQ(o.exceeded, c.exceeded);
    }
  }
}

// `{"k0":v,"k1":v,…}` with `n` members.
std::string ObjectOf(const std::string& v, size_t n) {
  std::string out = "{";
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ',';
    out += "\"k" + std::to_string(i) + "\":" + v;
  }
  return out + "}";
}

// Every value counts, containers and the outer one included; keys do not, their members'
// values do. Exactly kMaxJsonValues values are built, one more is refused, wherever it sits.
TEST(JsonBoundsTest, AtMostKMaxJsonValuesValuesAreBuilt) {
  const size_t n = kMaxJsonValues;
  const struct {
    const char* label;
    std::string text;
    JsonBound exceeded;
  } kCases[] = {
      {"numbers in an array, at the bound", ArrayOf("0", n - 1), kNone},
      {"numbers in an array, one more", ArrayOf("0", n), kValues},
      {"empty objects, at the bound", ArrayOf("{}", n - 1), kNone},
      {"empty objects, one more", ArrayOf("{}", n), kValues},
      {"members of one object, at the bound", ObjectOf("null", n - 1), kNone},
      {"members of one object, one more", ObjectOf("null", n), kValues},
      {"nested, at the bound", R"({"a":[)" + ListOf(R"({"b":"x"})", n / 2 - 2) + R"(,true,null]})",
       kNone},
      {"nested, one more", R"({"a":[)" + ListOf(R"({"b":"x"})", n / 2 - 2) + R"(,true,null,1.5]})",
       kValues},
      {"past the bound and then no JSON", ArrayOf("0", n) + "nope", kValues},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    std::vector<Outcome> outcomes = {Parse<nlohmann::json>(c.text)};
    // The ordered type compares each new key with every one before it: half a million
    // members would take minutes. Outside text never goes into it.
    if (c.text[0] == '[') outcomes.push_back(Parse<Json>(c.text));
    for (Outcome o : outcomes) {
      EXPECT_EQ(o.discarded, c.exceeded != kNone);
      EXPECT_EQ(o.exceeded, c.exceeded);
    }
  }
}

// As many small values as the bound allows (a few MB of text) come back whole, in order
// and with their keys.
TEST(JsonBoundsTest, ManySmallObjectsComeBackWhole) {
  const size_t n = (kMaxJsonValues - 1) / 4;  // 4 values each, and the outer array
  std::string text = ArrayOf(R"({"b":1,"a":[{}]})", n);
  Json reply = ParseJsonWithinBounds<Json>(text);
  ASSERT_TRUE(reply.is_array());
  ASSERT_EQ(reply.size(), n);
  EXPECT_EQ(DumpJson(reply.back()), R"({"b":1,"a":[{}]})");
  nlohmann::json message = ParseJsonWithinBounds<nlohmann::json>(text);
  ASSERT_EQ(message.size(), n);
  EXPECT_EQ(message.front().dump(), R"({"a":[{}],"b":1})");
  const std::string zeros = ArrayOf("0", kMaxJsonValues - 1);
  EXPECT_EQ(DumpJson(ParseJsonWithinBounds<Json>(zeros)), zeros);
}

}  // namespace
}  // namespace wk
