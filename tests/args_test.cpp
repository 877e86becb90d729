/*
 * Checks how command arguments are read out of JSON and which exact texts come back when they do
 * not fit. Refusal makes a fixed series of reads on one reader and returns the message of the
 * first that failed, so a table of JSON inputs and expected texts covers the plain values.
 * ReadSample does the same for a whole record, but its errors are bare: the command and key are
 * put in front only when a reader's List calls it for the elements of an array.
 */
#include "commands/args.h"

#include <gtest/gtest.h>

namespace wk {
namespace {

using args::In;

// What a command with (text name, integer amount, real x, bool on, optional integer tip) reads.
std::string Refusal(const std::string& json) {
  // The order of the reads decides which fault is reported, since the reader keeps the first one.
  // Their results can be dropped because the reader is asked as a whole at the end.
  args::Reader in("open_shift", In::parse(json));
  (void)in.Text("name");
  (void)in.Int("amount");
  (void)in.Real("x");
  (void)in.Bool("on");
  (void)in.OptInt("tip");
  // The reader tests true while no read has failed, so an empty string stands for accepted
  // arguments in the table below.
  return in ? "" : in.Refusal().message;
}

// The i64 limits are tried on both sides. 9223372036854775808 is one above the largest value and
// is refused as an invalid value, not an invalid type, while -9223372036854775808 passes, so that
// case fails only later, at `on`. Numbers written with a fraction or exponent count as floating
// point even when whole: 1e3 is reported as `1000.0`.
TEST(ArgumentReaderTest, RefusalTexts) {
  // Left without its braces so that a case can append more keys before closing the object.
  const std::string ok = R"("name":"a","amount":1,"x":1,"on":true)";
  const struct {
    std::string json;
    std::string refusal;
  } kCases[] = {
      {"{" + ok + "}", ""},
      {"{" + ok + R"(,"tip":null,"extra":[1,2]})", ""},
      {R"({"amount":1})",
       "invalid args `name` for command `open_shift`: command open_shift missing required key "
       "name"},
      {R"({"name":null})",
       "invalid args `name` for command `open_shift`: invalid type: null, expected a string"},
      {R"({"name":5})",
       "invalid args `name` for command `open_shift`: invalid type: integer `5`, expected a "
       "string"},
      {R"({"name":"a","amount":"1000"})",
       "invalid args `amount` for command `open_shift`: invalid type: string \"1000\", expected "
       "i64"},
      {R"({"name":"a","amount":"say \"hi\" \\"})",
       "invalid args `amount` for command `open_shift`: invalid type: string \"say \\\"hi\\\" "
       "\\\\\", expected i64"},
      {R"({"name":"a","amount":2.5})",
       "invalid args `amount` for command `open_shift`: invalid type: floating point `2.5`, "
       "expected i64"},
      {R"({"name":"a","amount":1000.0})",
       "invalid args `amount` for command `open_shift`: invalid type: floating point `1000.0`, "
       "expected i64"},
      {R"({"name":"a","amount":1e3})",
       "invalid args `amount` for command `open_shift`: invalid type: floating point `1000.0`, "
       "expected i64"},
      {R"({"name":"a","amount":9223372036854775808})",
       "invalid args `amount` for command `open_shift`: invalid value: integer "
       "`9223372036854775808`, expected i64"},
      {R"({"name":"a","amount":true})",
       "invalid args `amount` for command `open_shift`: invalid type: boolean `true`, expected "
       "i64"},
      {R"({"name":"a","amount":-9223372036854775808,"x":12,"on":"true"})",
       "invalid args `on` for command `open_shift`: invalid type: string \"true\", expected a "
       "boolean"},
      {R"({"name":"a","amount":1,"x":"1","on":true})",
       "invalid args `x` for command `open_shift`: invalid type: string \"1\", expected f64"},
      {R"({"name":"a","amount":1,"x":[],"on":true})",
       "invalid args `x` for command `open_shift`: invalid type: sequence, expected f64"},
      {"{" + ok + R"(,"tip":{}})",
       "invalid args `tip` for command `open_shift`: invalid type: map, expected i64"},
      {"{" + ok + R"(,"tip":0.5})",
       "invalid args `tip` for command `open_shift`: invalid type: floating point `0.5`, expected "
       "i64"},
      // Only the first faulty argument is reported.
      {R"({})",
       "invalid args `name` for command `open_shift`: command open_shift missing required key "
       "name"},
      // Arguments that are no object: every key counts as absent.
      {R"([1,2])",
       "invalid args `name` for command `open_shift`: command open_shift missing required key "
       "name"},
      {R"("text")",
       "invalid args `name` for command `open_shift`: command open_shift missing required key "
       "name"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(Refusal(c.json), c.refusal);
  }
}

TEST(ArgumentReaderTest, ValuesArriveTyped) {
  args::Reader in("x", In::parse(R"({"a":"  Käse ","b":-7,"c":12,"d":false,"e":null})"));
  EXPECT_EQ(in.Text("a"), "  Käse ");  // never trimmed
  EXPECT_EQ(in.Int("b"), -7);
  EXPECT_EQ(in.Real("c"), 12.0);  // integers are accepted as reals
  EXPECT_FALSE(in.Bool("d"));
  // An explicit null and an absent key both read as no value, and neither makes the reader fail.
  EXPECT_EQ(in.OptText("e"), std::nullopt);
  EXPECT_EQ(in.OptText("missing"), std::nullopt);
  EXPECT_TRUE(in);
}

// A record with the three kinds of field: required, defaulted and nullable.
struct Sample {
  std::string name;
  int64_t qty = 0;
  // Keeps this default when the key is absent; an explicit null is refused, unlike for `note`.
  bool flag = false;
  std::optional<std::string> note;
};

// Reads one JSON value as a Sample. It has the shape List and OptList expect of an element reader:
// a record, or an error text that names neither command nor key.
Result<Sample> ReadSample(const In& v) {
  Sample s;
  // The order of the fields is also their position in the array form: ["a",1,true,"n"] fills name,
  // qty, flag and note. The bool marks a field as required, so ["a",1] is enough, while ["a"]
  // stops at qty with "invalid length 1".
  Status st = args::ReadRecord(v, "Sample",
                               {{"name", true, args::Into(s.name)},
                                {"qty", true, args::Into(s.qty)},
                                {"flag", false, args::Into(s.flag)},
                                {"note", false, args::Into(s.note)}});
  if (!st) return Fail(st.error());
  return s;
}

// Unknown keys in an object are ignored, as `other` shows, but a fifth array element is refused.
// Key names are case-sensitive: `Name` does not supply `name`.
TEST(ArgumentRecordTest, MapAndArrayForms) {
  const struct {
    std::string json;
    std::string error;
  } kCases[] = {
      {R"({"name":"a","qty":1})", ""},
      {R"({"name":"a","qty":1,"flag":true,"note":null,"other":5})", ""},
      {R"({"qty":1})", "missing field `name`"},
      {R"({})", "missing field `name`"},
      {R"({"qty":"x"})",
       "invalid type: string \"x\", expected i64"},  // kind errors before missing fields
      {R"({"qty":"x","name":5})",
       "invalid type: integer `5`, expected a string"},  // sorted keys: name first
      {R"({"Name":"a","qty":1})", "missing field `name`"},
      {R"({"name":"a","qty":1,"flag":null})", "invalid type: null, expected a boolean"},
      {R"(["a",1])", ""},
      {R"(["a",1,true,"n"])", ""},
      {R"(["a"])", "invalid length 1, expected struct Sample with 4 elements"},
      {R"([])", "invalid length 0, expected struct Sample with 4 elements"},
      {R"(["a",1,true,"n",5])", "invalid length 5, expected fewer elements in array"},
      {R"("a")", "invalid type: string \"a\", expected struct Sample"},
      {R"(7)", "invalid type: integer `7`, expected struct Sample"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    auto r = ReadSample(In::parse(c.json));
    // Success is compared as an empty text; the values read are not checked here.
    EXPECT_EQ(r ? "" : r.error(), c.error);
  }
}

TEST(ArgumentRecordTest, ListsOfRecordsAreWrappedWithTheirKey) {
  // The first element is good and the second lacks `qty`. The refusal names the list's key, not
  // the index of the faulty element.
  args::Reader in("book_order", In::parse(R"({"lines":[{"name":"a","qty":1},{"name":"b"}]})"));
  (void)in.List("lines", ReadSample);
  ASSERT_FALSE(in);
  EXPECT_EQ(in.Refusal().message,
            "invalid args `lines` for command `book_order`: missing field `qty`");

  // A single object is not taken as a list of one. The refusal concerns the list itself, so the
  // missing `qty` is not mentioned.
  args::Reader other("book_order", In::parse(R"({"lines":{"name":"a"}})"));
  (void)other.List("lines", ReadSample);
  EXPECT_EQ(
      other.Refusal().message,
      "invalid args `lines` for command `book_order`: invalid type: map, expected a sequence");

  // Here the list is fine and its element is of the wrong kind, so the text carries the struct
  // name that ReadSample passes on.
  args::Reader elem("book_order", In::parse(R"({"lines":[3]})"));
  (void)elem.List("lines", ReadSample);
  EXPECT_EQ(elem.Refusal().message,
            "invalid args `lines` for command `book_order`: invalid type: integer `3`, expected "
            "struct Sample");

  args::Reader opt("pay_tab", In::parse(R"({"sel":null})"));
  // Null gives no list at all, which a caller can tell from an empty one.
  EXPECT_EQ(opt.OptList("sel", ReadSample), std::nullopt);
  EXPECT_TRUE(opt);
}

}  // namespace
}  // namespace wk
