// Local time: the system's time zone.
#pragma once
#include <chrono>
#include <string>

namespace wk::platform {

// A given instant as local time with its offset and the fraction rule of UTC times
// (base/clock.h), e.g. "2026-12-17T10:05:03.5+01:00" is written
// "2026-12-17T10:05:03.500+01:00".
std::string FormatLocal(std::chrono::system_clock::time_point t);
// The current local time in that form, with the fraction the clock gives.
std::string LocalNowWithOffset();

}  // namespace wk::platform
