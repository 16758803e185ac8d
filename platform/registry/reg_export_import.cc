// Importing a real PC's .reg exports into the emulated machine.
#include "platform/registry/reg_export_import.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/case_fold.h"

namespace Zerapet::Platform {
namespace {

constexpr std::u16string_view kSystemKey = u"SYSTEM";
constexpr std::u16string_view kSelectKey = u"SYSTEM\\Select";
constexpr std::u16string_view kCurrentValue = u"Current";
constexpr std::u16string_view kControlSetPrefix = u"ControlSet";
constexpr std::u16string_view kCurrentControlSet = u"CurrentControlSet";
constexpr std::size_t kControlSetDigits = 3;  // ControlSet001 ... ControlSet999
constexpr std::uint32_t kDefaultControlSet = 1;
constexpr std::uint32_t kMaxControlSet = 999;

// A "Current" value as Windows keeps it: a REG_DWORD naming ControlSetNNN.
std::optional<std::uint32_t> ControlSetNumber(const RegistryValue& value) {
  if (value.type != RegType::kDword || value.data.size() != 4) return std::nullopt;
  const std::uint32_t number = static_cast<std::uint32_t>(value.data[0]) |
                               static_cast<std::uint32_t>(value.data[1]) << 8 |
                               static_cast<std::uint32_t>(value.data[2]) << 16 |
                               static_cast<std::uint32_t>(value.data[3]) << 24;
  if (number == 0 || number > kMaxControlSet) return std::nullopt;
  return number;
}

std::optional<std::uint32_t> CurrentControlSetOfFiles(const std::vector<RegFile>& parsed) {
  std::optional<std::uint32_t> current;
  for (const RegFile& file : parsed) {
    for (const RegFileOperation& operation : file.operations) {
      if (operation.kind != RegFileOperation::Kind::kSetValue ||
          operation.root != RegistryRoot::kLocalMachine ||
          !EqualsIgnoringCase(operation.subkey, kSelectKey) ||
          !EqualsIgnoringCase(operation.value_name, kCurrentValue)) {
        continue;
      }
      if (const auto number = ControlSetNumber(operation.value)) current = number;
    }
  }
  return current;
}

std::optional<std::uint32_t> CurrentControlSetOfRegistry(Registry& registry) {
  RegistryKey select;
  if (registry.OpenKey(RegistryRoot::kLocalMachine, kSelectKey,
                       reg_access::kRead | reg_access::kWow64_64Key,
                       select) != Win32Error::kSuccess) {
    return std::nullopt;
  }
  RegistryValue value;
  if (select.GetValue(kCurrentValue, value) != Win32Error::kSuccess) return std::nullopt;
  return ControlSetNumber(value);
}

// The number of a "ControlSetNNN" key name.
std::optional<std::uint32_t> ControlSetOfName(std::u16string_view name) {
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

// Rewrites HKLM\SYSTEM\ControlSet<current>\... to HKLM\SYSTEM\CurrentControlSet\...;
// true when the path was rewritten.
bool MapCurrentControlSet(RegFileOperation& operation, std::uint32_t current) {
  if (operation.root != RegistryRoot::kLocalMachine) return false;
  std::u16string& path = operation.subkey;
  if (path.size() <= kSystemKey.size() || path[kSystemKey.size()] != u'\\' ||
      !EqualsIgnoringCase(std::u16string_view(path).substr(0, kSystemKey.size()), kSystemKey)) {
    return false;
  }
  const std::size_t start = kSystemKey.size() + 1;
  const std::size_t end = std::min(path.find(u'\\', start), path.size());
  if (ControlSetOfName(std::u16string_view(path).substr(start, end - start)) != current) {
    return false;
  }
  path.replace(start, end - start, kCurrentControlSet);
  return true;
}

RegExportCounts MapAndCount(RegFile& file, std::uint32_t current) {
  RegExportCounts counts;
  for (RegFileOperation& operation : file.operations) {
    const bool mapped = MapCurrentControlSet(operation, current);
    switch (operation.kind) {
      case RegFileOperation::Kind::kCreateKey:
        ++counts.keys_written;
        if (mapped) ++counts.control_set_keys;
        break;
      case RegFileOperation::Kind::kDeleteKey:
        ++counts.keys_deleted;
        if (mapped) ++counts.control_set_keys;
        break;
      case RegFileOperation::Kind::kSetValue:
        ++counts.values_written;
        break;
      case RegFileOperation::Kind::kDeleteValue:
        ++counts.values_deleted;
        break;
    }
  }
  return counts;
}

}  // namespace

bool ImportMachineExports(Registry& registry, std::span<const RegExportFile> files,
                          std::uint32_t ansi_code_page, RegExportImportResult& result,
                          RegExportImportError* error) {
  result = RegExportImportResult{};
  std::vector<RegFile> parsed(files.size());
  for (std::size_t index = 0; index < files.size(); ++index) {
    RegFileError failure;
    if (!ParseRegFile(files[index].bytes, ansi_code_page, parsed[index], &failure)) {
      if (error) *error = RegExportImportError{index, std::move(failure)};
      return false;
    }
  }

  result.current_control_set = CurrentControlSetOfFiles(parsed).value_or(
      CurrentControlSetOfRegistry(registry).value_or(kDefaultControlSet));
  for (RegFile& file : parsed) {
    result.files.push_back(MapAndCount(file, result.current_control_set));
  }

  RegExportImportError failure;
  const Win32Error applied = registry.RunInTransaction([&] {
    for (std::size_t index = 0; index < parsed.size(); ++index) {
      const Win32Error status =
          ApplyRegFile(registry, parsed[index], reg_access::kWow64_64Key, failure.error);
      if (status != Win32Error::kSuccess) {
        failure.file = index;
        return status;
      }
    }
    return Win32Error::kSuccess;
  });
  if (applied != Win32Error::kSuccess) {
    if (failure.error.message.empty()) {
      failure.error.message =
          "the import failed (error " + std::to_string(static_cast<std::uint32_t>(applied)) + ")";
    }
    if (error) *error = std::move(failure);
    result = RegExportImportResult{};
    return false;
  }
  return true;
}

}  // namespace Zerapet::Platform
