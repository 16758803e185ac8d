/*
 * Reduces addresses to one comparable text form and tests them. IsSamePage normalises only its
 * second argument, so the first must already have been through NormalisePageAddress;
 * IsTrustedPageAddress needs no such preparation, since it lower-cases the scheme itself.
 */
#include "ui/window/page_address.h"

#include <cctype>

namespace Zerapet::UI {
namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsDrivePath(std::string_view text) {
  return text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) != 0 &&
         text[1] == ':' && (text[2] == '\\' || text[2] == '/');
}

std::string_view WithoutTrailingSlash(std::string_view text) {
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string NormalisePageAddress(std::string_view address) {
  const auto hash = address.rfind('#');
  if (hash != std::string_view::npos) address = address.substr(0, hash);
  std::string lower;
  lower.reserve(address.size());
  for (const char c : address) lower.push_back(AsciiLower(c));
  if (IsDrivePath(lower)) {
    for (char& c : lower) {
      if (c == '\\') c = '/';
    }
    return "file:///" + lower;
  }
  if (StartsWith(lower, "/")) return "file://" + lower;
  return lower;
}

bool IsSamePage(std::string_view remembered, std::string_view target) {
  const std::string normalised = NormalisePageAddress(target);
  return WithoutTrailingSlash(remembered) == WithoutTrailingSlash(normalised);
}

bool IsTrustedPageAddress(std::string_view address) {
  std::string scheme;
  for (const char c : address) {
    if (c == ':') break;
    scheme.push_back(AsciiLower(c));
  }
  // Equal sizes mean the loop met no ':'. An empty address ends here too.
  if (scheme.size() == address.size()) return false;  // no scheme
  return scheme == "res" || scheme == "file";
}

}  // namespace Zerapet::UI
