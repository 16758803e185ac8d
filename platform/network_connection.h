// Whether this machine is connected to a network, from its real interfaces
// and routing table (those of the process's network namespace).
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace Zerapet::Platform {

// True when an interface other than loopback is up with a carrier, holds an
// IPv4 or IPv6 address, and carries a default route: a LAN through which
// other networks can be reached.
bool HasRoutedAdapter();

// The interfaces of the usable default routes in the text of
// /proc/net/route (IPv4: destination and mask 0, route up).
std::set<std::string> DefaultRouteInterfacesIpv4(std::string_view proc_net_route);

// The interfaces of the usable default routes in the text of
// /proc/net/ipv6_route (::/0, route up, not a reject route).
std::set<std::string> DefaultRouteInterfacesIpv6(std::string_view proc_net_ipv6_route);

}  // namespace Zerapet::Platform
