#include "base/clock.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace wk {

std::string FormatUtc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  int64_t secs = ns_total / 1000000000;
  int64_t ns = ns_total % 1000000000;
  if (ns < 0) {
    ns += 1000000000;
    secs -= 1;
  }
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out(buf, static_cast<size_t>(n));
  // A fraction only when there is one, in the shortest of 3, 6 or 9 digits.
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
  return out + "+00:00";
}

std::string UtcNow() { return FormatUtc(std::chrono::system_clock::now()); }

std::string LocalNowWithOffset() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  long off = tm.tm_gmtoff;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, off / 3600,
                (off % 3600) / 60);
  return buf;
}

std::string DateAndClockOf(std::string_view rfc3339) {
  std::string date;
  if (rfc3339.size() >= 10)
    date = std::string(rfc3339.substr(8, 2)) + "." + std::string(rfc3339.substr(5, 2)) + "." +
           std::string(rfc3339.substr(0, 4));
  std::string clock = rfc3339.size() >= 16 ? std::string(rfc3339.substr(11, 5)) : std::string();
  return date + " " + clock;
}

}  // namespace wk
