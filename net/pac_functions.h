// The functions a proxy configuration script may call, written in
// JavaScript and run before the script. Name resolution is left to two
// native functions that the script's host defines first:
//   __vlmResolve(host)     the first IPv4 address of host, "" when none
//   __vlmMyIpAddress("")   this machine's IPv4 address, "" when unknown
#pragma once

#include <string_view>

namespace Zerapet::Network {

inline constexpr const char* kPacResolveNative = "__vlmResolve";
inline constexpr const char* kPacMyIpAddressNative = "__vlmMyIpAddress";

// isPlainHostName, dnsDomainIs, localHostOrDomainIs, isResolvable, isInNet,
// dnsResolve, myIpAddress, dnsDomainLevels, shExpMatch, weekdayRange,
// dateRange, timeRange and alert.
std::string_view PacFunctionsScript();

}  // namespace Zerapet::Network
