// vlmctl reg delete: keys, single values or all values of a key.
#include <ostream>

#include "common/utf.h"
#include "tools/vlmctl/reg_command_support.h"

namespace Zerapet::Vlmctl::reg {

using Platform::RegistryKey;
using Platform::RegistryValue;
namespace reg_access = Platform::reg_access;

namespace {

Win32Error DeleteKey(Platform::Registry& registry, const KeyPath& path, std::uint32_t view) {
  return registry.RunInTransaction([&] {
    RegistryKey key;
    Win32Error result =
        registry.OpenKey(path.root, path.subkey, reg_access::kAllAccess | view, key);
    if (result != Win32Error::kSuccess) return result;
    result = key.DeleteTree(u"");
    if (result != Win32Error::kSuccess) return result;
    key.Close();
    const std::size_t last = path.subkey.rfind(u'\\');
    const std::u16string parent_path =
        last == std::u16string::npos ? std::u16string() : path.subkey.substr(0, last);
    const std::u16string name =
        last == std::u16string::npos ? path.subkey : path.subkey.substr(last + 1);
    RegistryKey parent;
    result = registry.OpenKey(path.root, parent_path, reg_access::kAllAccess | view, parent);
    if (result != Win32Error::kSuccess) return result;
    return parent.DeleteSubKey(name, view);
  });
}

Win32Error DeleteAllValues(Platform::Registry& registry, RegistryKey& key) {
  return registry.RunInTransaction([&] {
    while (true) {
      std::u16string name;
      Win32Error result = key.EnumValue(0, name);
      if (result == Win32Error::kNoMoreItems) return Win32Error::kSuccess;
      if (result != Win32Error::kSuccess) return result;
      result = key.DeleteValue(name);
      if (result != Win32Error::kSuccess) return result;
    }
  });
}

}  // namespace

int RunDelete(Context& context, Arguments args) {
  const auto switches = ParseSwitches(args, {{"v"}, {"ve", "va", "f"}});
  if (!switches || switches->positional.size() != 1 ||
      (switches->Has("v") + switches->Has("ve") + switches->Has("va")) > 1) {
    return InvalidSyntax(context, "delete");
  }
  const std::optional<KeyPath> path = ParseKeyPath(switches->positional[0]);
  if (!path) return InvalidKey(context, "delete");
  const bool whole_key = !switches->Has("v") && !switches->Has("ve") && !switches->Has("va");
  if (whole_key && path->subkey.empty()) return InvalidKey(context, "delete");

  Platform::EnvironmentRoot* environment = context.Environment();
  if (environment == nullptr) return kExitFailure;
  Platform::Registry& registry = environment->registry();
  RegistryKey key;
  Win32Error result =
      registry.OpenKey(path->root, path->subkey, reg_access::kAllAccess | switches->view, key);
  if (result != Win32Error::kSuccess) return ReportError(context, result);

  std::optional<std::u16string> value_name;
  std::string question;
  if (whole_key) {
    question = "Permanently delete the registry key " + path->display + " (Yes/No)?";
  } else if (switches->Has("va")) {
    question = "Delete all values under the registry key " + path->display + " (Yes/No)?";
  } else {
    value_name = switches->Has("v") ? Utf8ToUtf16(*switches->Value("v")) : std::u16string();
    RegistryValue existing;
    result = key.GetValue(*value_name, existing);
    if (result != Win32Error::kSuccess) return ReportError(context, result);
    const std::string shown = value_name->empty() ? "(Default)" : Utf16ToUtf8(*value_name);
    question = "Delete the registry value " + shown + " (Yes/No)?";
  }
  if (!switches->Has("f") && !Confirm(context, question)) {
    context.out() << kCancelled;
    return kExitSuccess;
  }

  if (whole_key) {
    key.Close();
    result = DeleteKey(registry, *path, switches->view);
  } else if (value_name) {
    result = key.DeleteValue(*value_name);
  } else {
    result = DeleteAllValues(registry, key);
  }
  if (result != Win32Error::kSuccess) return ReportError(context, result);
  context.out() << kSuccess;
  return kExitSuccess;
}

}  // namespace Zerapet::Vlmctl::reg
