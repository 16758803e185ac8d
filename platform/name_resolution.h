// The system resolver, asked for IPv4 addresses: the hosts file and DNS as
// /etc/nsswitch.conf and /etc/resolv.conf configure them. Addresses are
// 4 bytes in network order; text is dotted decimal ("10.0.0.1").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Zerapet::Platform {

using Ipv4Address = std::array<std::uint8_t, 4>;

// "a.b.c.d" with each byte in decimal.
std::string Ipv4Text(const Ipv4Address& address);

// The address of `text` as inet_addr reads it (decimal, octal and
// hexadecimal parts, 1 to 4 of them); nothing for anything else and, as
// inet_addr's INADDR_NONE, for 255.255.255.255. The text ends at its first
// null character.
std::optional<Ipv4Address> ParseIpv4Literal(std::string_view text);

// Every IPv4 address `name` resolves to (getaddrinfo), in the resolver's
// order; empty when it resolves to none. The name ends at its first null
// character.
std::vector<Ipv4Address> ResolveNameIpv4(std::string_view name);

// True when the address has a name: the hosts file or a DNS PTR record.
bool HasReverseName(const Ipv4Address& address);

// The address of the first A record in the answer section of a DNS
// `message` for the class IN; nothing when the message cannot be read or
// holds no such record.
std::optional<Ipv4Address> FirstARecordOf(std::span<const std::uint8_t> message);

// Sends a DNS query of type A for `name` to the configured name servers
// (res_nquery, the search list not applied) and answers FirstARecordOf the
// reply; nothing when the query fails or finds nothing.
std::optional<Ipv4Address> QueryFirstARecord(std::string_view name);

}  // namespace Zerapet::Platform
