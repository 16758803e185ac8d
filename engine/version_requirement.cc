#include "engine/version_requirement.h"

#include <array>
#include <cstddef>

#include "engine/check_fix_values.h"

namespace Zerapet::Assistant {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

VersionComparison ComparisonOf(char first, char second) {
  switch (first) {
    case '<':
      return second == '=' ? VersionComparison::kLessOrEqual : VersionComparison::kLess;
    case '>':
      return second == '=' ? VersionComparison::kGreaterOrEqual : VersionComparison::kGreater;
    default:
      return VersionComparison::kEqual;
  }
}

std::uint64_t Combined(FileVersionNumber version) {
  return static_cast<std::uint64_t>(version.high) << 32 | version.low;
}

}  // namespace

VersionRequirement ParseVersionRequirement(std::string_view text) {
  VersionRequirement requirement;
  if (text.empty()) return requirement;
  if (!IsDigit(text.front())) {
    requirement.comparison = ComparisonOf(text.front(), text.size() > 1 ? text[1] : '\0');
  }
  std::size_t first_digit = 0;
  while (first_digit < text.size() && !IsDigit(text[first_digit])) ++first_digit;
  if (first_digit == text.size()) return requirement;

  std::array<std::uint32_t, 4> parts{};
  std::string_view rest = text.substr(first_digit);
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const std::size_t dot = rest.find('.');
    parts[index] = ParseDecimal32(rest.substr(0, dot)) & 0xFFFFu;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  requirement.version.high = parts[0] << 16 | parts[1];
  requirement.version.low = parts[2] << 16 | parts[3];
  return requirement;
}

bool CompareVersionRequirement(FileVersionNumber actual, std::string_view requirement) {
  const VersionRequirement wanted = ParseVersionRequirement(requirement);
  const std::uint64_t have = Combined(actual);
  const std::uint64_t need = Combined(wanted.version);
  switch (wanted.comparison) {
    case VersionComparison::kLess:
      return have < need;
    case VersionComparison::kLessOrEqual:
      return have <= need;
    case VersionComparison::kEqual:
      return have == need;
    case VersionComparison::kGreater:
      return have > need;
    case VersionComparison::kGreaterOrEqual:
      return have >= need;
  }
  return false;
}

}  // namespace Zerapet::Assistant
