// The one road by which the configuration load fetches a web address.
#pragma once

#include <string>
#include <string_view>

#include "common/error_codes.h"

namespace Zerapet::Network {

// The error an unreachable server gives (ERROR_WINHTTP_CANNOT_CONNECT).
inline constexpr std::uint32_t kWinHttpCannotConnect = 12029;

// Fetches `url` into `bytes` (replaced). 0 when the server answered, even
// with an error status (the body is then empty); the transfer's error as an
// HRESULT otherwise.
HResult FetchIntoMemory(std::u16string_view url, std::string& bytes);

}  // namespace Zerapet::Network
