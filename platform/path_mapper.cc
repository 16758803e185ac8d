#include "platform/path_mapper.h"

#include <string>
#include <vector>

#include "common/utf.h"
#include "platform/case_fold.h"

namespace Zerapet::Platform {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsDriveLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Splits the part after "X:" into normalised names: "." and empty names
// dropped, trailing dots and blanks removed, ".." climbing no higher than the
// drive. Answers false for names Windows cannot hold.
bool NormaliseNames(std::u16string_view rest, std::vector<std::u16string>& names) {
  std::size_t pos = 0;
  while (pos <= rest.size()) {
    std::size_t end = pos;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::u16string name(rest.substr(pos, end - pos));
    pos = end + 1;
    if (name == u"..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
    if (name.empty()) continue;
    for (const char16_t c : name) {
      if (c == u':' || c == u'\0') return false;
    }
    names.push_back(std::move(name));
  }
  return true;
}

// The entry of `folder` that matches `name` without regard to case, or the
// name as given when there is none.
std::string MatchEntry(const std::filesystem::path& folder, const std::u16string& name) {
  std::string utf8 = Utf16ToUtf8(name);
  std::error_code ec;
  if (std::filesystem::exists(folder / utf8, ec)) return utf8;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return utf8;
  for (const auto& entry : it) {
    std::string candidate = entry.path().filename().string();
    if (EqualsIgnoringCase(Utf8ToUtf16(candidate), name)) return candidate;
  }
  return utf8;
}

}  // namespace

std::filesystem::path DriveFolder(const std::filesystem::path& root, char drive_letter) {
  const char lower = (drive_letter >= 'A' && drive_letter <= 'Z')
                         ? static_cast<char>(drive_letter - 'A' + 'a')
                         : drive_letter;
  return root / (std::string("drive_") + lower);
}

std::optional<std::filesystem::path> MapWindowsPath(const std::filesystem::path& root,
                                                    std::u16string_view path) {
  if (path.starts_with(u"\\\\?\\") || path.starts_with(u"\\??\\")) path.remove_prefix(4);
  if (path.size() < 2 || !IsDriveLetter(path[0]) || path[1] != u':') return std::nullopt;
  const char letter = static_cast<char>(path[0]);
  std::vector<std::u16string> names;
  if (!NormaliseNames(path.substr(2), names)) return std::nullopt;

  std::filesystem::path host = DriveFolder(root, letter);
  bool existing = true;  // every folder so far exists, so matching is worthwhile
  for (const auto& name : names) {
    if (existing) {
      const std::string entry = MatchEntry(host, name);
      host /= entry;
      std::error_code ec;
      existing = std::filesystem::is_directory(host, ec);
    } else {
      host /= Utf16ToUtf8(name);
    }
  }
  return host;
}

}  // namespace Zerapet::Platform
