/*
 * Finds out which numbered control set is the current one and rewrites .reg operations on it to
 * CurrentControlSet. The number comes from a Select "Current" value, read from a registry or
 * handed in by a caller, and passes the same check either way. The rewriting takes that number as
 * an argument and changes only the subkey of the operation, in place, so the number must be
 * settled first.
 */
#include "platform/registry/control_set.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/case_fold.h"

namespace Zerapet::Platform {
namespace {

constexpr std::u16string_view kSystemKey = u"SYSTEM";
constexpr std::u16string_view kControlSetPrefix = u"ControlSet";
constexpr std::u16string_view kCurrentControlSet = u"CurrentControlSet";
constexpr std::size_t kControlSetDigits = 3;  // ControlSet001 ... ControlSet999
constexpr std::uint32_t kMaxControlSet = 999;

// The number of a "ControlSetNNN" key name.
std::optional<std::uint32_t> ControlSetOfName(std::u16string_view name) {
  // The exact length demands three digits: "ControlSet001" passes, "ControlSet1" and
  // "ControlSet0001" do not.
  if (name.size() != kControlSetPrefix.size() + kControlSetDigits ||
      !EqualsIgnoringCase(name.substr(0, kControlSetPrefix.size()), kControlSetPrefix)) {
    return std::nullopt;
  }
  std::uint32_t number = 0;
  for (const char16_t c : name.substr(kControlSetPrefix.size())) {
    if (c < u'0' || c > u'9') return std::nullopt;
    number = number * 10 + static_cast<std::uint32_t>(c - u'0');
  }
  return number;
}

}  // namespace

std::optional<std::uint32_t> ControlSetNumber(const RegistryValue& value) {
  if (value.type != RegType::kDword || value.data.size() != 4) return std::nullopt;
  // The data is little-endian: 02 00 00 00 reads as 2. The casts come before the shifts so that
  // the top byte is not shifted into the sign bit of an int.
  const std::uint32_t number = static_cast<std::uint32_t>(value.data[0]) |
                               static_cast<std::uint32_t>(value.data[1]) << 8 |
                               static_cast<std::uint32_t>(value.data[2]) << 16 |
                               static_cast<std::uint32_t>(value.data[3]) << 24;
  if (number == 0 || number > kMaxControlSet) return std::nullopt;
  return number;
}

std::optional<std::uint32_t> CurrentControlSetOfRegistry(Registry& registry) {
  RegistryKey select;
  if (registry.OpenKey(RegistryRoot::kLocalMachine, kSelectKey,
                       reg_access::kRead | reg_access::kWow64_64Key,
                       select) != Win32Error::kSuccess) {
    return std::nullopt;
  }
  RegistryValue value;
  if (select.GetValue(kSelectCurrentValue, value) != Win32Error::kSuccess) return std::nullopt;
  return ControlSetNumber(value);
}

bool MapCurrentControlSet(RegFileOperation& operation, std::uint32_t current) {
  if (operation.root != RegistryRoot::kLocalMachine) return false;
  std::u16string& path = operation.subkey;
  // The size test comes first so that the character after "SYSTEM" exists. Requiring a backslash
  // there rules out names that merely begin with "SYSTEM".
  if (path.size() <= kSystemKey.size() || path[kSystemKey.size()] != u'\\' ||
      !EqualsIgnoringCase(std::u16string_view(path).substr(0, kSystemKey.size()), kSystemKey)) {
    return false;
  }
  const std::size_t start = kSystemKey.size() + 1;
  const std::size_t end = std::min(path.find(u'\\', start), path.size());
  // An empty optional is unequal to every number, so names of another form end here too. With
  // current 1, "SYSTEM\ControlSet001\Services" has start 7 and end 20 and becomes
  // "SYSTEM\CurrentControlSet\Services".
  if (ControlSetOfName(std::u16string_view(path).substr(start, end - start)) != current) {
    return false;
  }
  path.replace(start, end - start, kCurrentControlSet);
  return true;
}

}  // namespace Zerapet::Platform
