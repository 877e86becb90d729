// Time as the register writes it: UTC instants as RFC 3339 text. Local time is the
// system's (platform/local_time.h); its text is written here.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace wk {

// The current UTC time, e.g. "2026-12-17T09:05:03.123456789+00:00": a fraction only
// when the sub-second part is not zero (3, 6 or 9 digits), never the letter Z.
std::string UtcNow();
// A given instant in the same form.
std::string FormatUtc(std::chrono::system_clock::time_point t);
// "DD.MM.YYYY HH:MM" of an RFC 3339 text, as printed documents show it.
std::string DateAndClockOf(std::string_view rfc3339);

// A date and time of day as a calendar and a clock show them somewhere, and how far that
// place is ahead of UTC.
struct CivilTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  long offset_seconds = 0;  // east of UTC
};
// Whole seconds since 1970 and the nanoseconds within that second, 0..999999999 (also
// before 1970).
struct SplitInstant {
  int64_t seconds;
  int64_t nanoseconds;
};
SplitInstant SplitSeconds(std::chrono::system_clock::time_point t);
// The RFC 3339 text of a civil time with the fraction rule above and its offset, e.g.
// "2026-12-17T10:05:03.500+01:00" (an offset of 0 is "+00:00").
std::string FormatCivil(const CivilTime& t, int64_t nanoseconds);

}  // namespace wk
