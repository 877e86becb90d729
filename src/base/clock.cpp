/*
 * Turns instants into RFC 3339 text and such text into a short date and clock for display. An
 * instant is first split into whole seconds and a nanosecond rest that is never negative;
 * FormatUtc derives the calendar fields from the seconds, and FormatCivil writes them with the
 * fraction and the offset.
 */
#include "base/clock.h"

#include <cstdio>

namespace wk {

SplitInstant SplitSeconds(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  int64_t secs = ns_total / 1000000000;
  int64_t ns = ns_total % 1000000000;
  // Division truncates towards zero, so times before 1970 need a borrow: -1.5 s splits into -1 and
  // -500000000, which becomes -2 and 500000000.
  if (ns < 0) {
    ns += 1000000000;
    secs -= 1;
  }
  return {secs, ns};
}

std::string FormatCivil(const CivilTime& t, int64_t ns) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day,
                        t.hour, t.minute, t.second);
  std::string out(buf, static_cast<size_t>(n));
  // A fraction only when there is one, in the shortest of 3, 6 or 9 digits.
  if (ns != 0) {
    // For example, 250000000 gives ".250", 250000 gives ".000250" and 1 gives ".000000001".
    if (ns % 1000000 == 0) {
      std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(ns / 1000000));
    } else if (ns % 1000 == 0) {
      std::snprintf(buf, sizeof buf, ".%06d", static_cast<int>(ns / 1000));
    } else {
      std::snprintf(buf, sizeof buf, ".%09d", static_cast<int>(ns));
    }
    out += buf;
  }
  long off = t.offset_seconds;
  char sign = off < 0 ? '-' : '+';
  // The sign is taken first, so hours and minutes both come from a positive number: -12600 gives
  // "-03:30".
  if (off < 0) off = -off;
  // Room for two whole longs: the compiler cannot know an offset stays under a day.
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
  return out + buf;
}

std::string FormatUtc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // UTC's calendar needs no system: days since 1970 give the date, the rest the clock.
  auto [secs, ns] = SplitSeconds(t);
  const sys_seconds instant{seconds{secs}};
  // Rounding down keeps the time of day positive before 1970: second -1 falls on 1969-12-31 at
  // 23:59:59.
  const sys_days day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss clock{instant - day};
  CivilTime civil;
  civil.year = static_cast<int>(date.year());
  civil.month = static_cast<int>(static_cast<unsigned>(date.month()));
  civil.day = static_cast<int>(static_cast<unsigned>(date.day()));
  civil.hour = static_cast<int>(clock.hours().count());
  civil.minute = static_cast<int>(clock.minutes().count());
  civil.second = static_cast<int>(clock.seconds().count());
  return FormatCivil(civil, ns);
}

std::string UtcNow() { return FormatUtc(std::chrono::system_clock::now()); }

// Cuts by position without checking or converting the zone: "2025-06-01T10:00:00+00:00" gives
// "01.06.2025 10:00". Under 16 characters the clock stays empty, under 10 the date too, but the
// space between them remains.
std::string DateAndClockOf(std::string_view rfc3339) {
  std::string date;
  if (rfc3339.size() >= 10)
    date = std::string(rfc3339.substr(8, 2)) + "." + std::string(rfc3339.substr(5, 2)) + "." +
           std::string(rfc3339.substr(0, 4));
  std::string clock = rfc3339.size() >= 16 ? std::string(rfc3339.substr(11, 5)) : std::string();
  return date + " " + clock;
}

}  // namespace wk
