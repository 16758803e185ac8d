// Importing a real PC's .reg exports into the emulated machine.
#include "platform/registry/reg_export_import.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/case_fold.h"
#include "platform/registry/control_set.h"

namespace Zerapet::Platform {
namespace {

std::optional<std::uint32_t> CurrentControlSetOfFiles(const std::vector<RegFile>& parsed) {
  std::optional<std::uint32_t> current;
  for (const RegFile& file : parsed) {
    for (const RegFileOperation& operation : file.operations) {
      if (operation.kind != RegFileOperation::Kind::kSetValue ||
          operation.root != RegistryRoot::kLocalMachine ||
          !EqualsIgnoringCase(operation.subkey, kSelectKey) ||
          !EqualsIgnoringCase(operation.value_name, kSelectCurrentValue)) {
        continue;
      }
      if (const auto number = ControlSetNumber(operation.value)) current = number;
    }
  }
  return current;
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
