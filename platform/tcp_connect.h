// Whether a TCP connection to a host can be made: a connection is opened
// and closed again, nothing is sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace Zerapet::Platform {

// How long Windows' connect waits for an answer before it gives up (the
// first SYN and two retransmissions).
inline constexpr std::chrono::milliseconds kWindowsConnectTimeout{21000};

// Resolves `host` (a name or an address) and connects to `port` at each of
// its addresses in the resolver's order until one connection is made,
// within `limit` in all. False when none can be made.
bool CanConnectTcp(std::string_view host, std::uint16_t port, std::chrono::milliseconds limit);

}  // namespace Zerapet::Platform
