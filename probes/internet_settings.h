// Internet Explorer's settings as the page checks and repairs them: zone
// security levels, trusted sites, the SSL and URL caches and the proxy.
// Free functions over the emulated registry; they hold no state (the SSL
// cache hook aside) and run on the calling thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/error_codes.h"

namespace Zerapet::System {

// The zone a zone argument stands for: 0, 1, 2 and 4 themselves, every other
// value the Internet zone (3).
std::uint32_t MapZoneArgument(std::int32_t zone);

// Level indexes 0-5 stand for custom, low, medium-low, medium, medium-high
// and high. Nothing is stored into an output whose template value is not one
// of those. E_POINTER when both outputs are null; otherwise the zone
// manager's HRESULT.
HResult GetZoneLevel(std::int32_t zone, std::int32_t* current_level,
                     std::int32_t* recommended_level);

// Sets the zone to the level's template (an index outside 0-5 keeps the
// current level) and copies that template's URL actions into the zone.
// The HRESULT of the last step made.
HResult SetZoneLevel(std::int32_t zone, std::int32_t level);

// The zone `url` belongs to, or -1 when it cannot be mapped.
std::int32_t GetUrlZone(std::u16string_view url);

// Maps `url` to Trusted sites: a mapping of the user to another zone is
// moved; while the zone requires https, the requirement is lifted for this
// one site and restored. Mappings of the machine are never removed (they
// still win over the user's mapping).
bool AddTrustedSite(std::u16string_view url);

// Empties the TLS session cache of the process's HTTP agent, so the next
// connection to any server makes a full handshake. False when the agent
// cannot be made.
bool ClearSslCache(const char16_t* target_name);

// ClearIECache's flags.
namespace clear_cache_flag {
inline constexpr std::uint32_t kHistory = 0x1;
inline constexpr std::uint32_t kTemporaryFiles = 0x2;
inline constexpr std::uint32_t kCookies = 0x4;
}  // namespace clear_cache_flag

// Clears the user's history (kHistory) and URL cache entries: with
// kTemporaryFiles or kCookies, every cache group goes with its entries and
// so do sparse, edited and sticky entries; normal entries only with
// kTemporaryFiles, cookies only with kCookies. Failures are ignored; the
// answer is always 0.
std::int32_t ClearIECache(std::uint32_t flags);

// 1 when `connection` (null: the LAN settings) uses a proxy server or a
// configuration script, 0 otherwise (automatic detection alone does not
// count) or on failure.
std::int32_t IsProxyEnabled(const char16_t* connection);

}  // namespace Zerapet::System
