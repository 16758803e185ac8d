// Registry names as Windows compares them: without regard to case, by the
// upper-cased fold of every UTF-16 unit (platform/case_fold.h); plus the byte
// forms they are stored in.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_codes.h"

namespace Zerapet::Platform::registry_impl {

// Longest key name component and value name, in UTF-16 units.
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;
// Deepest key Windows makes: 512 levels below a hive's top. Deeper keys are
// refused with ERROR_INVALID_PARAMETER.
inline constexpr std::size_t kMaxKeyDepth = 512;

bool NamesEqual(std::u16string_view a, std::u16string_view b);

// The fold as UTF-16 big-endian bytes: comparing these blobs byte by byte
// orders names as Windows orders subkeys (by upper-cased code units).
std::vector<std::uint8_t> FoldKey(std::u16string_view name);

// Splits a subkey path "A\B\C" into its components. Empty is no component.
// A single trailing backslash is ignored; a leading backslash or an empty
// component is ERROR_BAD_PATHNAME, a component longer than 255 units is
// ERROR_INVALID_PARAMETER.
Win32Error SplitSubkeyPath(std::u16string_view path, std::vector<std::u16string>& components);
std::u16string JoinPath(std::span<const std::u16string> components);

}  // namespace Zerapet::Platform::registry_impl
