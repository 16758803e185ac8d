#include "probes/internet_settings_registry.h"

#include "common/utf16_bytes.h"
#include "platform/current_environment.h"

namespace Zerapet::System::internet_settings_registry {

using Platform::RegistryKey;
using Platform::RegistryRoot;
using Platform::RegistryValue;
using Platform::RegType;

Platform::Registry* CurrentRegistry() {
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  return root == nullptr ? nullptr : &root->registry();
}

Win32Error OpenKey(RegistryRoot root, std::u16string_view subkey, RegistryKey& out) {
  Platform::Registry* registry = CurrentRegistry();
  if (registry == nullptr) return Win32Error::kInvalidHandle;
  const std::uint32_t access =
      Platform::reg_access::kAllAccess | (root == RegistryRoot::kLocalMachine ? kMachineView : 0);
  return registry->OpenKey(root, subkey, access, out);
}

Win32Error CreateUserKey(std::u16string_view subkey, RegistryKey& out) {
  Platform::Registry* registry = CurrentRegistry();
  if (registry == nullptr) return Win32Error::kInvalidHandle;
  return registry->CreateKey(RegistryRoot::kCurrentUser, subkey, Platform::reg_access::kAllAccess,
                             out);
}

std::optional<std::uint32_t> ReadDword(const RegistryKey& key, std::u16string_view name) {
  RegistryValue value;
  if (key.GetValue(name, value) != Win32Error::kSuccess || value.data.size() < 4) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value.data[0]) |
         static_cast<std::uint32_t>(value.data[1]) << 8 |
         static_cast<std::uint32_t>(value.data[2]) << 16 |
         static_cast<std::uint32_t>(value.data[3]) << 24;
}

std::optional<std::u16string> ReadString(const RegistryKey& key, std::u16string_view name) {
  RegistryValue value;
  if (key.GetValue(name, value) != Win32Error::kSuccess ||
      (value.type != RegType::kSz && value.type != RegType::kExpandSz)) {
    return std::nullopt;
  }
  std::u16string text = Utf16FromLeBytes(value.data);
  if (const auto end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
  return text;
}

std::optional<std::uint32_t> ReadUserOrMachineDword(std::u16string_view subkey,
                                                    std::u16string_view name) {
  for (const RegistryRoot root : {RegistryRoot::kCurrentUser, RegistryRoot::kLocalMachine}) {
    RegistryKey key;
    if (OpenKey(root, subkey, key) != Win32Error::kSuccess) continue;
    if (const auto value = ReadDword(key, name)) return value;
  }
  return std::nullopt;
}

}  // namespace Zerapet::System::internet_settings_registry
