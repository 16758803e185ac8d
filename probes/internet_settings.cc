#include "probes/internet_settings.h"

#include <array>

#include "net/assistant_http.h"
#include "probes/connection_settings.h"
#include "probes/connection_settings_store.h"
#include "probes/url_cache.h"
#include "probes/zone_manager.h"
#include "probes/zone_mapping.h"

namespace Zerapet::System {
namespace {

// Level index -> template value.
constexpr std::array<std::uint32_t, 6> kLevelTemplates = {
    url_template::kCustom, url_template::kLow,        url_template::kMediumLow,
    url_template::kMedium, url_template::kMediumHigh, url_template::kHigh};

// Reads the zone's attributes as the zone manager answers them uncached.
HResult ReadAttributes(std::uint32_t zone, ZoneAttributes& attributes) {
  attributes = {};
  attributes.flags = zone_flags::kNoCache;
  return GetZoneAttributes(zone, attributes);
}

void StoreLevelIndex(std::uint32_t template_value, std::int32_t* out) {
  if (out == nullptr) return;
  for (std::size_t index = 0; index < kLevelTemplates.size(); ++index) {
    if (kLevelTemplates[index] == template_value) {
      *out = static_cast<std::int32_t>(index);
      return;
    }
  }
}

// While zone 2 requires https, lifts the requirement, maps the site and sets
// it again when the mapping succeeded.
HResult MapTrustedWithoutVerification(std::u16string_view url) {
  ZoneAttributes attributes;
  HResult result = ReadAttributes(kZoneTrusted, attributes);
  if (Failed(result) || (attributes.flags & zone_flags::kRequireVerification) == 0) return result;
  attributes.flags &= ~zone_flags::kRequireVerification;
  result = SetZoneAttributes(kZoneTrusted, attributes);
  if (Failed(result)) return result;
  result = SetZoneMapping(kZoneTrusted, url, zone_mapping_flag::kCreate);
  if (Failed(result)) return result;
  attributes.flags |= zone_flags::kRequireVerification;
  return SetZoneAttributes(kZoneTrusted, attributes);
}

}  // namespace

std::uint32_t MapZoneArgument(std::int32_t zone) {
  switch (zone) {
    case 0:
    case 1:
    case 2:
    case 4:
      return static_cast<std::uint32_t>(zone);
    default:
      return kZoneInternet;
  }
}

HResult GetZoneLevel(std::int32_t zone, std::int32_t* current_level,
                     std::int32_t* recommended_level) {
  if (current_level == nullptr && recommended_level == nullptr) return hresult::kPointer;
  ZoneAttributes attributes;
  const HResult result = ReadAttributes(MapZoneArgument(zone), attributes);
  if (Succeeded(result)) {
    StoreLevelIndex(attributes.current_level, current_level);
    StoreLevelIndex(attributes.recommended_level, recommended_level);
  }
  return result;
}

HResult SetZoneLevel(std::int32_t zone, std::int32_t level) {
  const std::uint32_t mapped = MapZoneArgument(zone);
  ZoneAttributes attributes;
  HResult result = ReadAttributes(mapped, attributes);
  if (Failed(result)) return result;
  if (level >= 0 && level < static_cast<std::int32_t>(kLevelTemplates.size())) {
    attributes.current_level = kLevelTemplates[static_cast<std::size_t>(level)];
  }
  attributes.flags &= ~zone_flags::kNoCache;
  result = SetZoneAttributes(mapped, attributes);
  if (Failed(result)) return result;
  return CopyTemplatePoliciesToZone(attributes.current_level, mapped);
}

std::int32_t GetUrlZone(std::u16string_view url) {
  std::uint32_t zone = 0;
  if (Failed(MapUrlToZone(url, zone))) return -1;
  return static_cast<std::int32_t>(zone);
}

bool AddTrustedSite(std::u16string_view url) {
  HResult result = SetZoneMapping(kZoneTrusted, url, zone_mapping_flag::kCreate);
  if (result == kAlreadyMappedElsewhere) {
    const std::int32_t current = GetUrlZone(url);
    if (current == -1) return false;
    SetZoneMapping(static_cast<std::uint32_t>(current), url, zone_mapping_flag::kDelete);
    result = SetZoneMapping(kZoneTrusted, url, zone_mapping_flag::kCreate);
  }
  if (result == hresult::kAccessDenied) result = MapTrustedWithoutVerification(url);
  return Succeeded(result);
}

// The agent keeps one cache for every server, so the target name does not
// narrow what is emptied.
bool ClearSslCache(const char16_t* /*target_name*/) {
  Network::AssistantHttp* agent = Network::SharedAssistantHttp();
  if (agent == nullptr) return false;
  agent->ClearTlsSessionCache();
  return true;
}

std::int32_t ClearIECache(std::uint32_t flags) {
  if ((flags & clear_cache_flag::kHistory) != 0) {
    DeleteUrlCacheEntries(UrlCacheFolder::kHistory, [](const UrlCacheEntry&) { return true; });
  }
  if ((flags & (clear_cache_flag::kTemporaryFiles | clear_cache_flag::kCookies)) != 0) {
    // Deleting every cache group flushes the entries that belong to one.
    DeleteUrlCacheEntries(UrlCacheFolder::kCache,
                          [](const UrlCacheEntry& entry) { return entry.group != 0; });
    std::uint32_t filter =
        cache_entry_type::kSparse | cache_entry_type::kEdited | cache_entry_type::kSticky;
    if ((flags & clear_cache_flag::kTemporaryFiles) != 0) filter |= cache_entry_type::kNormal;
    if ((flags & clear_cache_flag::kCookies) != 0) filter |= cache_entry_type::kCookie;
    const auto doomed = [filter](const UrlCacheEntry& entry) { return (entry.type & filter) != 0; };
    DeleteUrlCacheEntries(UrlCacheFolder::kCache, doomed);
    DeleteUrlCacheEntries(UrlCacheFolder::kCookies, doomed);
  }
  return 0;
}

std::int32_t IsProxyEnabled(const char16_t* connection) {
  ConnectionSettings settings;
  if (Failed(ReadConnectionSettings(connection == nullptr ? u"" : connection, settings))) return 0;
  return (settings.flags & (proxy_type::kProxy | proxy_type::kAutoProxyUrl)) != 0 ? 1 : 0;
}

}  // namespace Zerapet::System
