// Time as the register writes it: UTC instants as RFC 3339 text.
#pragma once
#include <chrono>
#include <string>
#include <string_view>

namespace wk {

// The current UTC time, e.g. "2026-12-17T09:05:03.123456789+00:00": a fraction only
// when the sub-second part is not zero (3, 6 or 9 digits), never the letter Z.
std::string UtcNow();
// A given instant in the same form.
std::string FormatUtc(std::chrono::system_clock::time_point t);
// A given instant as local time with its offset and the same fraction rule, e.g.
// "2026-12-17T10:05:03.5+01:00" is written "2026-12-17T10:05:03.500+01:00".
std::string FormatLocal(std::chrono::system_clock::time_point t);
// The current local time in that form, with the fraction the clock gives.
std::string LocalNowWithOffset();
// "DD.MM.YYYY HH:MM" of an RFC 3339 text, as printed documents show it.
std::string DateAndClockOf(std::string_view rfc3339);

}  // namespace wk
