// Whether the machine is on a network and which one: the connection state,
// name resolution to IPv4 addresses, and the reachability of a public web
// site and of the bank's configuration server. Free functions; a probe's
// failure is the answer 0 or an empty list, never an error of its own.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace Zerapet::System {

// The flags IsInternetConnected writes (WinINet's INTERNET_CONNECTION_*).
namespace connection_flag {
inline constexpr std::uint32_t kLan = 0x02;    // connected through a local network
inline constexpr std::uint32_t kProxy = 0x04;  // Internet Explorer uses a proxy
}  // namespace connection_flag

// The public web site probed when the setting names none.
inline constexpr std::u16string_view kDefaultPublicSiteUrl = u"https://www.baidu.com/";

// The setting naming the public web site: a REG_SZ value of this name
// under HKCU\Software\Zerapet\VlmAssistant\Settings.
inline constexpr std::u16string_view kPublicSiteUrlValue = u"PublicSiteUrl";

// True when an interface other than loopback is up with an address and a
// default route. `flags`, when given, receives connection_flag bits.
bool IsInternetConnected(std::uint32_t* flags = nullptr);

// The IPv4 addresses `host` stands for, in dotted form: a name (any
// alphabetic character) through the resolver, every address in its order;
// dotted text, when the address has a reverse name, the address itself.
// Otherwise, or when that finds nothing, the first A record of a DNS query
// for the text. Empty when nothing is found.
std::vector<std::string> ResolveHostIPv4(std::string_view host);

// The address the public probe fetches: the setting, else the default.
std::u16string PublicSiteUrl();

// Fetches `url` through the process's HTTP agent, throwing the body away:
// 1 when the server answered (any status, 404 included), 0 otherwise or
// when `stop` was requested.
std::uint32_t ProbeUrl(std::u16string_view url, std::stop_token stop = {});

// Runs ProbeUrl on a thread of its own and waits at most `time_limit_ms`:
// its answer when it ended in time, 0 when it did not (the request is then
// cancelled and frees the agent on its own) or when no thread could be
// made.
std::int32_t ProbeUrlWithin(std::u16string_view url, std::uint32_t time_limit_ms);

// ProbeUrlWithin the public web site: 1 reachable, 0 not or not in time.
std::int32_t ProbePublicSite(std::uint32_t time_limit_ms);

// ProbeUrlWithin the built-in address of the configuration document (never
// the "ConfigUrl" setting): 1 reachable, 0 not or not in time.
std::int32_t ProbeConfigServer(std::uint32_t time_limit_ms);

}  // namespace Zerapet::System
