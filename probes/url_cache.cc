#include "probes/url_cache.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <system_error>

#include "common/utf.h"
#include "platform/current_environment.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/root_files.h"
#include "platform/trace.h"
#include "probes/internet_settings_registry.h"

namespace Zerapet::System {
namespace {

namespace isr = internet_settings_registry;

constexpr std::u16string_view kUserShellFoldersKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr const char* kIndexFile = "url-cache.json";
// The lock file beside the index ("url-cache.lock") that every process
// takes around a change.
constexpr const char* kLockName = "url-cache";

struct KindName {
  std::uint32_t type;
  std::string_view name;
};
constexpr std::array<KindName, 6> kKinds = {{{cache_entry_type::kNormal, "normal"},
                                             {cache_entry_type::kSticky, "sticky"},
                                             {cache_entry_type::kEdited, "edited"},
                                             {cache_entry_type::kSparse, "sparse"},
                                             {cache_entry_type::kCookie, "cookie"},
                                             {cache_entry_type::kUrlHistory, "history"}}};

struct FolderNames {
  std::u16string_view value;  // under User Shell Folders
  // Where Windows puts it when the value is missing: NT 6 (with
  // %LOCALAPPDATA%) and NT 5.
  std::u16string_view nt6;
  std::u16string_view nt5;
};

FolderNames NamesOf(UrlCacheFolder folder) {
  switch (folder) {
    case UrlCacheFolder::kCookies:
      return {u"Cookies", u"%APPDATA%\\Microsoft\\Windows\\Cookies", u"%USERPROFILE%\\Cookies"};
    case UrlCacheFolder::kHistory:
      return {u"History", u"%LOCALAPPDATA%\\Microsoft\\Windows\\History",
              u"%USERPROFILE%\\Local Settings\\History"};
    case UrlCacheFolder::kCache:
    default:
      return {u"Cache", u"%LOCALAPPDATA%\\Microsoft\\Windows\\Temporary Internet Files",
              u"%USERPROFILE%\\Local Settings\\Temporary Internet Files"};
  }
}

// A file name inside the folder: relative, no "..", no empty or "." parts,
// no NUL or backslash.
bool IsContainedFile(std::string_view file) {
  if (file.empty() || file.front() == '/' || file.find('\0') != std::string_view::npos ||
      file.find('\\') != std::string_view::npos || file.find(':') != std::string_view::npos) {
    return false;
  }
  while (!file.empty()) {
    const std::size_t slash = file.find('/');
    const std::string_view part = file.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    file.remove_prefix(slash + 1);
  }
  return true;
}

std::vector<UrlCacheEntry> ParseIndex(const std::string& text) {
  std::vector<UrlCacheEntry> entries;
  const nlohmann::json index = nlohmann::json::parse(text, nullptr, false);
  if (!index.is_object() || !index.contains("entries") || !index["entries"].is_array()) {
    return entries;
  }
  for (const nlohmann::json& item : index["entries"]) {
    if (!item.is_object()) continue;
    UrlCacheEntry entry;
    const auto url = item.find("url");
    const auto kind = item.find("kind");
    if (url == item.end() || !url->is_string() || kind == item.end() || !kind->is_string()) {
      continue;
    }
    const auto type = CacheEntryTypeOfName(kind->get<std::string>());
    if (!type) continue;
    entry.url = url->get<std::string>();
    entry.type = *type;
    if (const auto file = item.find("file"); file != item.end() && file->is_string()) {
      entry.file = file->get<std::string>();
    }
    if (const auto group = item.find("group"); group != item.end() && group->is_number_unsigned()) {
      entry.group = group->get<std::uint64_t>();
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string IndexText(const std::vector<UrlCacheEntry>& entries) {
  nlohmann::json list = nlohmann::json::array();
  for (const UrlCacheEntry& entry : entries) {
    nlohmann::json item = {{"url", entry.url}, {"kind", CacheEntryTypeName(entry.type)}};
    if (!entry.file.empty()) item["file"] = entry.file;
    if (entry.group != 0) item["group"] = entry.group;
    list.push_back(std::move(item));
  }
  return nlohmann::json{{"entries", std::move(list)}}.dump(1) + "\n";
}

std::vector<UrlCacheEntry> ReadIndex(const std::filesystem::path& folder) {
  std::string text;
  if (Failed(Platform::ReadWholeFile(folder / kIndexFile, 0, text))) return {};
  return ParseIndex(text);
}

// Removes an entry's local file; a file outside the folder (by its name, or
// by a link on the way) is never touched.
void RemoveLocalFile(const std::filesystem::path& folder, const UrlCacheEntry& entry) {
  if (!IsContainedFile(entry.file)) return;
  const std::filesystem::path file = folder / entry.file;
  std::error_code error;
  const std::filesystem::path base = std::filesystem::canonical(folder, error);
  if (error) return;
  const std::filesystem::path parent = std::filesystem::canonical(file.parent_path(), error);
  if (error) return;
  const auto [end, ignored] = std::mismatch(base.begin(), base.end(), parent.begin(), parent.end());
  if (end != base.end()) return;
  std::filesystem::remove(file, error);
}

}  // namespace

std::optional<std::uint32_t> CacheEntryTypeOfName(std::string_view name) {
  for (const KindName& kind : kKinds) {
    if (kind.name == name) return kind.type;
  }
  return std::nullopt;
}

std::string_view CacheEntryTypeName(std::uint32_t type) {
  for (const KindName& kind : kKinds) {
    if (kind.type == type) return kind.name;
  }
  return {};
}

UrlCacheFolder FolderOfType(std::uint32_t type) {
  if (type == cache_entry_type::kCookie) return UrlCacheFolder::kCookies;
  if (type == cache_entry_type::kUrlHistory) return UrlCacheFolder::kHistory;
  return UrlCacheFolder::kCache;
}

std::optional<std::filesystem::path> UrlCacheFolderPath(UrlCacheFolder folder) {
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return std::nullopt;
  const FolderNames names = NamesOf(folder);
  std::u16string windows_path;
  Platform::RegistryKey key;
  if (isr::OpenKey(Platform::RegistryRoot::kCurrentUser, kUserShellFoldersKey, key) ==
      Win32Error::kSuccess) {
    windows_path = isr::ReadString(key, names.value).value_or(u"");
  }
  if (windows_path.empty()) {
    windows_path = root->environment().Get(u"LOCALAPPDATA") ? names.nt6 : names.nt5;
  }
  return root->MapPath(root->environment().Expand(windows_path));
}

HResult AddUrlCacheEntry(const UrlCacheEntry& entry, std::string_view content) {
  if (entry.url.empty() || CacheEntryTypeName(entry.type).empty() ||
      (!entry.file.empty() && !IsContainedFile(entry.file)) ||
      (entry.group != 0 && FolderOfType(entry.type) != UrlCacheFolder::kCache)) {
    return hresult::kInvalidArg;
  }
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  const auto folder = UrlCacheFolderPath(FolderOfType(entry.type));
  if (root == nullptr || !folder) return hresult::kFail;
  std::string error;
  if (!Platform::MakeFolderInRoot(root->directory(), *folder, &error)) {
    Platform::TraceFormat("URL cache: %s\n", error.c_str());
    return hresult::kAccessDenied;
  }
  const auto lock = Platform::NamedFileLock::OpenIn(*folder, kLockName);
  if (lock == nullptr) return hresult::kFail;
  const Platform::ScopedFileLock held(*lock);
  std::vector<UrlCacheEntry> entries = ReadIndex(*folder);
  std::erase_if(entries, [&entry](const UrlCacheEntry& old) {
    return old.url == entry.url && old.type == entry.type;
  });
  if (!entry.file.empty() &&
      !Platform::WriteFileInRoot(root->directory(), *folder / entry.file, content, false, &error)) {
    Platform::TraceFormat("URL cache: %s\n", error.c_str());
    return hresult::kAccessDenied;
  }
  entries.push_back(entry);
  return Platform::WriteWholeFile(*folder / kIndexFile, 0, IndexText(entries));
}

std::vector<UrlCacheEntry> ListUrlCacheEntries(UrlCacheFolder folder) {
  const auto path = UrlCacheFolderPath(folder);
  return path ? ReadIndex(*path) : std::vector<UrlCacheEntry>{};
}

std::size_t DeleteUrlCacheEntries(UrlCacheFolder folder,
                                  const std::function<bool(const UrlCacheEntry&)>& doomed) {
  const auto path = UrlCacheFolderPath(folder);
  std::error_code error;
  if (!path || !std::filesystem::is_regular_file(*path / kIndexFile, error)) return 0;
  const auto lock = Platform::NamedFileLock::OpenIn(*path, kLockName);
  if (lock == nullptr) return 0;
  const Platform::ScopedFileLock held(*lock);
  std::vector<UrlCacheEntry> entries = ReadIndex(*path);
  std::vector<UrlCacheEntry> kept;
  std::size_t deleted = 0;
  for (UrlCacheEntry& entry : entries) {
    if (doomed(entry)) {
      RemoveLocalFile(*path, entry);
      ++deleted;
    } else {
      kept.push_back(std::move(entry));
    }
  }
  if (deleted != 0 && Failed(Platform::WriteWholeFile(*path / kIndexFile, 0, IndexText(kept)))) {
    return 0;
  }
  return deleted;
}

}  // namespace Zerapet::System
