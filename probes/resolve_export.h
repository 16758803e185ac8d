// Finding a function by module and export name at run time, as programs do
// for system functions that not every Windows offers.
#pragma once

#include <string_view>

#include "platform/shared_library.h"

namespace Zerapet::System {

using Platform::ExportAddress;

// The function `export_name` of the module `module_name` (".dll" is implied
// when the name has no extension), or null. A module of the emulated
// Windows' system folder answers the exports its image lists, carried out by
// the emulation; any other module is a dynamic library of the host, loaded
// when it is not loaded yet and kept loaded.
ExportAddress ResolveExport(std::u16string_view module_name, std::string_view export_name);

// The function types of the emulated system functions (the calling
// process is always the current one).
using GetProductInfoFunction = bool (*)(std::uint32_t os_major, std::uint32_t os_minor,
                                        std::uint32_t sp_major, std::uint32_t sp_minor,
                                        std::uint32_t* product_type);
using IsWow64ProcessFunction = bool (*)(bool* wow64);
using Wow64DisableFsRedirectionFunction = bool (*)(bool* old_state);
using Wow64RevertFsRedirectionFunction = bool (*)(bool old_state);

// The export converted to its function type (null stays null).
template <typename Function>
Function ResolveExportAs(std::u16string_view module_name, std::string_view export_name) {
  return reinterpret_cast<Function>(ResolveExport(module_name, export_name));
}

}  // namespace Zerapet::System
