// Internet Explorer's URL cache and history, emulated in the profile's
// folders of the environment root: the user's "Cache" (temporary Internet
// files), "Cookies" and "History" folders, found as Windows finds them
// under HKCU\...\Explorer\User Shell Folders. Each folder holds an index of
// its entries (url-cache.json) and the entries' local files.
//
// An entry has one kind, given by WinINet's entry type bits; the kind
// decides its folder: cookies in Cookies, history in History, the others in
// Cache. An entry of the Cache folder may belong to a cache group.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_codes.h"

namespace Zerapet::System {

// WinINet's cache entry types (*_CACHE_ENTRY).
namespace cache_entry_type {
inline constexpr std::uint32_t kNormal = 0x1;
inline constexpr std::uint32_t kSticky = 0x4;
inline constexpr std::uint32_t kEdited = 0x8;
inline constexpr std::uint32_t kSparse = 0x10000;
inline constexpr std::uint32_t kCookie = 0x100000;
inline constexpr std::uint32_t kUrlHistory = 0x200000;
}  // namespace cache_entry_type

enum class UrlCacheFolder { kCache, kCookies, kHistory };

struct UrlCacheEntry {
  std::string url;
  std::uint32_t type = cache_entry_type::kNormal;  // exactly one of the types above
  // The entry's local file, relative to its folder ('/' separated); empty
  // for none.
  std::string file;
  std::uint64_t group = 0;  // the cache group, 0 for none
  bool operator==(const UrlCacheEntry&) const = default;
};

// The kind names used by tools: "normal", "sticky", "edited", "sparse",
// "cookie", "history"; nothing for another name or type.
std::optional<std::uint32_t> CacheEntryTypeOfName(std::string_view name);
std::string_view CacheEntryTypeName(std::uint32_t type);

// The folder an entry of `type` lives in.
UrlCacheFolder FolderOfType(std::uint32_t type);

// The host path of `folder` in the current environment root; nothing when
// there is no root or the folder cannot be mapped.
std::optional<std::filesystem::path> UrlCacheFolderPath(UrlCacheFolder folder);

// Adds `entry` (or replaces the entry of the same URL and kind, as
// CommitUrlCacheEntry does), writing `content` as its local file when the
// entry names one. E_INVALIDARG for an unknown type, an empty URL, a file
// name that leaves the folder or a group outside the Cache folder.
HResult AddUrlCacheEntry(const UrlCacheEntry& entry, std::string_view content = {});

// Every entry of `folder`, in the order they were added. A missing index is
// empty; a damaged one reads as empty.
std::vector<UrlCacheEntry> ListUrlCacheEntries(UrlCacheFolder folder);

// Deletes the entries of `folder` for which `doomed` answers true, with
// their local files; answers how many went.
std::size_t DeleteUrlCacheEntries(UrlCacheFolder folder,
                                  const std::function<bool(const UrlCacheEntry&)>& doomed);

}  // namespace Zerapet::System
