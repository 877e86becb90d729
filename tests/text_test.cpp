/*
 * Pins the exact text forms the base helpers read and write: counters, cent amounts, Unicode and
 * ASCII text, UUIDs, UTC timestamps and system error messages. Most tests walk a table of inputs
 * with their expected results, chosen at the edges where a rule changes. They share no state.
 * Input that cannot be represented is expected to give no value or an error, not a wrapped or
 * shortened number.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

#include "base/clock.h"
#include "base/money.h"
#include "base/os_error.h"
#include "platform/uuid.h"

namespace wk {
namespace {

// Stored numbers and the display's awaited counter share one rule: an optional sign,
// digits only, within 64 bits; the unsigned form takes no "-" and reaches 2^64 - 1.
TEST(CounterTextTest, OnlySignAndDigitsWithin64Bits) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr std::nullopt_t kNone = std::nullopt;
  // The limits are tested from both sides: 2^63 - 1 fits both forms, 2^63 only the unsigned one,
  // 2^64 neither. "-0" is zero when signed but refused unsigned, because the sign itself is not
  // allowed there. Spaces around the digits are not skipped.
  const struct {
    const char* text;
    std::optional<int64_t> value;
    std::optional<uint64_t> unsigned_value;
  } kCases[] = {
      {"41", 41, 41},
      {"+7", 7, 7},
      {"-3", -3, kNone},
      {"-0", 0, kNone},
      {"007", 7, 7},
      {"9223372036854775807", kMax, uint64_t{kMax}},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min(), kNone},
      {"9223372036854775808", kNone, uint64_t{1} << 63},
      {"-9223372036854775809", kNone, kNone},
      {"18446744073709551615", kNone, std::numeric_limits<uint64_t>::max()},
      {"18446744073709551616", kNone, kNone},
      {"", kNone, kNone},
      {"+", kNone, kNone},
      {"-", kNone, kNone},
      {"++1", kNone, kNone},
      {"+-1", kNone, kNone},
      {"abc", kNone, kNone},
      {"41 ", kNone, kNone},
      {" 41", kNone, kNone},
      {"4.0", kNone, kNone},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseCounter(c.text), c.value);
    EXPECT_EQ(ParseUnsignedCounter(c.text), c.unsigned_value);
  }
}

TEST(MoneyTextTest, DecimalCommaAndPoint) {
  // The sign must survive when the euro part is zero: -5 is "-0,05", though -5 / 100 is 0.
  // INT64_MIN has no positive counterpart in 64 bits, so it cannot simply be negated for printing.
  // Thousands are not grouped.
  const struct {
    int64_t cents;
    const char* comma;
    const char* point;
  } kCases[] = {
      {0, "0,00", "0.00"},
      {5, "0,05", "0.05"},
      {1234, "12,34", "12.34"},
      {-5, "-0,05", "-0.05"},
      {-250, "-2,50", "-2.50"},
      {100000, "1000,00", "1000.00"},
      {INT64_MIN, "-92233720368547758,08", "-92233720368547758.08"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cents);
    EXPECT_EQ(FormatCents(c.cents), c.comma);
    EXPECT_EQ(FormatCentsPoint(c.cents), c.point);
  }
  // A sum or product beyond 64 bits gives no value instead of wrapping round.
  EXPECT_EQ(AddCents(INT64_MAX, 1), std::nullopt);
  EXPECT_EQ(MulCents(INT64_MAX / 2, 3), std::nullopt);
  EXPECT_EQ(MulCents(250, 3), 750);
}

TEST(MoneyCeilingTest, AmountsUpToOneMillionEuroInEitherDirection) {
  // The limit is 100,000,000 cents and is itself allowed; one cent more is refused. INT64_MIN is
  // included because taking its absolute value would overflow.
  const struct {
    int64_t cents;
    bool ok;
  } kCases[] = {
      {0, true},
      {100'000'000, true},
      {-100'000'000, true},
      {100'000'001, false},
      {-100'000'001, false},
      {INT64_MAX, false},
      {INT64_MIN, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cents);
    Status s = CheckAmount(c.cents);
    EXPECT_EQ(s.ok(), c.ok);
    if (!s) {
      EXPECT_EQ(s.error(), "Der Betrag ist zu groß.");
    }
  }
}

TEST(UnicodeTextTest, TrimCaseAndCut) {
  // The no-break space U+00A0 counts as a space as well, although it is two bytes in UTF-8.
  EXPECT_EQ(Trim("  \u00a0Café Süd\t\n"), "Café Süd");
  EXPECT_EQ(Trim("   "), "");
  // Upper case can lengthen the text: one "ß" becomes "SS".
  EXPECT_EQ(ToUpper("straße über"), "STRASSE ÜBER");
  EXPECT_EQ(ToLower("ÄRGER"), "ärger");
  // Characters are counted, not bytes: "ä€a" has 2 + 3 + 1 = 6 bytes but 3 characters. CutChars
  // uses the same unit, so it does not split a character.
  EXPECT_EQ(CharCount("ä€a"), 3u);
  EXPECT_EQ(CutChars("ä€abc", 2), "ä€");
  EXPECT_EQ(CutChars("ab", 5), "ab");
  // A byte that is not valid UTF-8 is replaced by U+FFFD, the bytes EF BF BD. The literals are
  // split because a "b" right after the escape would be read as another hex digit.
  EXPECT_EQ(ValidUtf8("a\xff"
                      "b"),
            "a\xef\xbf\xbd"
            "b");
}

TEST(UnicodeTextTest, LineEndsBecomeLineFeeds) {
  // A CR LF pair becomes one line feed, a lone CR one of its own. So "\r\r\n" gives two, and
  // "\n\r" gives two as well, being no pair in that order. Other control characters stay.
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"Weg 1\r\nHof", "Weg 1\nHof"}, {"a\rb", "a\nb"},     {"a\r\r\nb", "a\n\nb"},
      {"a\n\rb", "a\n\nb"},           {"ende\r", "ende\n"}, {"\x1B@ä\t", "\x1B@ä\t"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(UnixLineEnds(c.in), c.out);
  }
}

// The ASCII helpers fold A to Z alone, whatever the locale: a UTF-8 byte, an umlaut or a
// Turkish dotted I stays as it is, and the digit and letter tests take ASCII only.
TEST(AsciiTextTest, FoldsAndTestsAsciiOnly) {
  // The characters @ [ ` { sit directly beside the letter ranges and catch a bound that is off by
  // one.
  const struct {
    const char* text;
    const char* lower;
  } kLower[] = {
      {"GZIP", "gzip"},
      {"X-Gzip;Q=0.5", "x-gzip;q=0.5"},
      {"Ärger ÖL", "Ärger Öl"},
      {"İ@[`{", "İ@[`{"},
      {"", ""},
      {"az09-_", "az09-_"},
  };
  for (const auto& c : kLower) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AsciiLower(c.text), c.lower);
  }
  // "@" and "`", like "[" and "{", differ by 32 just as "A" and "a" do; a comparison that merely
  // ignored that bit would call them equal.
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } kEqual[] = {
      {"gzip", "GZip", true}, {"Q=", "q=", true},       {"", "", true},
      {"gzip", "gzi", false}, {"gzip", "gzipx", false}, {"Ä", "ä", false},
      {"@", "`", false},      {"[", "{", false},        {"Kategorie", "KATEGORIE", true},
  };
  for (const auto& c : kEqual) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal);
  }
  // Goes through all byte values, including those from 128 up, which are negative where char is
  // signed.
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(IsAsciiDigit(c), i >= '0' && i <= '9');
    EXPECT_EQ(IsAsciiAlpha(c), (i >= 'A' && i <= 'Z') || (i >= 'a' && i <= 'z'));
    EXPECT_EQ(AsciiLower(c), i >= 'A' && i <= 'Z' ? static_cast<char>(i + 32) : c);
  }
}

TEST(UuidTest, IsVersion4LowerCase) {
  std::string a = NewUuid();
  ASSERT_EQ(a.size(), 36u);
  // In the 8-4-4-4-12 layout index 14 holds the version digit and index 19 the variant, which is
  // one of 8, 9, a or b.
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
  for (char c : a) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-');
  EXPECT_NE(a, NewUuid());
}

}  // namespace
}  // namespace wk

namespace wk {
namespace {

TEST(ClockTest, Rfc3339FormOfTheRegister) {
  using namespace std::chrono;
  // The fraction has no digits, three, six or nine, the shortest of these that loses nothing:
  // 123456700 ns needs all nine. Half a second before 1970 is 23:59:59.500 of the previous day, so
  // seconds must be rounded down and not towards zero. 2000 has a 29 February, 2100 has none.
  const struct {
    int64_t ns;
    const char* text;
  } kCases[] = {
      {0, "1970-01-01T00:00:00+00:00"},
      {1767225600LL * 1000000000 + 123000000, "2026-01-01T00:00:00.123+00:00"},
      {1767225600LL * 1000000000 + 123456000, "2026-01-01T00:00:00.123456+00:00"},
      {1767225600LL * 1000000000 + 123456700, "2026-01-01T00:00:00.123456700+00:00"},
      {-500000000, "1969-12-31T23:59:59.500+00:00"},
      {951782400LL * 1000000000, "2000-02-29T00:00:00+00:00"},
      {4107542399LL * 1000000000, "2100-02-28T23:59:59+00:00"},
      {4107542400LL * 1000000000, "2100-03-01T00:00:00+00:00"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatUtc(system_clock::time_point(
                  duration_cast<system_clock::duration>(nanoseconds(c.ns)))),
              c.text);
  }
}

// UTC's calendar is computed, not asked of the system: it agrees with the C library's from
// 1700 to 2200 (the clock's own range is 1677 to 2262), three centuries without a leap day
// among them, in steps of a day and 13 seconds, so that every hour of the day comes round.
TEST(ClockTest, UtcCalendarAgreesWithTheSystems) {
  using namespace std::chrono;
  int differences = 0;
  // About 182,000 comparisons. Times before 1970 are negative.
  for (int64_t secs = -8520336000LL; secs < 7258118400LL; secs += 86413) {
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    ASSERT_NE(gmtime_r(&t, &tm), nullptr);
    char expected[48];
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:%02d+00:00",
                  tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    const std::string got = FormatUtc(system_clock::time_point(seconds(secs)));
    // Reports the first five differences in full and only counts the rest, so a systematic error
    // does not flood the output.
    if (got != expected && ++differences <= 5) ADD_FAILURE() << got << " != " << expected;
  }
  EXPECT_EQ(differences, 0);
}

TEST(OsErrorTextTest, SystemMessageThenTheDecimalCode) {
  // An unknown code still gives a text, and the number then appears twice, once from the system
  // and once from the suffix.
  const struct {
    int err;
    const char* text;
  } kCases[] = {
      {ENOENT, "No such file or directory (os error 2)"},
      {EACCES, "Permission denied (os error 13)"},
      {9999, "Unknown error 9999 (os error 9999)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(OsErrorText(c.err), c.text);
  }
}

}  // namespace
}  // namespace wk
