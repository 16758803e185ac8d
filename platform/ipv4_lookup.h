// The first IPv4 address the system's resolver gives for a host name, the
// way a proxy configuration script's dnsResolve asks for it.
#pragma once

#include <string>
#include <string_view>

namespace Zerapet::Platform {

// The first IPv4 address of `host` (a name or dotted text) in dotted form,
// as getaddrinfo orders them; empty when it has none or cannot be resolved.
std::string FirstIpv4Address(std::string_view host);

}  // namespace Zerapet::Platform
