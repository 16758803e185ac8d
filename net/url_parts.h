// Splitting an absolute http or https address into the parts a request
// needs, with the component sizes the agent gives WinHttpCrackUrl.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Zerapet::Network {

// Room for each component, terminator included, as the agent's buffers have
// it; a component that does not fit makes the whole split fail.
inline constexpr std::size_t kSchemeChars = 10;
inline constexpr std::size_t kHostChars = 100;
inline constexpr std::size_t kPathChars = 512;
inline constexpr std::size_t kExtraChars = 512;

struct UrlParts {
  std::u16string scheme;  // as written ("HTTPS" stays upper case)
  std::u16string host;    // without user name, password or port
  std::uint16_t port = 0;
  std::u16string path;   // from the first "/" up to "?" or "#"; may be empty
  std::u16string extra;  // the query and fragment, starting with "?" or "#"
  bool secure = false;   // the scheme is https
};

// Splits `url`, which must start with "http://" or "https://" in any case.
// The port is the one written, else 80 or 443 by scheme. Nothing when the
// address is not of that form, a port is not a number from 1 to 65535, or a
// component exceeds its room.
std::optional<UrlParts> CrackUrl(std::u16string_view url);

// True when `url` starts with "http://" or "https://", case ignored.
bool IsAbsoluteWebUrl(std::u16string_view url);

}  // namespace Zerapet::Network
