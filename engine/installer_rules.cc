#include "engine/installer_rules.h"

#include "common/utf.h"

namespace Zerapet::Assistant {
namespace {

constexpr std::size_t kMaxFileNameChars = 255;
constexpr std::u16string_view kForbiddenNameChars = u"\\/:*?\"<>|";

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::optional<std::u16string> DownloadFileName(std::string_view address) {
  const std::size_t slash = address.rfind('/');
  const std::string_view last =
      slash == std::string_view::npos ? address : address.substr(slash + 1);
  const std::u16string name = Utf8ToUtf16(last);
  if (name.empty() || name == u"." || name == u".." || name.size() > kMaxFileNameChars) {
    return std::nullopt;
  }
  for (const char16_t c : name) {
    if (c < 0x20 || c == 0x7f || kForbiddenNameChars.find(c) != std::u16string_view::npos) {
      return std::nullopt;
    }
  }
  if (name.back() == u'.' || name.back() == u' ') return std::nullopt;
  return name;
}

std::u16string InstallerCommandLine(std::u16string_view command, std::u16string_view quoted_file) {
  std::u16string line(command);
  const std::size_t quoted = line.find(u"\"%1\"");
  if (quoted != std::u16string::npos) {
    line.replace(quoted, 4, quoted_file);
    return line;
  }
  const std::size_t bare = line.find(u"%1");
  if (bare != std::u16string::npos) line.replace(bare, 2, quoted_file);
  return line;
}

bool IsDigestText(std::string_view text, std::size_t digits) {
  if (text.empty()) return true;
  if (text.size() != digits) return false;
  for (const char c : text) {
    if (!IsHexDigit(c)) return false;
  }
  return true;
}

}  // namespace Zerapet::Assistant
