#include "probes/system_module_emulation.h"

#include <array>
#include <cstdint>
#include <optional>

#include "platform/case_fold.h"
#include "platform/current_environment.h"
#include "platform/fs_redirection.h"
#include "probes/resolve_export.h"

namespace Zerapet::System {
namespace {

// The emulation's own machine key, in the 64-bit view.
constexpr std::u16string_view kEmulatedMachineKey = u"SOFTWARE\\Zerapet\\Emulation\\Machine";

}  // namespace

std::optional<std::uint32_t> ReadEmulatedMachineFact(std::u16string_view name) {
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return std::nullopt;
  Platform::RegistryKey key;
  if (root->registry().OpenKey(Platform::RegistryRoot::kLocalMachine, kEmulatedMachineKey,
                               Platform::reg_access::kRead | Platform::reg_access::kWow64_64Key,
                               key) != Win32Error::kSuccess) {
    return std::nullopt;
  }
  Platform::RegistryValue value;
  if (key.GetValue(name, value) != Win32Error::kSuccess ||
      value.type != Platform::RegType::kDword || value.data.size() != 4) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value.data[0] | value.data[1] << 8 | value.data[2] << 16) |
         static_cast<std::uint32_t>(value.data[3]) << 24;
}

namespace {

// GetProductInfo: the edition the machine was installed as; 0
// (PRODUCT_UNDEFINED) when the machine records none.
bool GetProductInfo(std::uint32_t /*os_major*/, std::uint32_t /*os_minor*/,
                    std::uint32_t /*sp_major*/, std::uint32_t /*sp_minor*/,
                    std::uint32_t* product_type) {
  if (product_type == nullptr) return false;
  *product_type = ReadEmulatedMachineFact(u"ProductInfoType").value_or(0);
  return true;
}

// IsWow64Process for the current process.
bool IsWow64Process(bool* wow64) {
  if (wow64 == nullptr) return false;
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  *wow64 =
      root != nullptr && root->settings().machine_is_64bit && root->settings().process_is_32bit;
  return true;
}

bool Wow64DisableFsRedirection(bool* old_state) {
  if (old_state == nullptr) return false;
  *old_state = Platform::SetFsRedirectionForThisThread(false);
  return true;
}

bool Wow64RevertFsRedirection(bool old_state) {
  Platform::SetFsRedirectionForThisThread(old_state);
  return true;
}

struct EmulatedFunction {
  std::u16string_view module;
  std::string_view name;
  ExportAddress address;
};

const std::array<EmulatedFunction, 4>& EmulatedFunctions() {
  static const std::array<EmulatedFunction, 4> functions = {{
      {u"kernel32.dll", "GetProductInfo",
       reinterpret_cast<ExportAddress>(static_cast<GetProductInfoFunction>(&GetProductInfo))},
      {u"kernel32.dll", "IsWow64Process",
       reinterpret_cast<ExportAddress>(static_cast<IsWow64ProcessFunction>(&IsWow64Process))},
      {u"kernel32.dll", "Wow64DisableWow64FsRedirection",
       reinterpret_cast<ExportAddress>(
           static_cast<Wow64DisableFsRedirectionFunction>(&Wow64DisableFsRedirection))},
      {u"kernel32.dll", "Wow64RevertWow64FsRedirection",
       reinterpret_cast<ExportAddress>(
           static_cast<Wow64RevertFsRedirectionFunction>(&Wow64RevertFsRedirection))},
  }};
  return functions;
}

}  // namespace

Platform::ExportAddress FindEmulatedSystemFunction(std::u16string_view module_file,
                                                   std::string_view export_name) {
  for (const EmulatedFunction& function : EmulatedFunctions()) {
    if (function.name == export_name &&
        Platform::EqualsIgnoringCase(function.module, module_file)) {
      return function.address;
    }
  }
  return nullptr;
}

}  // namespace Zerapet::System
