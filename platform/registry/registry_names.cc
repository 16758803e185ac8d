#include "platform/registry/registry_names.h"

#include "platform/case_fold.h"

namespace Zerapet::Platform::registry_impl {

bool NamesEqual(std::u16string_view a, std::u16string_view b) { return EqualsIgnoringCase(a, b); }

std::vector<std::uint8_t> FoldKey(std::u16string_view name) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(name.size() * 2);
  for (const char16_t unit : name) {
    const char16_t upper = UpcaseChar(unit);
    bytes.push_back(static_cast<std::uint8_t>(upper >> 8));
    bytes.push_back(static_cast<std::uint8_t>(upper & 0xFFu));
  }
  return bytes;
}

Win32Error SplitSubkeyPath(std::u16string_view path, std::vector<std::u16string>& components) {
  components.clear();
  if (path.empty()) return Win32Error::kSuccess;
  if (path.front() == u'\\') return Win32Error::kBadPathname;
  if (path.back() == u'\\') path.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find(u'\\', start);
    const std::u16string_view part = path.substr(
        start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
    if (part.empty()) return Win32Error::kBadPathname;
    if (part.size() > kMaxKeyNameLength) return Win32Error::kInvalidParameter;
    components.emplace_back(part);
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return Win32Error::kSuccess;
}

std::u16string JoinPath(std::span<const std::u16string> components) {
  std::u16string joined;
  for (const auto& component : components) {
    if (!joined.empty()) joined += u'\\';
    joined += component;
  }
  return joined;
}

}  // namespace Zerapet::Platform::registry_impl
