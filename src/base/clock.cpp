#include "base/clock.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <utility>

namespace wk {

namespace {

// Whole seconds and nanoseconds of an instant, the nanoseconds within 0..999999999.
std::pair<std::time_t, int64_t> SplitSeconds(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  int64_t secs = ns_total / 1000000000;
  int64_t ns = ns_total % 1000000000;
  if (ns < 0) {
    ns += 1000000000;
    secs -= 1;
  }
  return {static_cast<std::time_t>(secs), ns};
}

// Date, clock and fraction of a broken-down time, then the offset text. A fraction only
// when there is one, in the shortest of 3, 6 or 9 digits.
std::string Rfc3339(const std::tm& tm, int64_t ns, const std::string& offset) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out(buf, static_cast<size_t>(n));
  if (ns != 0) {
    if (ns % 1000000 == 0) {
      std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(ns / 1000000));
    } else if (ns % 1000 == 0) {
      std::snprintf(buf, sizeof buf, ".%06d", static_cast<int>(ns / 1000));
    } else {
      std::snprintf(buf, sizeof buf, ".%09d", static_cast<int>(ns));
    }
    out += buf;
  }
  return out + offset;
}

}  // namespace

std::string FormatUtc(std::chrono::system_clock::time_point t) {
  auto [secs, ns] = SplitSeconds(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return Rfc3339(tm, ns, "+00:00");
}

std::string UtcNow() { return FormatUtc(std::chrono::system_clock::now()); }

std::string FormatLocal(std::chrono::system_clock::time_point t) {
  auto [secs, ns] = SplitSeconds(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  long off = tm.tm_gmtoff;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  // Room for two whole longs: the compiler cannot know a zone's offset stays under a day.
  char buf[48];
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
  return Rfc3339(tm, ns, buf);
}

std::string LocalNowWithOffset() { return FormatLocal(std::chrono::system_clock::now()); }

std::string DateAndClockOf(std::string_view rfc3339) {
  std::string date;
  if (rfc3339.size() >= 10)
    date = std::string(rfc3339.substr(8, 2)) + "." + std::string(rfc3339.substr(5, 2)) + "." +
           std::string(rfc3339.substr(0, 4));
  std::string clock = rfc3339.size() >= 16 ? std::string(rfc3339.substr(11, 5)) : std::string();
  return date + " " + clock;
}

}  // namespace wk
