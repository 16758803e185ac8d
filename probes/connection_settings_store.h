// A connection's proxy settings read from and written to the emulated
// registry the way WinINet keeps them.
#pragma once

#include <string_view>

#include "common/error_codes.h"
#include "probes/connection_settings.h"

namespace Zerapet::System {

// The settings of `connection` (empty: the LAN settings,
// "DefaultConnectionSettings"). The Connections blob wins; without one the
// legacy values ProxyEnable, ProxyServer, ProxyOverride and AutoConfigURL
// give them. A damaged blob reads as a direct connection. E_FAIL when there
// is no environment root.
HResult ReadConnectionSettings(std::u16string_view connection, ConnectionSettings& out);

// Writes the blob of `connection` with its counter raised by one and, for
// the LAN settings, the legacy values beside it, in one transaction.
HResult WriteConnectionSettings(std::u16string_view connection, ConnectionSettings settings);

}  // namespace Zerapet::System
