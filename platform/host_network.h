// Who and where this machine is on the network: the real user's name, the
// host name's IPv4 address and the netmask of a local interface. Each answer
// is the empty text when the system cannot give it.
#pragma once

#include <string>
#include <string_view>

namespace Zerapet::Platform {

// The login name of the process's real user.
std::string CurrentUserName();

// The first IPv4 address that the host name resolves to, in dotted form.
// A loopback answer (a Linux host's 127.0.1.1) is replaced, as Windows never
// gives one, by the first IPv4 address of the first interface that is not
// a loopback one, when there is such an interface.
std::string HostIpv4Address();

// The netmask, in dotted form, of the interface whose first IPv4 address
// is exactly `address` (text compared as written, so "010.0.0.1" matches
// nothing). Loopback interfaces are not adapters and match nothing. When
// several interfaces match, the last one in the system's order wins.
std::string Ipv4NetmaskOf(std::string_view address);

}  // namespace Zerapet::Platform
