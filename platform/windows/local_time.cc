// Local time through the Windows calls the libraries name: the moment as a
// FILETIME, FileTimeToSystemTime, then SystemTimeToTzSpecificLocalTime in the
// time zone in force now.
#include "platform/local_time.h"

#include <windows.h>

#include <limits>

namespace Zerapet::Platform {
namespace {

constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000;
constexpr std::int64_t kFileTimeUnitsPerSecond = 10000000;

}  // namespace

std::optional<CalendarTime> UtcToLocalTime(std::int64_t seconds) {
  constexpr std::int64_t kLargest =
      (std::numeric_limits<std::int64_t>::max() - kUnixEpochInFileTime) / kFileTimeUnitsPerSecond;
  if (seconds < -kUnixEpochInFileTime / kFileTimeUnitsPerSecond || seconds > kLargest) {
    return std::nullopt;
  }
  const auto units =
      static_cast<std::uint64_t>(seconds * kFileTimeUnitsPerSecond + kUnixEpochInFileTime);
  FILETIME file_time{static_cast<DWORD>(units & 0xFFFFFFFF), static_cast<DWORD>(units >> 32)};
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  if (!FileTimeToSystemTime(&file_time, &utc)) return std::nullopt;
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return std::nullopt;
  return CalendarTime{local.wYear, local.wMonth,  local.wDay,
                      local.wHour, local.wMinute, local.wSecond};
}

}  // namespace Zerapet::Platform
