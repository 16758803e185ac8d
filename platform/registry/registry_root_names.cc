// Names of the predefined keys, long and short, and splitting of full paths.
#include <array>

#include "platform/registry/registry.h"
#include "platform/registry/registry_names.h"

namespace Zerapet::Platform {
namespace {

struct RootNames {
  RegistryRoot root;
  std::u16string_view long_name;
  std::u16string_view short_name;
};

constexpr std::array<RootNames, 5> kRootNames = {{
    {RegistryRoot::kClassesRoot, u"HKEY_CLASSES_ROOT", u"HKCR"},
    {RegistryRoot::kCurrentUser, u"HKEY_CURRENT_USER", u"HKCU"},
    {RegistryRoot::kLocalMachine, u"HKEY_LOCAL_MACHINE", u"HKLM"},
    {RegistryRoot::kUsers, u"HKEY_USERS", u"HKU"},
    {RegistryRoot::kCurrentConfig, u"HKEY_CURRENT_CONFIG", u"HKCC"},
}};

const RootNames* Find(RegistryRoot root) {
  for (const auto& names : kRootNames) {
    if (names.root == root) return &names;
  }
  return nullptr;
}

}  // namespace

std::u16string_view RegistryRootName(RegistryRoot root) {
  const RootNames* names = Find(root);
  return names != nullptr ? names->long_name : std::u16string_view();
}

std::u16string_view RegistryRootShortName(RegistryRoot root) {
  const RootNames* names = Find(root);
  return names != nullptr ? names->short_name : std::u16string_view();
}

bool ParseRegistryRoot(std::u16string_view name, RegistryRoot& root) {
  for (const auto& names : kRootNames) {
    if (registry_impl::NamesEqual(name, names.long_name) ||
        registry_impl::NamesEqual(name, names.short_name)) {
      root = names.root;
      return true;
    }
  }
  return false;
}

bool SplitRegistryPath(std::u16string_view path, RegistryRoot& root, std::u16string& subkey) {
  const std::size_t separator = path.find(u'\\');
  if (!ParseRegistryRoot(path.substr(0, separator), root)) return false;
  subkey = separator == std::u16string_view::npos ? std::u16string()
                                                  : std::u16string(path.substr(separator + 1));
  return true;
}

}  // namespace Zerapet::Platform
