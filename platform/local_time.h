// Calendar time in the host's current time zone. On Windows
// (platform/windows/local_time.cc) through FileTimeToSystemTime and
// SystemTimeToTzSpecificLocalTime.
#pragma once

#include <cstdint>
#include <optional>

namespace Zerapet::Platform {

// A moment as the wall clock shows it: month 1-12, day 1-31, hour 0-23.
struct CalendarTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The local time of `seconds` after 1970-01-01 00:00 UTC, in the time zone in
// force now (TZ is read again on every call); nothing when the moment is out
// of the host's range.
std::optional<CalendarTime> UtcToLocalTime(std::int64_t seconds);

}  // namespace Zerapet::Platform
