// Conversions between UTF-16 and the narrow text of a Windows code page
// (936 for Simplified Chinese, 1252 for Western, 65001 for UTF-8, ...),
// through iconv.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Zerapet::Platform {

inline constexpr std::uint32_t kCodePageUtf8 = 65001;

// False when the code page has no converter here.
bool IsCodePageSupported(std::uint32_t code_page);

// Bytes that the code page cannot decode become U+FFFD, and characters it
// cannot encode become "?", as Windows' default conversions do. An
// unsupported code page converts as ASCII under the same rules.
std::u16string CodePageToUtf16(std::string_view text, std::uint32_t code_page);
std::string Utf16ToCodePage(std::u16string_view text, std::uint32_t code_page);

}  // namespace Zerapet::Platform
