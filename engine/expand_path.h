// Expanding the environment variables of a path from the configuration
// document, as the check/fix objects do before they look at a file.
#pragma once

#include <string>
#include <string_view>

namespace Zerapet::Assistant {

// The text with its %VARIABLES% expanded in the current environment, into a
// buffer of 260 UTF-16 units as Windows callers size it. An empty text is
// answered as it is. An expansion that does not fit the buffer answers the
// empty text, so that a path cut short never names another file.
std::u16string ExpandPath(std::u16string_view path);

}  // namespace Zerapet::Assistant
