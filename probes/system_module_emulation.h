// The system functions the emulated Windows carries out itself, by module
// and export name. ResolveExport hands them out when the module's image in
// the system folder lists the export.
#pragma once

#include <string_view>

#include "platform/shared_library.h"

namespace Zerapet::System {

// Null when the emulation has no such function.
Platform::ExportAddress FindEmulatedSystemFunction(std::u16string_view module_file,
                                                   std::string_view export_name);

}  // namespace Zerapet::System
