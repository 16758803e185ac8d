// Whether the (emulated) machine has a COM class: its CLSID key under
// HKLM\SOFTWARE\Classes in the machine's native view, where Windows keeps
// the registrations of its own system components.
#pragma once

#include <string_view>

#include "common/error_codes.h"

namespace Zerapet::System {

// REGDB_E_CLASSNOTREG: what CoCreateInstance answers for a class the
// machine has not registered.
inline constexpr HResult kClassNotRegistered = static_cast<HResult>(0x80040154u);

// `clsid` in registry form, "{304CE942-6E39-40D8-943A-B913C40C9CD4}".
bool IsComClassRegistered(std::u16string_view clsid);

}  // namespace Zerapet::System
