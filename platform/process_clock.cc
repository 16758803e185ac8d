#include "platform/process_clock.h"

#include <time.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace Zerapet::Platform {

std::optional<long> MillisecondsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The command name may hold blanks and parentheses: fields are counted
  // after its closing parenthesis, from field 3 (state) to 22 (start time).
  const auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 > line.size()) return std::nullopt;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  for (int index = 3; index <= 22 && fields >> field; ++index) {
  }
  unsigned long long start_ticks = 0;
  if (std::from_chars(field.data(), field.data() + field.size(), start_ticks).ec != std::errc()) {
    return std::nullopt;
  }
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  timespec now{};
  if (ticks_per_second <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  const long double start_ms =
      static_cast<long double>(start_ticks) * 1000.0L / static_cast<long double>(ticks_per_second);
  const long double now_ms = static_cast<long double>(now.tv_sec) * 1000.0L +
                             static_cast<long double>(now.tv_nsec) / 1.0e6L;
  return static_cast<long>(now_ms - start_ms);
}

}  // namespace Zerapet::Platform
