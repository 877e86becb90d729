/*
 * Writes cents as text and does arithmetic that notices overflow. The saturating functions try the
 * checked ones first and choose a limit from the signs only when those give none.
 */
#include "base/money.h"

#include <limits>

namespace wk {
namespace {

std::string Format(int64_t cents, char separator) {
  // Work on the unsigned magnitude so that the smallest int64 does not overflow.
  bool negative = cents < 0;
  // The cast comes before the negation, which then wraps modulo 2^64: -5 gives 5, and the smallest
  // int64 gives 2^63.
  uint64_t mag = negative ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  std::string euros = std::to_string(mag / 100);
  unsigned rest = static_cast<unsigned>(mag % 100);
  std::string out = negative ? "-" : "";
  out += euros;
  out.push_back(separator);
  // Both digits are written even when the first is zero: -5 has 0 euros and rest 5, so "-0,05".
  out.push_back(static_cast<char>('0' + rest / 10));
  out.push_back(static_cast<char>('0' + rest % 10));
  return out;
}

}  // namespace

std::string FormatCents(int64_t cents) { return Format(cents, ','); }
std::string FormatCentsPoint(int64_t cents) { return Format(cents, '.'); }

std::optional<int64_t> AddCents(int64_t a, int64_t b) {
  int64_t out;
  if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
  return out;
}

std::optional<int64_t> MulCents(int64_t a, int64_t b) {
  int64_t out;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

int64_t SaturatingAddCents(int64_t a, int64_t b) {
  if (auto r = AddCents(a, b)) return *r;
  // A sum overflows only when both operands have the same sign, so b alone tells the direction.
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

int64_t SaturatingMulCents(int64_t a, int64_t b) {
  if (auto r = MulCents(a, b)) return *r;
  return (a < 0) == (b < 0) ? std::numeric_limits<int64_t>::max()
                            : std::numeric_limits<int64_t>::min();
}

}  // namespace wk
