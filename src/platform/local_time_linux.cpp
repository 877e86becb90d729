/*
 * Breaks an instant into local calendar fields with the zone's UTC offset and passes them, with
 * the split-off nanoseconds, to the common formatter.
 */
#include <time.h>

#include "base/clock.h"
#include "platform/local_time.h"

namespace wk::platform {

std::string FormatLocal(std::chrono::system_clock::time_point t) {
  auto [secs, ns] = SplitSeconds(t);
  const time_t whole = static_cast<time_t>(secs);
  tm local{};
  localtime_r(&whole, &local);
  CivilTime civil;
  // tm counts years from 1900 and months from 0.
  civil.year = local.tm_year + 1900;
  civil.month = local.tm_mon + 1;
  civil.day = local.tm_mday;
  civil.hour = local.tm_hour;
  civil.minute = local.tm_min;
  civil.second = local.tm_sec;
  civil.offset_seconds = local.tm_gmtoff;
  return FormatCivil(civil, ns);
}

std::string LocalNowWithOffset() { return FormatLocal(std::chrono::system_clock::now()); }

}  // namespace wk::platform
