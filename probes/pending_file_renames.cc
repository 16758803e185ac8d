#include "probes/pending_file_renames.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "common/utf16_bytes.h"
#include "platform/current_environment.h"
#include "platform/registry/registry.h"

namespace Zerapet::System {
namespace {

using Platform::RegistryKey;
using Platform::RegistryRoot;
namespace reg_access = Platform::reg_access;

constexpr std::u16string_view kSessionManagerKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr std::u16string_view kPendingValue = u"PendingFileRenameOperations";
constexpr std::u16string_view kNtPrefix = u"\\??\\";

RegistryKey OpenSessionManager(bool create) {
  RegistryKey key;
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return key;
  const std::uint32_t access = reg_access::kRead | reg_access::kWrite | reg_access::kWow64_64Key;
  if (create) {
    root->registry().CreateKey(RegistryRoot::kLocalMachine, kSessionManagerKey, access, key);
  } else {
    root->registry().OpenKey(RegistryRoot::kLocalMachine, kSessionManagerKey, access, key);
  }
  return key;
}

// The strings of a REG_MULTI_SZ value, empty ones included (a deletion's
// destination is one); the list's closing NUL is not a string.
std::vector<std::u16string> MultiStrings(const std::vector<std::uint8_t>& data) {
  const std::u16string all = Utf16FromLeBytesWhole(std::span<const std::uint8_t>(data));
  std::vector<std::u16string> strings;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find(u'\0', start);
    if (end == std::u16string::npos) {
      strings.push_back(all.substr(start));
      break;
    }
    strings.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (strings.size() % 2 == 1 && strings.back().empty()) strings.pop_back();
  return strings;
}

std::vector<std::uint8_t> MultiStringBytes(const std::vector<std::u16string>& strings) {
  std::u16string all;
  for (const std::u16string& text : strings) {
    all += text;
    all.push_back(u'\0');
  }
  all.push_back(u'\0');
  return Utf16LeBytes(all, false);
}

std::u16string WithoutNtPrefix(std::u16string_view path) {
  if (path.starts_with(kNtPrefix)) path.remove_prefix(kNtPrefix.size());
  return std::u16string(path);
}

std::optional<std::filesystem::path> HostPath(std::u16string_view windows_path) {
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr || windows_path.empty()) return std::nullopt;
  return root->MapPath(windows_path);
}

bool Apply(const PendingRename& operation) {
  const auto source = HostPath(operation.source);
  if (!source) return false;
  std::error_code ec;
  if (operation.destination.empty()) {
    return std::filesystem::remove(*source, ec) && !ec;
  }
  const auto destination = HostPath(operation.destination);
  if (!destination || !std::filesystem::exists(*source, ec)) return false;
  if (!operation.replace_existing && std::filesystem::exists(*destination, ec)) return false;
  if (operation.replace_existing && std::filesystem::is_directory(*destination, ec)) {
    std::filesystem::remove(*destination, ec);  // an empty folder only
  }
  std::filesystem::rename(*source, *destination, ec);
  return !ec;
}

}  // namespace

bool QueueRenameAtRestart(std::u16string_view source, std::u16string_view destination) {
  RegistryKey key = OpenSessionManager(true);
  if (!key.valid()) return false;
  std::vector<std::u16string> strings;
  Platform::RegistryValue value;
  if (key.GetValue(kPendingValue, value) == Win32Error::kSuccess)
    strings = MultiStrings(value.data);
  strings.push_back(std::u16string(kNtPrefix).append(source));
  std::u16string replacing;
  if (!destination.empty()) replacing.append(u"!").append(kNtPrefix).append(destination);
  strings.push_back(std::move(replacing));
  return key.SetValue(kPendingValue, Platform::RegType::kMultiSz, MultiStringBytes(strings)) ==
         Win32Error::kSuccess;
}

std::vector<PendingRename> ReadPendingRenames() {
  std::vector<PendingRename> operations;
  const RegistryKey key = OpenSessionManager(false);
  Platform::RegistryValue value;
  if (!key.valid() || key.GetValue(kPendingValue, value) != Win32Error::kSuccess) {
    return operations;
  }
  const std::vector<std::u16string> strings = MultiStrings(value.data);
  for (std::size_t i = 0; i + 1 < strings.size(); i += 2) {
    PendingRename operation;
    operation.source = WithoutNtPrefix(strings[i]);
    std::u16string_view destination = strings[i + 1];
    if (destination.starts_with(u"!")) {
      operation.replace_existing = true;
      destination.remove_prefix(1);
    }
    operation.destination = WithoutNtPrefix(destination);
    operations.push_back(std::move(operation));
  }
  return operations;
}

std::size_t ApplyPendingRenames() {
  std::size_t done = 0;
  for (const PendingRename& operation : ReadPendingRenames()) {
    if (Apply(operation)) ++done;
  }
  RegistryKey key = OpenSessionManager(false);
  if (key.valid()) key.DeleteValue(kPendingValue);
  return done;
}

}  // namespace Zerapet::System
