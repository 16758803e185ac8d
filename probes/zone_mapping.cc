/*
 * Answers which security zone a URL falls in, and edits and lists the stored mappings that decide
 * it. MapUrlToZone splits the URL, looks for a mapping through FindMapping, and only without one
 * tries the intranet rules and the protocol defaults. SetZoneMapping turns its text into a
 * MappingPattern, then creates or deletes that pattern's value inside a registry transaction, in
 * the user's hive only. Lookup and editing share DomainMapName and the key layout, domain key then
 * prefix subkey, so a change to one side must be made to the other. The public functions check
 * CurrentRegistry first, because helpers use its pointer unchecked.
 */
#include "probes/zone_mapping.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "common/utf.h"
#include "probes/connection_settings.h"
#include "probes/connection_settings_store.h"
#include "probes/internet_settings_registry.h"
#include "probes/zone_manager.h"

namespace Zerapet::System {
namespace {

namespace isr = internet_settings_registry;
using Platform::RegistryKey;
using Platform::RegistryRoot;
using Platform::RegistryValue;

// Holds the address pattern of a Ranges subkey; the DWORD values beside it are named by scheme.
constexpr std::u16string_view kRangeValue = u":Range";
// Second-level labels under a two-letter country domain that are part of
// the registered domain ("bank.com.cn", not "com.cn").
constexpr std::array<std::string_view, 7> kGenericSecondLevels = {"ac",  "co",  "com", "edu",
                                                                  "gov", "net", "org"};
constexpr std::uint32_t kIeHardenOn = 1;

// The cast to unsigned char matters: std::tolower is undefined for a negative char, which a UTF-8
// byte above 0x7F can be.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Empty labels are kept: "a..b" gives "a", "" and "b", and an empty host gives one empty label, so
// the result is never empty. ParsePattern needs to see them to refuse such a host.
std::vector<std::string> SplitLabels(std::string_view host) {
  std::vector<std::string> labels;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    // On the last label `dot` is npos, and substr clips the oversized count to the end of the
    // text.
    labels.emplace_back(host.substr(start, dot - start));
    if (dot == std::string_view::npos) return labels;
    start = dot + 1;
  }
}

std::string JoinLabels(const std::vector<std::string>& labels, std::size_t begin, std::size_t end) {
  std::string joined;
  for (std::size_t i = begin; i < end; ++i) {
    if (!joined.empty()) joined += '.';
    joined += labels[i];
  }
  return joined;
}

bool ParseOctet(std::string_view text, std::uint32_t& out) {
  // At most three characters, so the number cannot overflow; the tests below refuse "1a" by its
  // unread rest and 256 to 999 by value.
  if (text.empty() || text.size() > 3) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size() && out <= 255;
}

std::optional<std::array<std::uint32_t, 4>> ParseIpv4(std::string_view host) {
  const auto labels = SplitLabels(host);
  if (labels.size() != 4) return std::nullopt;
  std::array<std::uint32_t, 4> octets{};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!ParseOctet(labels[i], octets[i])) return std::nullopt;
  }
  return octets;
}

// A Ranges entry: each octet is "N", "N-M" or "*".
bool RangeMatches(std::string_view range, const std::array<std::uint32_t, 4>& address) {
  const auto parts = SplitLabels(range);
  if (parts.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string_view part = parts[i];
    if (part == "*") continue;
    const std::size_t dash = part.find('-');
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    // Without a dash, `dash` is npos and substr takes the whole part; "N" then becomes the range N
    // to N.
    if (!ParseOctet(part.substr(0, dash), low)) return false;
    high = low;
    if (dash != std::string_view::npos && !ParseOctet(part.substr(dash + 1), high)) return false;
    if (address[i] < low || address[i] > high) return false;
  }
  return true;
}

std::u16string MapKeyPath(std::u16string_view map) {
  return std::u16string(isr::kZoneMapKey) + u"\\" + std::u16string(map);
}

// The scheme's own value, else "*".
std::optional<std::uint32_t> SchemeValue(const RegistryKey& key, std::string_view scheme) {
  // Presence decides, not the number: a stored zone 0 is returned and does not fall through to
  // "*".
  if (auto zone = isr::ReadDword(key, Utf8ToUtf16(scheme))) return zone;
  return isr::ReadDword(key, u"*");
}

// Hands back the name and reports through `status`, which the callers' index loops test to find
// the end of the list.
std::u16string SubkeyName(const RegistryKey& key, std::uint32_t index, Win32Error& status) {
  std::u16string name;
  status = key.EnumKey(index, name);
  return name;
}

// Domains (or EscDomains) of one hive: the most specific domain key first
// (the whole host), within it the exact subkey before wildcard ones.
std::optional<std::uint32_t> FindDomainMapping(RegistryRoot root, std::u16string_view map,
                                               const std::vector<std::string>& labels,
                                               std::string_view scheme) {
  RegistryKey domains;
  if (isr::OpenKey(root, MapKeyPath(map), domains) != Win32Error::kSuccess) return std::nullopt;
  Platform::Registry* registry = isr::CurrentRegistry();
  for (std::size_t split = 0; split < labels.size(); ++split) {
    RegistryKey domain;
    if (registry->OpenKey(domains, Utf8ToUtf16(JoinLabels(labels, split, labels.size())),
                          Platform::reg_access::kRead, domain) != Win32Error::kSuccess) {
      continue;
    }
    // No prefix is left to look up in subkeys. A domain key's own values count for that exact host
    // only; for a longer host only its subkeys are read.
    if (split == 0) {
      if (auto zone = SchemeValue(domain, scheme)) return zone;
      continue;
    }
    const std::string prefix = JoinLabels(labels, 0, split);
    RegistryKey exact;
    if (registry->OpenKey(domain, Utf8ToUtf16(prefix), Platform::reg_access::kRead, exact) ==
        Win32Error::kSuccess) {
      if (auto zone = SchemeValue(exact, scheme)) return zone;
    }
    Win32Error status = Win32Error::kSuccess;
    for (std::uint32_t index = 0;; ++index) {
      const std::string name = Utf16ToUtf8(SubkeyName(domain, index, status));
      if (status != Win32Error::kSuccess) break;
      // Names without a star are skipped, as the exact subkey was tried above. Among several
      // matching wildcards the first in enumeration order that has a value for the scheme wins.
      if (name.find('*') == std::string::npos || !WildcardMatch(name, prefix)) continue;
      RegistryKey wildcard;
      if (registry->OpenKey(domain, Utf8ToUtf16(name), Platform::reg_access::kRead, wildcard) ==
          Win32Error::kSuccess) {
        if (auto zone = SchemeValue(wildcard, scheme)) return zone;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> FindRangeMapping(RegistryRoot root,
                                              const std::array<std::uint32_t, 4>& address,
                                              std::string_view scheme) {
  RegistryKey ranges;
  if (isr::OpenKey(root, MapKeyPath(u"Ranges"), ranges) != Win32Error::kSuccess) {
    return std::nullopt;
  }
  Win32Error status = Win32Error::kSuccess;
  for (std::uint32_t index = 0;; ++index) {
    const std::u16string name = SubkeyName(ranges, index, status);
    // The way out without a match: any status but success, the end of the list included, ends the
    // search in this hive.
    if (status != Win32Error::kSuccess) return std::nullopt;
    RegistryKey range;
    if (isr::CurrentRegistry()->OpenKey(ranges, name, Platform::reg_access::kRead, range) !=
        Win32Error::kSuccess) {
      continue;
    }
    const auto text = isr::ReadString(range, kRangeValue);
    // A matching range with neither the scheme's value nor "*" does not stop the search; a later
    // range may still answer.
    if (text && RangeMatches(Utf16ToUtf8(*text), address)) {
      if (auto zone = SchemeValue(range, scheme)) return zone;
    }
  }
}

// Under Internet Explorer's Enhanced Security Configuration the sites live
// in EscDomains.
std::u16string_view DomainMapName() {
  // Only the exact value 1 selects EscDomains; a missing value counts as 0. Lookup, creation and
  // deletion all ask here, so a mapping stored in one mode is not consulted in the other.
  return isr::ReadUserOrMachineDword(isr::kZoneMapKey, u"IEHarden").value_or(0) == kIeHardenOn
             ? u"EscDomains"
             : u"Domains";
}

std::optional<std::uint32_t> FindMapping(const UrlForZone& url) {
  const auto address = ParseIpv4(url.host);
  const auto labels = SplitLabels(url.host);
  const std::u16string_view map = DomainMapName();
  // The machine's hive comes first, so its mapping hides the user's for the same URL. An IPv4 host
  // is looked up among the Ranges only, any other host among the domains only.
  for (const RegistryRoot root : {RegistryRoot::kLocalMachine, RegistryRoot::kCurrentUser}) {
    auto zone = address ? FindRangeMapping(root, *address, url.scheme)
                        : FindDomainMapping(root, map, labels, url.scheme);
    if (zone) return zone;
  }
  return std::nullopt;
}

bool ZoneMapSwitch(std::u16string_view name) {
  // ProxyBypass, IntranetName and UNCAsIntranet are on unless set to 0.
  return isr::ReadUserOrMachineDword(isr::kZoneMapKey, name).value_or(1) != 0;
}

bool BypassedProxyHost(const UrlForZone& url) {
  ConnectionSettings settings;
  // A failed read, or settings without the proxy flag, mean that there is no proxy to bypass, so
  // this rule does not make the host intranet.
  if (Failed(ReadConnectionSettings(u"", settings)) || (settings.flags & proxy_type::kProxy) == 0) {
    return false;
  }
  return BypassesProxy(settings.proxy_bypass, url.scheme, url.host, url.port);
}

// The scheme is the value's name under ProtocolDefaults; one without an entry lands in the
// Internet zone.
std::uint32_t ProtocolDefault(std::string_view scheme) {
  return isr::ReadUserOrMachineDword(MapKeyPath(u"ProtocolDefaults"), Utf8ToUtf16(scheme))
      .value_or(kZoneInternet);
}

// ---- SetZoneMapping ----------------------------------------------------------

struct MappingPattern {
  std::string scheme;  // "*" when the pattern names none
  std::string host;
  std::string domain;  // the key under Domains
  std::string prefix;  // the subkey below it; empty for the domain itself
  // When set, domain and prefix stay empty and the mapping lives among the Ranges, found by host.
  bool address = false;
};

std::optional<MappingPattern> ParsePattern(std::u16string_view text) {
  MappingPattern pattern;
  // Lower case throughout, so that the later comparison with "https" and the value name written do
  // not depend on the caller's spelling.
  std::string rest = Lower(Utf16ToUtf8(text));
  const std::size_t separator = rest.find("://");
  pattern.scheme = separator == std::string::npos ? "*" : rest.substr(0, separator);
  if (separator != std::string::npos) rest.erase(0, separator + 3);
  // Cuts off port, path, query and fragment: "example.com:8080/a" leaves "example.com".
  pattern.host = rest.substr(0, rest.find_first_of("/\\:?#"));
  if (pattern.scheme.empty() || pattern.host.empty()) return std::nullopt;
  if (ParseIpv4(pattern.host)) {
    pattern.address = true;
    return pattern;
  }
  const auto labels = SplitLabels(pattern.host);
  std::size_t domain_labels = 2;
  if (labels.size() >= 3 && labels.back().size() == 2 &&
      std::find(kGenericSecondLevels.begin(), kGenericSecondLevels.end(),
                labels[labels.size() - 2]) != kGenericSecondLevels.end()) {
    domain_labels = 3;
  }
  // A single label such as "localhost" is shorter than two; without this limit the unsigned
  // subtraction below would wrap.
  domain_labels = std::min(domain_labels, labels.size());
  const std::size_t split = labels.size() - domain_labels;
  bool leading = true;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].empty()) return std::nullopt;
    // Wildcards stand only for whole leading labels, never in the domain.
    const bool wildcard = labels[i].find('*') != std::string::npos;
    if (wildcard && (labels[i] != "*" || i >= split || !leading)) return std::nullopt;
    leading = leading && wildcard;
  }
  pattern.domain = JoinLabels(labels, split, labels.size());
  pattern.prefix = JoinLabels(labels, 0, split);
  return pattern;
}

HResult FromWin32(Win32Error error) { return HResultFromWin32(static_cast<std::uint32_t>(error)); }

// The user's key holding the pattern's mapping: found among the Ranges by
// its ":Range" value, or Domains\<domain>[\<prefix>]. With `create`, made
// when missing. `path` receives the key's path below HKEY_CURRENT_USER.
Win32Error OpenPatternKey(const MappingPattern& pattern, bool create, RegistryKey& out,
                          std::u16string& path) {
  Platform::Registry* registry = isr::CurrentRegistry();
  const std::u16string map = MapKeyPath(pattern.address ? u"Ranges" : DomainMapName());
  RegistryKey parent;
  Win32Error status = create ? isr::CreateUserKey(map, parent)
                             : isr::OpenKey(RegistryRoot::kCurrentUser, map, parent);
  if (status != Win32Error::kSuccess) return status;
  if (!pattern.address) {
    std::u16string below = Utf8ToUtf16(pattern.domain);
    if (!pattern.prefix.empty()) below += u"\\" + Utf8ToUtf16(pattern.prefix);
    path = map + u"\\" + below;
    return create ? registry->CreateKey(parent, below, Platform::reg_access::kAllAccess, out)
                  : registry->OpenKey(parent, below, Platform::reg_access::kAllAccess, out);
  }
  // Range keys are numbered: with Range1 and Range5 present a new one becomes Range6, so gaps are
  // not filled.
  std::uint32_t highest = 0;
  for (std::uint32_t index = 0;; ++index) {
    const std::u16string name = SubkeyName(parent, index, status);
    if (status == Win32Error::kNoMoreItems) break;
    if (status != Win32Error::kSuccess) return status;
    RegistryKey range;
    if (registry->OpenKey(parent, name, Platform::reg_access::kAllAccess, range) !=
        Win32Error::kSuccess) {
      continue;
    }
    if (isr::ReadString(range, kRangeValue) == Utf8ToUtf16(pattern.host)) {
      out = std::move(range);
      path = map + u"\\" + name;
      return Win32Error::kSuccess;
    }
    std::uint32_t number = 0;
    const std::string text = Utf16ToUtf8(name);
    if (text.size() > 5 && Lower(text.substr(0, 5)) == "range") {
      // A name such as "RangeX" leaves `number` at 0, which cannot raise `highest`.
      std::from_chars(text.data() + 5, text.data() + text.size(), number);
      highest = std::max(highest, number);
    }
  }
  if (!create) return Win32Error::kFileNotFound;
  const std::u16string name = Utf8ToUtf16("Range" + std::to_string(highest + 1));
  path = map + u"\\" + name;
  status = registry->CreateKey(parent, name, Platform::reg_access::kAllAccess, out);
  if (status != Win32Error::kSuccess) return status;
  // Without this value neither FindRangeMapping nor a later call here would recognise the new key.
  // The scheme's value is left to the caller.
  return out.SetString(kRangeValue, Utf8ToUtf16(pattern.host));
}

// A site the user already maps elsewhere is refused before the zone's
// https requirement is looked at, so that moving a mapping can meet it.
HResult CreateMapping(std::uint32_t zone, const MappingPattern& pattern) {
  Platform::Registry* registry = isr::CurrentRegistry();
  const Win32Error status = registry->RunInTransaction([&] {
    RegistryKey key;
    std::u16string path;
    if (OpenPatternKey(pattern, false, key, path) == Win32Error::kSuccess) {
      // Only the value of the pattern's own scheme is compared, so a "*" mapping does not block
      // one for "https". Asking for the same zone again succeeds and writes nothing.
      if (const auto existing = isr::ReadDword(key, Utf8ToUtf16(pattern.scheme))) {
        return *existing == zone ? Win32Error::kSuccess : Win32Error::kFileExists;
      }
    }
    ZoneAttributes attributes;
    // A pattern that names no scheme carries "*", which is not "https", so it is refused here as
    // well.
    if (Succeeded(GetZoneAttributes(zone, attributes)) &&
        (attributes.flags & zone_flags::kRequireVerification) != 0 && pattern.scheme != "https") {
      return Win32Error::kAccessDenied;
    }
    // The first open only looked; keys are made from here on, after both refusals. A key found
    // before is reused, and its values for other schemes stay.
    const Win32Error opened = OpenPatternKey(pattern, true, key, path);
    if (opened != Win32Error::kSuccess) return opened;
    return key.SetDword(Utf8ToUtf16(pattern.scheme), zone);
  });
  return FromWin32(status);
}

// A key left with neither values nor subkeys goes, as Windows removes it.
void DeleteIfEmpty(std::u16string_view path) {
  RegistryKey key;
  Platform::RegistryKeyInfo info;
  if (isr::OpenKey(RegistryRoot::kCurrentUser, path, key) != Win32Error::kSuccess ||
      key.QueryInfo(info) != Win32Error::kSuccess || info.subkey_count != 0 ||
      info.value_count != 0) {
    return;
  }
  // The key is removed through its parent, so the path is split at its last backslash.
  const std::size_t slash = path.rfind(u'\\');
  RegistryKey parent;
  if (isr::OpenKey(RegistryRoot::kCurrentUser, path.substr(0, slash), parent) ==
      Win32Error::kSuccess) {
    parent.DeleteSubKey(path.substr(slash + 1));
  }
}

HResult DeleteMapping(std::uint32_t zone, const MappingPattern& pattern) {
  Platform::Registry* registry = isr::CurrentRegistry();
  const Win32Error status = registry->RunInTransaction([&] {
    RegistryKey key;
    std::u16string path;
    const Win32Error opened = OpenPatternKey(pattern, false, key, path);
    if (opened != Win32Error::kSuccess) return opened;
    const std::u16string scheme = Utf8ToUtf16(pattern.scheme);
    // The optional itself is compared, so a missing value and a mapping to another zone both end
    // here.
    if (isr::ReadDword(key, scheme) != zone) return Win32Error::kFileNotFound;
    const Win32Error deleted = key.DeleteValue(scheme);
    if (deleted != Win32Error::kSuccess) return deleted;
    if (pattern.address) {
      // A range whose only value left is ":Range" maps nothing.
      Platform::RegistryKeyInfo info;
      // OpenPatternKey found this key by its ":Range" value, so a count of 1 means that no scheme
      // is left. With another scheme's value still present, the range stays.
      if (key.QueryInfo(info) == Win32Error::kSuccess && info.value_count == 1) {
        key.DeleteValue(kRangeValue);
      }
    }
    // Closed first, because DeleteIfEmpty opens the key anew by its path and removes it.
    key.Close();
    DeleteIfEmpty(path);
    // The subkey is handled before the domain key, which counts as empty only once its last subkey
    // is gone.
    if (!pattern.address && !pattern.prefix.empty()) {
      DeleteIfEmpty(MapKeyPath(DomainMapName()) + u"\\" + Utf8ToUtf16(pattern.domain));
    }
    return Win32Error::kSuccess;
  });
  return FromWin32(status);
}

void ListMap(RegistryRoot root, std::u16string_view map, std::vector<ZoneMapping>& out) {
  RegistryKey top;
  if (isr::OpenKey(root, MapKeyPath(map), top) != Win32Error::kSuccess) return;
  Platform::Registry* registry = isr::CurrentRegistry();
  // Depth-first: Domains\example.com\www is the site "www.example.com".
  std::vector<std::pair<RegistryKey, std::string>> stack;
  stack.emplace_back(std::move(top), "");
  while (!stack.empty()) {
    // Moved out before pop_back, which destroys the element.
    auto [key, site] = std::move(stack.back());
    stack.pop_back();
    std::optional<std::u16string> range;
    if (map == u"Ranges") range = isr::ReadString(key, kRangeValue);
    // The map's own key has an empty site and stands for no site, so its values are not listed.
    if (!site.empty()) {
      Win32Error status = Win32Error::kSuccess;
      for (std::uint32_t index = 0;; ++index) {
        std::u16string name;
        RegistryValue value;
        status = key.EnumValue(index, name, &value);
        if (status != Win32Error::kSuccess) break;
        if (name == kRangeValue || value.type != Platform::RegType::kDword) continue;
        const auto zone = isr::ReadDword(key, name);
        // A range is listed by its ":Range" text; a Ranges key without one shows its key name
        // instead.
        out.push_back({root == RegistryRoot::kLocalMachine, Utf16ToUtf8(map),
                       range ? Utf16ToUtf8(*range) : site, Utf16ToUtf8(name), zone.value_or(0)});
      }
    }
    Win32Error status = Win32Error::kSuccess;
    std::vector<std::pair<RegistryKey, std::string>> children;
    for (std::uint32_t index = 0;; ++index) {
      const std::u16string name = SubkeyName(key, index, status);
      if (status != Win32Error::kSuccess) break;
      RegistryKey child;
      if (registry->OpenKey(key, name, Platform::reg_access::kRead, child) !=
          Win32Error::kSuccess) {
        continue;
      }
      std::string child_site = Utf16ToUtf8(name);
      if (!site.empty() && map != u"Ranges") child_site += "." + site;
      children.emplace_back(std::move(child), std::move(child_site));
    }
    // Pushed in reverse, so that the stack hands the children out in enumeration order, each
    // followed by its own subtree.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(std::move(*it));
  }
}

}  // namespace

HResult MapUrlToZone(std::u16string_view url, std::uint32_t& zone) {
  if (isr::CurrentRegistry() == nullptr) return hresult::kFail;
  const auto parts = SplitUrlForZone(url);
  if (!parts) return hresult::kInvalidArg;
  switch (parts->kind) {
    case UrlForZone::Kind::kLocalPath:
      zone = kZoneLocalMachine;
      return hresult::kOk;
    case UrlForZone::Kind::kOpaque:
      // Decided by the scheme alone: neither the mappings nor the intranet rules are consulted.
      zone = ProtocolDefault(parts->scheme);
      return hresult::kOk;
    case UrlForZone::Kind::kUnc:
    case UrlForZone::Kind::kHost:
      break;
  }
  if (const auto mapped = FindMapping(*parts)) {
    zone = *mapped;
    return hresult::kOk;
  }
  // The colon test keeps an IPv6 literal such as "::1", which has no dots, from counting as a
  // local name.
  const bool dotless =
      parts->host.find('.') == std::string::npos && parts->host.find(':') == std::string::npos;
  if (parts->kind == UrlForZone::Kind::kUnc) {
    // UNC names end here, so the proxy rule below never applies to them; the default is that of
    // "file".
    zone = dotless && ZoneMapSwitch(u"UNCAsIntranet") ? kZoneIntranet : ProtocolDefault("file");
    return hresult::kOk;
  }
  // A dotted host can become intranet only through the proxy rule, and the proxy settings are read
  // only while ProxyBypass is on.
  if ((dotless && ZoneMapSwitch(u"IntranetName")) ||
      (ZoneMapSwitch(u"ProxyBypass") && BypassedProxyHost(*parts))) {
    zone = kZoneIntranet;
    return hresult::kOk;
  }
  zone = ProtocolDefault(parts->scheme);
  return hresult::kOk;
}

HResult SetZoneMapping(std::uint32_t zone, std::u16string_view pattern_text, std::uint32_t flags) {
  if (isr::CurrentRegistry() == nullptr) return hresult::kFail;
  if (zone > kZoneRestricted) return hresult::kInvalidArg;
  const auto pattern = ParsePattern(pattern_text);
  if (!pattern) return hresult::kInvalidArg;
  // Only the delete bit is tested; any other flags create.
  return (flags & zone_mapping_flag::kDelete) != 0 ? DeleteMapping(zone, *pattern)
                                                   : CreateMapping(zone, *pattern);
}

std::vector<ZoneMapping> ListZoneMappings() {
  std::vector<ZoneMapping> mappings;
  if (isr::CurrentRegistry() == nullptr) return mappings;
  for (const RegistryRoot root : {RegistryRoot::kLocalMachine, RegistryRoot::kCurrentUser}) {
    // Both domain maps are listed whatever IEHarden says, while MapUrlToZone reads only one of
    // them.
    for (const std::u16string_view map : {u"Domains", u"EscDomains", u"Ranges"}) {
      ListMap(root, map, mappings);
    }
  }
  return mappings;
}

}  // namespace Zerapet::System
