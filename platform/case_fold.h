// Windows compares file, registry and variable names without regard to the
// case of letters; this is the one upper-casing used for such comparisons.
#pragma once

#include <string>
#include <string_view>

namespace Zerapet::Platform {

char16_t UpcaseChar(char16_t unit);
std::u16string Upcase(std::u16string_view text);
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b);

}  // namespace Zerapet::Platform
