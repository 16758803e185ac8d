#include "platform/local_time.h"

#include <time.h>

#include <limits>

namespace Zerapet::Platform {

static_assert(sizeof(time_t) >= sizeof(std::int64_t), "time_t holds every moment asked for");

std::optional<CalendarTime> UtcToLocalTime(std::int64_t seconds) {
  // localtime_r need not look at TZ again; tzset makes a changed zone count.
  tzset();
  const auto moment = static_cast<time_t>(seconds);
  tm local{};
  if (localtime_r(&moment, &local) == nullptr) return std::nullopt;
  if (local.tm_year > std::numeric_limits<int>::max() - 1900) return std::nullopt;
  return CalendarTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace Zerapet::Platform
