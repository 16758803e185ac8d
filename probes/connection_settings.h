// Internet Explorer's proxy settings as Windows keeps them: the per-user
// values under HKCU\...\Internet Settings (ProxyEnable, ProxyServer,
// ProxyOverride, AutoConfigURL) and the binary Connections values
// (DefaultConnectionSettings for the LAN, one value per dial-up connection)
// that WinINet reads first.
//
// Parsing is kept apart from reading: the blob, the server list and the
// bypass list are parsed from bytes and text here; connection_settings_store
// reads them from the emulated registry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Zerapet::System {

// Connection flags (PROXY_TYPE_*), as the blob and the per-connection
// options carry them.
namespace proxy_type {
inline constexpr std::uint32_t kDirect = 0x1;
inline constexpr std::uint32_t kProxy = 0x2;
inline constexpr std::uint32_t kAutoProxyUrl = 0x4;
inline constexpr std::uint32_t kAutoDetect = 0x8;
}  // namespace proxy_type

// One connection's settings. The texts are the ANSI bytes the blob holds
// (WinINet writes them in the system code page; in practice ASCII).
struct ConnectionSettings {
  std::uint32_t version = 0x46;  // 0x3C by Internet Explorer 6, 0x46 by 7 and later
  std::uint32_t counter = 0;     // raised by every write
  std::uint32_t flags = proxy_type::kDirect;
  std::string proxy_server;  // ProxyServer's form: "host:port" or "http=h:p;https=h:p"
  std::string proxy_bypass;  // ProxyOverride's form: "*.example.com;<local>"
  std::string auto_config_url;
  // What follows the three texts (auto-detection state), kept as read so a
  // rewrite changes nothing else.
  std::vector<std::uint8_t> tail;
};

// Parses a DefaultConnectionSettings blob: version, counter and flags
// (32-bit little-endian each), then three texts each preceded by its 32-bit
// length. Nothing when the blob is shorter than its fields say.
std::optional<ConnectionSettings> ParseConnectionSettings(std::span<const std::uint8_t> blob);

// The blob of `settings`, byte for byte as ParseConnectionSettings reads it.
// A settings record without a tail gets the 32 zero bytes Windows writes.
std::vector<std::uint8_t> SerializeConnectionSettings(const ConnectionSettings& settings);

// The proxy named for `scheme` in a ProxyServer text: a bare "host:port"
// serves every scheme; the per-scheme form "http=h:p;https=h:p" names one
// per scheme (matched without regard to case). Empty when none is named.
std::string ProxyForScheme(std::string_view proxy_server, std::string_view scheme);

// Whether `host` (optionally with ":port") matches the bypass list: entries
// are separated by ';' (or blanks), "*" matches any run of characters,
// matching ignores case, an entry may carry a "scheme://" prefix, and
// "<local>" matches every host name without a dot.
bool BypassesProxy(std::string_view proxy_bypass, std::string_view scheme, std::string_view host,
                   std::uint16_t port);

// How a request for scheme://host:port goes out under `settings`, in
// WinINet's order: a configuration script named by the settings is asked
// first (its answer, or its failure, is the caller's: the fixed proxy is the
// fall-back); then the fixed proxy for the scheme unless the bypass list
// names the host; else directly. Automatic detection finds no script here
// (there is no WPAD server on the emulated network).
struct ProxyChoice {
  enum class Kind : std::uint8_t { kDirect, kProxy, kScript };
  Kind kind = Kind::kDirect;
  std::string proxy;       // kProxy: "host:port"; kScript: the fall-back proxy, if any
  std::string script_url;  // kScript
};
ProxyChoice ChooseProxy(const ConnectionSettings& settings, std::string_view scheme,
                        std::string_view host, std::uint16_t port);

// Wildcard match without regard to ASCII case: '*' matches any run
// (possibly empty) of characters.
bool WildcardMatch(std::string_view pattern, std::string_view text);

}  // namespace Zerapet::System
