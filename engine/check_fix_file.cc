#include "engine/check_fix_file.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/digest.h"
#include "common/utf.h"
#include "engine/attribute_map.h"
#include "engine/check_file_against_entry.h"
#include "engine/check_fix_registry.h"
#include "engine/download_notify.h"
#include "engine/expand_path.h"
#include "engine/replace_file.h"
#include "net/assistant_http.h"
#include "platform/current_environment.h"

namespace Zerapet::Assistant {
namespace {

constexpr std::u16string_view kDownloadSuffix = u".download";

// Names Windows keeps for devices, with or without an extension.
constexpr std::array<std::u16string_view, 24> kDeviceNames = {
    u"con",  u"prn",  u"aux",  u"nul",  u"com1", u"com2", u"com3",   u"com4",
    u"com5", u"com6", u"com7", u"com8", u"com9", u"lpt1", u"lpt2",   u"lpt3",
    u"lpt4", u"lpt5", u"lpt6", u"lpt7", u"lpt8", u"lpt9", u"conin$", u"conout$"};

char16_t LowerAscii16(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool IsDeviceName(std::u16string_view name) {
  std::u16string stem(name.substr(0, name.find(u'.')));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  for (char16_t& c : stem) c = LowerAscii16(c);
  for (const std::u16string_view device : kDeviceNames) {
    if (stem == device) return true;
  }
  return false;
}

// A target the fix may write: "X:\folder\...\name" with no "." or ".."
// part, no empty part, no device name, no stream (":") and no character
// Windows refuses in a name.
bool IsPlainFilePath(std::u16string_view path) {
  if (path.size() < 4 || path[1] != u':' || (path[2] != u'\\' && path[2] != u'/')) return false;
  const char16_t drive = LowerAscii16(path[0]);
  if (drive < u'a' || drive > u'z') return false;
  std::u16string_view rest = path.substr(3);
  while (true) {
    const std::size_t separator = rest.find_first_of(u"\\/");
    const std::u16string_view name = rest.substr(0, separator);
    if (name.empty() || name == u"." || name == u".." || IsDeviceName(name)) return false;
    for (const char16_t c : name) {
      if (c < 0x20 || std::u16string_view(u"<>:\"|?*").find(c) != std::u16string_view::npos) {
        return false;
      }
    }
    if (separator == std::u16string_view::npos) return true;
    rest.remove_prefix(separator + 1);
  }
}

// An http or https address whose path does not climb with "..", written
// plainly or escaped.
bool IsDownloadAddress(std::string_view url) {
  std::string lower = LowerAscii(url);
  const bool secure = lower.starts_with("https://");
  if (!secure && !lower.starts_with("http://")) return false;
  lower.erase(0, secure ? 8 : 7);
  for (const auto& [escaped, plain] : {std::pair{"%2e", "."}, std::pair{"%2f", "/"},
                                       std::pair{"%5c", "/"}, std::pair{"\\", "/"}}) {
    for (std::size_t at = lower.find(escaped); at != std::string::npos;
         at = lower.find(escaped, at)) {
      lower.replace(at, std::string_view(escaped).size(), plain);
    }
  }
  const std::string_view path = std::string_view(lower).substr(0, lower.find_first_of("?#"));
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool DigestMatches(DigestKind kind, const std::filesystem::path& file, const std::string& wanted) {
  return DigestFileHex(static_cast<int>(kind), file) == LowerAscii(wanted);
}

// The downloaded file stands for the target: its digests are those the
// entry gives, or without any it came over https with the server's
// certificate verified (the agent always verifies).
bool Verified(const std::filesystem::path& file, const ConfigEntry& entry, std::string_view url) {
  const std::string& md5 = entry.GetAttribute("md5");
  const std::string& sha1 = entry.GetAttribute("sha1");
  if (md5.empty() && sha1.empty()) return LowerAscii(url).starts_with("https://");
  if (!md5.empty() && !DigestMatches(DigestKind::kMd5, file, md5)) return false;
  if (!sha1.empty() && !DigestMatches(DigestKind::kSha1, file, sha1)) return false;
  return true;
}

}  // namespace

CheckResult CheckFixFile::Check(ConfigEntry& entry) {
  const EntryViewScope view(entry);
  const std::u16string path = ExpandPath(Utf8ToUtf16(entry.text));
  if (path.empty()) return check_result::Failed;
  return CheckFileAgainstEntry(path, entry);
}

CheckResult CheckFixFile::Fix(ConfigEntry& entry) {
  const std::string url = ResolveConfigUrl(entry.GetAttribute("remote"));
  if (url.empty() || !IsDownloadAddress(url)) return check_result::NotPossible;

  const EntryViewScope view(entry);
  const std::u16string target = ExpandPath(Utf8ToUtf16(entry.text));
  if (!IsPlainFilePath(target)) return check_result::NotPossible;
  const std::u16string temporary = std::u16string(target).append(kDownloadSuffix);
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  const auto temporary_file = root == nullptr ? std::nullopt : root->MapPath(temporary);
  if (!temporary_file) return check_result::Failed;

  // A file an earlier attempt left is never taken for this download's.
  std::error_code ec;
  std::filesystem::remove(*temporary_file, ec);
  if (ec) return check_result::Failed;

  Network::AssistantHttp* agent = Network::SharedAssistantHttp();
  if (agent == nullptr) return check_result::Failed;
  // The installation's progress callback, when it set one on the entry.
  const DownloadNotify notify = ReadDownloadNotify(entry);
  const std::u16string source = Utf8ToUtf16(url);
  const std::u16string destination = Utf8ToUtf16(temporary_file->string());
  const Network::DownloadSink sink{&source, &destination, notify.callback,
                                   static_cast<std::uint32_t>(notify.context)};
  const HResult downloaded = agent->Download(source, &sink, destination);
  // An answer of 400 or above is a success of the transfer with no file.
  if (Failed(downloaded) || !std::filesystem::is_regular_file(*temporary_file, ec)) {
    return check_result::Failed;
  }
  if (!Verified(*temporary_file, entry, url)) {
    std::filesystem::remove(*temporary_file, ec);
    return check_result::Failed;
  }
  const HResult replaced = ReplaceFile(target, temporary);
  return replaced == hresult::kOk || replaced == hresult::kFalse ? check_result::Passed
                                                                 : check_result::Failed;
}

}  // namespace Zerapet::Assistant
