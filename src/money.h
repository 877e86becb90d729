// Money text from integer cents, without the C locale or floating point.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace wk {

// "12,34", "-0,05": receipts, reports and the front end.
std::string FormatCents(int64_t cents);
// "12.34", "-0.05": the form several messages and audit details use.
std::string FormatCentsPoint(int64_t cents);

// Overflow-checked arithmetic on cents; none on overflow.
std::optional<int64_t> AddCents(int64_t a, int64_t b);
std::optional<int64_t> MulCents(int64_t a, int64_t b);

}  // namespace wk
