#include "app/program/ready_report.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace Zerapet::Program {
namespace {

// Process times in /proc count USER_HZ ticks, which Linux fixes at 100 for
// user space.
constexpr double kTicksPerSecond = 100.0;

bool IsDescriptorNumber(const std::string& where) {
  return !where.empty() && where.size() < 10 &&
         std::all_of(where.begin(), where.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

long MillisecondsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  const auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 > line.size()) return -1;
  // Fields from 3 (state) on; the start time is field 22.
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  for (int index = 3; index <= 22 && fields >> field; ++index) {
  }
  unsigned long long start_ticks = 0;
  if (std::from_chars(field.data(), field.data() + field.size(), start_ticks).ec != std::errc()) {
    return -1;
  }
  std::ifstream uptime("/proc/uptime");
  double up_seconds = 0;
  if (!(uptime >> up_seconds)) return -1;
  const double start_seconds = static_cast<double>(start_ticks) / kTicksPerSecond;
  return static_cast<long>((up_seconds - start_seconds) * 1000.0);
}

bool WriteReadyReport(const std::string& where) {
  const std::string line = std::to_string(MillisecondsSinceProcessStart()) + "\n";
  const std::string path = IsDescriptorNumber(where) ? "/proc/self/fd/" + where : where;
  std::ofstream out(path, std::ios::out | std::ios::app);
  out << line << std::flush;
  return static_cast<bool>(out);
}

}  // namespace Zerapet::Program
