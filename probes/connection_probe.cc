// IsInternetConnected: the machine's real interfaces, as WinINet's
// connected state reports a LAN.
#include "platform/network_connection.h"
#include "probes/internet_settings.h"
#include "probes/network_probes.h"

namespace Zerapet::System {

bool IsInternetConnected(std::uint32_t* flags) {
  const bool connected = Platform::HasRoutedAdapter();
  if (flags != nullptr) {
    std::uint32_t state = connected ? connection_flag::kLan : 0;
    if (IsProxyEnabled(nullptr) != 0) state |= connection_flag::kProxy;
    *flags = state;
  }
  return connected;
}

}  // namespace Zerapet::System
