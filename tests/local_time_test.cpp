// Local time from the system's time zone, written as the register writes its times.
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace wk::platform {
namespace {

// The fraction takes no digits, or three, six or nine, whichever is the shortest exact form:
// 123000000 ns gives ".123", 7000 ns ".000007", 1 ns ".000000001". The case at -500000000 ns lies
// before the epoch, so the second has to round down to 59 and leave a positive half.
TEST(LocalTimeTest, CarriesTheFractionAndTheOffset) {
  using namespace std::chrono;
  const char* saved = std::getenv("TZ");
  // Copied because the setenv calls below may invalidate the pointer from getenv; afterwards
  // "saved" serves just as a flag for whether TZ was set.
  const std::string old_tz = saved ? saved : "";
  const struct {
    const char* tz;  // POSIX rules: no time zone files needed
    int64_t ns;
    const char* text;
  } kCases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1767225600LL * 1000000000 + 123000000,
       "2026-01-01T01:00:00.123+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1782864000LL * 1000000000 + 500000000,
       "2026-07-01T02:00:00.500+02:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1782864000LL * 1000000000 + 1,
       "2026-07-01T02:00:00.000000001+02:00"},
      {"<-0330>3:30", 1767225600LL * 1000000000, "2025-12-31T20:30:00-03:30"},
      {"UTC0", 1767225600LL * 1000000000 + 7000, "2026-01-01T00:00:00.000007+00:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", -500000000, "1970-01-01T00:59:59.500+01:00"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tz);
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(FormatLocal(system_clock::time_point(
                  duration_cast<system_clock::duration>(nanoseconds(c.ns)))),
              c.text);
  }
  if (saved)
    setenv("TZ", old_tz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace wk::platform
