// Conversions between UTF-8 and UTF-16 text.
#pragma once

#include <string>
#include <string_view>

namespace Zerapet {

// Invalid input (bad or truncated UTF-8 sequences, overlong forms, surrogates
// encoded in UTF-8, unpaired UTF-16 surrogates) becomes U+FFFD, as Windows'
// converters do; the conversions never fail.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Appends the UTF-8 encoding of one code point (U+FFFD for values that are
// not scalar values).
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace Zerapet
