// Result codes of script calls that the bridge and its hosts answer.
#pragma once

#include "common/error_codes.h"

namespace Zerapet::UI {

// DISP_E_UNKNOWNNAME: the page (or object) has no member of that name.
inline constexpr HResult kDispUnknownName = static_cast<HResult>(0x80020006u);
// DISP_E_TYPEMISMATCH: a value is not of the kind needed.
inline constexpr HResult kDispTypeMismatch = static_cast<HResult>(0x80020005u);

}  // namespace Zerapet::UI
