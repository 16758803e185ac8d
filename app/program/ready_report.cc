#include "app/program/ready_report.h"

#include <algorithm>
#include <fstream>

#include "platform/process_clock.h"

namespace Zerapet::Program {
namespace {

bool IsDescriptorNumber(const std::string& where) {
  return !where.empty() && where.size() < 10 &&
         std::all_of(where.begin(), where.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool WriteReadyReport(const std::string& where) {
  const std::string line =
      std::to_string(Platform::MillisecondsSinceProcessStart().value_or(-1)) + "\n";
  const std::string path = IsDescriptorNumber(where) ? "/proc/self/fd/" + where : where;
  std::ofstream out(path, std::ios::out | std::ios::app);
  out << line << std::flush;
  return static_cast<bool>(out);
}

}  // namespace Zerapet::Program
