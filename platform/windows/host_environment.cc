// The process's environment block through GetEnvironmentVariableW, as UTF-8.
#include "platform/host_environment.h"

#include <windows.h>

#include <string_view>

#include "common/utf.h"

namespace Zerapet::Platform {

// Retries the lookup with a growing buffer until the value fits; an unset variable gives nullopt,
// one set to nothing an empty string.
std::optional<std::string> HostEnvironmentVariable(const char* name) {
  const std::u16string wide_name = Utf8ToUtf16(name);
  const auto* name_pointer = reinterpret_cast<const wchar_t*>(wide_name.c_str());
  std::u16string value(64, u'\0');
  for (;;) {
    // Cleared because an empty value also answers 0, and an older ERROR_ENVVAR_NOT_FOUND would
    // then look like this call's.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(
        name_pointer, reinterpret_cast<wchar_t*>(value.data()), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // Too small: the length answered counts the terminator.
    if (length >= value.size()) {
      // A 100-character value answers 101 here, then 100 on the second pass.
      value.resize(length);
      continue;
    }
    value.resize(length);
    return Utf16ToUtf8(value);
  }
}

}  // namespace Zerapet::Platform
