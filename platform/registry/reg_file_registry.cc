// Importing .reg files into the registry and exporting keys from it.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/utf.h"
#include "platform/registry/control_set.h"
#include "platform/registry/reg_file.h"

namespace Zerapet::Platform {
namespace {

constexpr std::uint32_t kViewFlags = reg_access::kWow64_32Key | reg_access::kWow64_64Key;

std::u16string_view TrimSeparators(std::u16string_view path) {
  while (!path.empty() && path.front() == u'\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  return path;
}

std::string DisplayPath(const RegFileOperation& operation) {
  std::u16string path(RegistryRootName(operation.root));
  if (!operation.subkey.empty()) path += u"\\" + operation.subkey;
  return Utf16ToUtf8(path);
}

std::string DescribeError(Win32Error error) {
  return "error " + std::to_string(static_cast<std::uint32_t>(error));
}

// Deletes a key and everything below it; a missing key is no error, as for
// regedit.
Win32Error DeleteKeyTree(Registry& registry, RegistryRoot root, std::u16string_view subkey,
                         std::uint32_t view) {
  RegistryKey key;
  Win32Error result = registry.OpenKey(root, subkey, reg_access::kAllAccess | view, key);
  if (result == Win32Error::kFileNotFound) return Win32Error::kSuccess;
  if (result != Win32Error::kSuccess) return result;
  result = key.DeleteTree(u"");
  if (result != Win32Error::kSuccess) return result;
  key.Close();
  const std::size_t last = subkey.rfind(u'\\');
  const std::u16string_view parent_path =
      last == std::u16string_view::npos ? std::u16string_view() : subkey.substr(0, last);
  const std::u16string_view name =
      last == std::u16string_view::npos ? subkey : subkey.substr(last + 1);
  RegistryKey parent;
  result = registry.OpenKey(root, parent_path, reg_access::kAllAccess | view, parent);
  if (result != Win32Error::kSuccess) return result;
  return parent.DeleteSubKey(name, view);
}

}  // namespace

Win32Error ApplyRegFile(Registry& registry, const RegFile& file, std::uint32_t view_access,
                        RegFileError& error) {
  const std::uint32_t view = view_access & kViewFlags;
  RegistryKey current;
  for (const RegFileOperation& operation : file.operations) {
    Win32Error result = Win32Error::kSuccess;
    std::string what;
    switch (operation.kind) {
      case RegFileOperation::Kind::kCreateKey:
        current.Close();
        result = registry.CreateKey(operation.root, operation.subkey, reg_access::kAllAccess | view,
                                    current);
        what = "cannot create the key " + DisplayPath(operation);
        break;
      case RegFileOperation::Kind::kDeleteKey:
        current.Close();
        result = DeleteKeyTree(registry, operation.root, operation.subkey, view);
        what = "cannot delete the key " + DisplayPath(operation);
        break;
      case RegFileOperation::Kind::kSetValue:
        result = current.SetValue(operation.value_name, operation.value.type, operation.value.data);
        what = "cannot set the value \"" + Utf16ToUtf8(operation.value_name) + "\"";
        break;
      case RegFileOperation::Kind::kDeleteValue:
        result = current.DeleteValue(operation.value_name);
        if (result == Win32Error::kFileNotFound) result = Win32Error::kSuccess;
        what = "cannot delete the value \"" + Utf16ToUtf8(operation.value_name) + "\"";
        break;
    }
    if (result != Win32Error::kSuccess) {
      error = RegFileError{operation.line, what + " (" + DescribeError(result) + ")"};
      return result;
    }
  }
  return Win32Error::kSuccess;
}

namespace {

// Adds a key's line and its values to `file`.
Win32Error ExportKeyAndValues(const RegistryKey& key, RegistryRoot root,
                              const std::u16string& subkey, RegFile& file) {
  RegFileOperation key_operation;
  key_operation.kind = RegFileOperation::Kind::kCreateKey;
  key_operation.root = root;
  key_operation.subkey = subkey;
  file.operations.push_back(key_operation);

  for (std::uint32_t index = 0;; ++index) {
    RegFileOperation value_operation;
    value_operation.kind = RegFileOperation::Kind::kSetValue;
    value_operation.root = root;
    value_operation.subkey = subkey;
    const Win32Error result =
        key.EnumValue(index, value_operation.value_name, &value_operation.value);
    if (result == Win32Error::kNoMoreItems) break;
    if (result != Win32Error::kSuccess) return result;
    file.operations.push_back(std::move(value_operation));
  }
  return Win32Error::kSuccess;
}

// Adds `top` (shown as `subkey`) and everything below it to `file`, depth
// first in enumeration order. The walk keeps its own stack: how deep a tree
// goes is the data's choice and must not exhaust the program's stack.
Win32Error ExportTree(RegistryKey top, RegistryRoot root, const std::u16string& subkey,
                      std::uint32_t view, Registry& registry, RegFile& file) {
  struct Frame {
    RegistryKey key;
    std::size_t path_length;  // of `path` when this key is the deepest
    std::uint32_t next_subkey = 0;
  };
  std::u16string path = subkey;
  std::vector<Frame> stack;
  Win32Error result = ExportKeyAndValues(top, root, path, file);
  if (result != Win32Error::kSuccess) return result;
  stack.push_back({std::move(top), path.size()});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    path.resize(frame.path_length);
    std::u16string name;
    result = frame.key.EnumKey(frame.next_subkey++, name);
    if (result == Win32Error::kNoMoreItems) {
      stack.pop_back();
      continue;
    }
    if (result != Win32Error::kSuccess) return result;
    RegistryKey child;
    result = registry.OpenKey(frame.key, name, reg_access::kRead | view, child);
    if (result != Win32Error::kSuccess) return result;
    if (!path.empty()) path += u'\\';
    path += name;
    result = ExportKeyAndValues(child, root, path, file);
    if (result != Win32Error::kSuccess) return result;
    stack.push_back({std::move(child), path.size()});
  }
  return Win32Error::kSuccess;
}

}  // namespace

bool ImportRegFile(Registry& registry, std::string_view bytes, std::uint32_t ansi_code_page,
                   std::uint32_t view_access, RegFileError* error) {
  RegFile file;
  RegFileError failure;
  if (!ParseRegFile(bytes, ansi_code_page, file, &failure)) {
    if (error) *error = std::move(failure);
    return false;
  }
  // Written where Windows' link from CurrentControlSet would take it.
  const std::uint32_t current = CurrentControlSetOfRegistry(registry).value_or(kDefaultControlSet);
  for (RegFileOperation& operation : file.operations) MapCurrentControlSet(operation, current);
  const std::uint32_t view = view_access & kViewFlags;
  const Win32Error result =
      registry.RunInTransaction([&] { return ApplyRegFile(registry, file, view, failure); });
  if (result != Win32Error::kSuccess) {
    if (failure.message.empty())
      failure.message = "the import failed (" + DescribeError(result) + ")";
    if (error) *error = std::move(failure);
    return false;
  }
  return true;
}

Win32Error ExportRegFile(Registry& registry, RegistryRoot root, std::u16string_view subkey,
                         RegFileFormat format, std::uint32_t ansi_code_page,
                         std::uint32_t view_access, std::string& bytes) {
  const std::uint32_t view = view_access & kViewFlags;
  const std::u16string path(TrimSeparators(subkey));
  RegistryKey key;
  Win32Error result = registry.OpenKey(root, path, reg_access::kRead | view, key);
  if (result != Win32Error::kSuccess) return result;
  RegFile file;
  file.format = format;
  result = ExportTree(std::move(key), root, path, view, registry, file);
  if (result != Win32Error::kSuccess) return result;
  bytes = WriteRegFile(file, ansi_code_page);
  return Win32Error::kSuccess;
}

}  // namespace Zerapet::Platform
