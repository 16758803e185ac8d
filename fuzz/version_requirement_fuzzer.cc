// Reads arbitrary bytes as the "version", "value" and hexadecimal attributes
// of configuration entries and checks what the readers promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/hex.h"
#include "engine/check_fix_values.h"
#include "engine/version_requirement.h"

namespace {

using Zerapet::Assistant::CompareVersionRequirement;
using Zerapet::Assistant::ParseDecimal32;
using Zerapet::Assistant::ParseVersionRequirement;
using Zerapet::Assistant::VersionComparison;
using Zerapet::Assistant::VersionRequirement;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool HasDigit(std::string_view text) {
  for (const char c : text) {
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const VersionRequirement requirement = ParseVersionRequirement(input);
  if (!HasDigit(input)) Check(requirement.version.high == 0 && requirement.version.low == 0);
  // A version meets the requirement it was read from exactly when the
  // comparison admits equality.
  const bool admits_equal = requirement.comparison != VersionComparison::kLess &&
                            requirement.comparison != VersionComparison::kGreater;
  Check(CompareVersionRequirement(requirement.version, input) == admits_equal);

  static_cast<void>(ParseDecimal32(input));

  const std::vector<std::uint8_t> bytes = Zerapet::HexDecode(input);
  Check(bytes.size() <= size / 2);
  return 0;
}
