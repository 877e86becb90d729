#include "printing/receipt_layout.h"

#include <gtest/gtest.h>

#include "store/settings.h"
#include "support/temp_dir.h"

namespace wk::receipt {
namespace {

TEST(ReceiptLayoutTest, PadsTwoColumnsOrBreaksWhenTheyDoNotFit) {
  const struct {
    size_t width;
    const char* left;
    const char* right;
    const char* text;
  } kCases[] = {
      {10, "ab", "12", "ab      12"},
      {10, "Käse", "1,00", "Käse  1,00"},   // an umlaut counts one
      {10, "abcde", "1234", "abcde 1234"},  // one space at least
      {10, "abcdef", "1234", "abcdef\n      1234"},
      {4, "ab", "123456", "ab\n123456"},  // right text wider than the line
      {4, "", "", "    "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.left) + "|" + c.right);
    EXPECT_EQ(PadTwoColumns(c.width, c.left, c.right), c.text);
  }
}

TEST(ReceiptLayoutTest, CentresHalfDownAndNeverCuts) {
  EXPECT_EQ(CenterLine(10, "abc"), "   abc");
  EXPECT_EQ(CenterLine(10, "abcd"), "   abcd");
  EXPECT_EQ(CenterLine(4, "Größe"), "Größe");
  EXPECT_EQ(CenterLine(6, "Öl"), "  Öl");
}

using ReceiptWidthTest = test::RegisterTest;

TEST_F(ReceiptWidthTest, OnlyExactly58SelectsNarrowPaper) {
  sql::Db db = Open();
  EXPECT_EQ(db::ReceiptWidthMm(db), 80);
  const struct {
    const char* value;
    int mm;
  } kCases[] = {
      {"58", 58}, {"80", 80}, {"58 ", 80}, {"58mm", 80}, {"", 80},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(db::MetaSet(db, meta::kReceiptWidth, c.value));
    EXPECT_EQ(db::ReceiptWidthMm(db), c.mm);
  }
  EXPECT_EQ(LineWidth(58), 32u);
  EXPECT_EQ(LineWidth(80), 42u);
}

}  // namespace
}  // namespace wk::receipt
