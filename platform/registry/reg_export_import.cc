// Importing a real PC's .reg exports into the emulated machine.
#include "platform/registry/reg_export_import.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/utf.h"
#include "common/utf16_bytes.h"
#include "platform/case_fold.h"
#include "platform/registry/control_set.h"

namespace Zerapet::Platform {
namespace {

// Goes through the files in order and lets each valid number replace the one before, so the last
// valid one wins. A "Current" of the wrong type or out of range is passed over and does not clear
// an earlier answer.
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

constexpr std::u16string_view kWow64Node = u"Wow6432Node";
// Spelled with CurrentControlSet, so an export made under ControlSet001 matches only after
// MapAndCount has rewritten its paths.
constexpr std::u16string_view kEnvironmentKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr std::u16string_view kArchitectureValue = u"PROCESSOR_ARCHITECTURE";

// Compares whole path components, ignoring case: "SOFTWARE\Wow6432Node\X" matches,
// "SOFTWARE\MyWow6432Node" does not.
bool HasWow64Node(std::u16string_view path) {
  while (!path.empty()) {
    const std::size_t end = std::min(path.find(u'\\'), path.size());
    if (EqualsIgnoringCase(path.substr(0, end), kWow64Node)) return true;
    // For the last component end equals the size, and end + 1 would reach past the view, so the
    // step is capped.
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  return false;
}

// The architecture one operation tells of (after the control set mapping).
std::optional<ExportedArchitecture> ArchitectureSign(const RegFileOperation& operation) {
  // Delete lines are no evidence, since a file can ask to delete a key that its machine never had.
  if (operation.kind != RegFileOperation::Kind::kCreateKey &&
      operation.kind != RegFileOperation::Kind::kSetValue) {
    return std::nullopt;
  }
  if (HasWow64Node(operation.subkey)) return ExportedArchitecture{true, 0, "a Wow6432Node key"};
  if (operation.kind != RegFileOperation::Kind::kSetValue ||
      operation.root != RegistryRoot::kLocalMachine ||
      !EqualsIgnoringCase(operation.subkey, kEnvironmentKey) ||
      !EqualsIgnoringCase(operation.value_name, kArchitectureValue) ||
      (operation.value.type != RegType::kSz && operation.value.type != RegType::kExpandSz)) {
    return std::nullopt;
  }
  const std::u16string architecture = Utf16FromLeBytes(operation.value.data);
  const std::string sign = "PROCESSOR_ARCHITECTURE " + Utf16ToUtf8(architecture);
  for (const std::u16string_view wide : {u"AMD64", u"ARM64", u"IA64"}) {
    if (EqualsIgnoringCase(architecture, wide)) return ExportedArchitecture{true, 0, sign};
  }
  if (EqualsIgnoringCase(architecture, u"x86")) return ExportedArchitecture{false, 0, sign};
  return std::nullopt;
}

// A 64-bit sign ends the search at once, while a 32-bit one is kept only if it is the first and
// the search goes on. If file 0 says x86 and file 2 holds a Wow6432Node key, the answer is file 2
// and 64-bit.
std::optional<ExportedArchitecture> ArchitectureOfFiles(const std::vector<RegFile>& parsed) {
  std::optional<ExportedArchitecture> found;
  for (std::size_t index = 0; index < parsed.size(); ++index) {
    for (const RegFileOperation& operation : parsed[index].operations) {
      auto sign = ArchitectureSign(operation);
      if (!sign || (found && !sign->is_64bit)) continue;
      sign->file = index;
      if (sign->is_64bit) return sign;
      found = std::move(sign);
    }
  }
  return found;
}

// Rewrites the operations in place while counting them. Value operations are mapped too, because
// each carries its own copy of the key path, but only key lines add to control_set_keys.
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
  // Parsing all files before the registry is written means a syntax error in the last file costs
  // no rollback.
  std::vector<RegFile> parsed(files.size());
  for (std::size_t index = 0; index < files.size(); ++index) {
    RegFileError failure;
    if (!ParseRegFile(files[index].bytes, ansi_code_page, parsed[index], &failure)) {
      if (error) *error = RegExportImportError{index, std::move(failure)};
      return false;
    }
  }

  // The files outrank the registry because they describe the PC being imported. The argument of
  // value_or is evaluated either way, so the registry is read even when a file gives the number.
  result.current_control_set = CurrentControlSetOfFiles(parsed).value_or(
      CurrentControlSetOfRegistry(registry).value_or(kDefaultControlSet));
  for (RegFile& file : parsed) {
    result.files.push_back(MapAndCount(file, result.current_control_set));
  }
  // Must follow the mapping loop, as the environment key is looked up by its CurrentControlSet
  // path.
  result.architecture = ArchitectureOfFiles(parsed);

  RegExportImportError failure;
  // Files are applied in the order given, so where two of them set the same value the later one
  // stands.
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
    // With no message filled in, the numeric code is all there is to tell the caller.
    if (failure.error.message.empty()) {
      failure.error.message =
          "the import failed (error " + std::to_string(static_cast<std::uint32_t>(applied)) + ")";
    }
    if (error) *error = std::move(failure);
    // The counts were filled before anything was applied; they are cleared so that a failed import
    // reports no work.
    result = RegExportImportResult{};
    return false;
  }
  return true;
}

}  // namespace Zerapet::Platform
