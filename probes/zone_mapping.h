// Internet Explorer's security manager over the emulated registry: which
// zone a URL belongs to, and the site-to-zone mappings under
// ...\Internet Settings\ZoneMap (Domains, EscDomains, Ranges,
// ProtocolDefaults) of the machine and of the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_codes.h"
#include "probes/url_for_zone.h"

namespace Zerapet::System {

inline constexpr std::uint32_t kZoneLocalMachine = 0;
inline constexpr std::uint32_t kZoneIntranet = 1;
inline constexpr std::uint32_t kZoneTrusted = 2;
inline constexpr std::uint32_t kZoneInternet = 3;
inline constexpr std::uint32_t kZoneRestricted = 4;

// SetZoneMapping's flags (SZM_*).
namespace zone_mapping_flag {
inline constexpr std::uint32_t kCreate = 0;
inline constexpr std::uint32_t kDelete = 1;
}  // namespace zone_mapping_flag

// SetZoneMapping's answer when the site is already mapped to another zone
// (HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)).
inline constexpr HResult kAlreadyMappedElsewhere = static_cast<HResult>(0x80070050u);

// MapUrlToZone: a mapping of the machine (which takes precedence) or of the
// user by site and scheme (the scheme's value, else "*"); then the intranet
// rules (a host name without dots, a host the proxy is bypassed for, a UNC
// server without dots), each as ZoneMap's switches allow; then the scheme's
// ProtocolDefaults entry; else the Internet zone. Local files are zone 0.
// E_INVALIDARG for a URL SplitUrlForZone refuses; E_FAIL without a root.
HResult MapUrlToZone(std::u16string_view url, std::uint32_t& zone);

// SetZoneMapping for the user: `pattern` is "[scheme://]host" where the host
// may start with "*." labels or be an IPv4 address. Creating answers
// kAlreadyMappedElsewhere when the user maps the same site and scheme to
// another zone, E_ACCESSDENIED when the zone requires server verification
// and the scheme is not https. Deleting removes the user's mapping to that
// zone (HRESULT of ERROR_FILE_NOT_FOUND when there is none). The machine's
// mappings are never changed.
HResult SetZoneMapping(std::uint32_t zone, std::u16string_view pattern, std::uint32_t flags);

// One site-to-zone mapping as stored.
struct ZoneMapping {
  bool machine_wide = false;  // HKLM, else HKCU
  std::string map;            // "Domains", "EscDomains" or "Ranges"
  std::string site;           // "www.example.com", "*.example.com", "10.0.0.1-20"
  std::string scheme;         // value name: "http", "https", "*", ...
  std::uint32_t zone = 0;
};

// Every mapping of the machine, then of the user.
std::vector<ZoneMapping> ListZoneMappings();

}  // namespace Zerapet::System
