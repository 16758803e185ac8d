// HKLM\SYSTEM\CurrentControlSet and the ControlSetNNN keys.
//
// On Windows CurrentControlSet is a link, made at start-up, to the
// ControlSetNNN that HKLM\SYSTEM\Select "Current" names; what is written
// through one shows through the other. In the emulation CurrentControlSet is
// a plain key, so paths under the current ControlSetNNN are rewritten to it
// where .reg files come in.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"

namespace Zerapet::Platform {

// Where Windows keeps the number of the current control set.
inline constexpr std::u16string_view kSelectKey = u"SYSTEM\\Select";
inline constexpr std::u16string_view kSelectCurrentValue = u"Current";

// The control set a machine without a valid Select "Current" runs.
inline constexpr std::uint32_t kDefaultControlSet = 1;

// A "Current" value as Windows keeps it: a REG_DWORD from 1 to 999.
std::optional<std::uint32_t> ControlSetNumber(const RegistryValue& value);

// HKLM\SYSTEM\Select "Current" of `registry`, when valid.
std::optional<std::uint32_t> CurrentControlSetOfRegistry(Registry& registry);

// Rewrites an operation on HKLM\SYSTEM\ControlSet<current>[\...] to
// HKLM\SYSTEM\CurrentControlSet[\...]; true when it was rewritten.
bool MapCurrentControlSet(RegFileOperation& operation, std::uint32_t current);

}  // namespace Zerapet::Platform
