// The system functions the emulated Windows carries out itself, by module
// and export name. ResolveExport hands them out when the module's image in
// the system folder lists the export.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/shared_library.h"

namespace Zerapet::System {

// A fact Windows answers from the kernel rather than from the registry
// (GetVersionEx's suite mask, GetProductInfo's type, the SM_SERVERR2 metric):
// a REG_DWORD under the emulation's own machine key of the current
// environment; nothing when it is missing.
std::optional<std::uint32_t> ReadEmulatedMachineFact(std::u16string_view name);

// Null when the emulation has no such function.
Platform::ExportAddress FindEmulatedSystemFunction(std::u16string_view module_file,
                                                   std::string_view export_name);

}  // namespace Zerapet::System
