// Money text from integer cents, without the C locale or floating point.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

namespace wk {

// "12,34", "-0,05": receipts, reports and the front end.
std::string FormatCents(int64_t cents);
// "12.34", "-0.05": the form several messages and audit details use.
std::string FormatCentsPoint(int64_t cents);

// The largest amount any command takes: 1,000,000 € (the menu import's price ceiling).
// Below it no day, shift or report sum can overflow.
inline constexpr int64_t kMaxAmountCents = 100'000'000;
inline constexpr char kAmountTooLarge[] = "Der Betrag ist zu groß.";
// True when |cents| is at most kMaxAmountCents.
constexpr bool WithinAmountCeiling(int64_t cents) {
  return cents >= -kMaxAmountCents && cents <= kMaxAmountCents;
}

// Refuses an amount beyond the ceiling with kAmountTooLarge; every money amount a
// command takes passes through it.
inline Status CheckAmount(int64_t cents) {
  if (!WithinAmountCeiling(cents)) return Fail(kAmountTooLarge);
  return Ok();
}

// Overflow-checked arithmetic on cents; none on overflow.
std::optional<int64_t> AddCents(int64_t a, int64_t b);
std::optional<int64_t> MulCents(int64_t a, int64_t b);
// Saturating arithmetic on cents, for estimates that must stay ordered rather than exact:
// a result beyond 64 bits stops at the nearest limit.
int64_t SaturatingAddCents(int64_t a, int64_t b);
int64_t SaturatingMulCents(int64_t a, int64_t b);

}  // namespace wk
