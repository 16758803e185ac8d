#include "net/url_parts.h"

namespace Zerapet::Network {
namespace {

constexpr std::u16string_view kHttp = u"http://";
constexpr std::u16string_view kHttps = u"https://";
constexpr std::uint16_t kHttpPort = 80;
constexpr std::uint16_t kHttpsPort = 443;

char16_t LowerAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Folds the text alone, so the prefix must be given in lower case.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[i]) != prefix[i]) return false;
  }
  return true;
}

// A decimal port from 1 to 65535; nothing otherwise.
std::optional<std::uint16_t> ParsePort(std::u16string_view digits) {
  // Five digits keep the value at 99999 or less, so the sum below cannot overflow; "00080" is read
  // as 80, "000080" is refused.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  std::uint32_t value = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - u'0');
  }
  if (value == 0 || value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Strictly less leaves space for the terminator: with room for 100, a host of 99 characters fits
// and one of 100 does not.
bool Fits(std::u16string_view component, std::size_t room) { return component.size() < room; }

}  // namespace

bool IsAbsoluteWebUrl(std::u16string_view url) {
  return StartsWithNoCase(url, kHttp) || StartsWithNoCase(url, kHttps);
}

std::optional<UrlParts> CrackUrl(std::u16string_view url) {
  UrlParts parts;
  std::size_t scheme_end = 0;
  if (StartsWithNoCase(url, kHttps)) {
    parts.secure = true;
    // Takes off the three characters of "://", which leaves 5 for "https" and 4 for "http".
    scheme_end = kHttps.size() - 3;
  } else if (StartsWithNoCase(url, kHttp)) {
    scheme_end = kHttp.size() - 3;
  } else {
    return std::nullopt;
  }
  parts.scheme = std::u16string(url.substr(0, scheme_end));
  const std::u16string_view rest = url.substr(scheme_end + 3);

  // The authority ends at the path, the query or the fragment.
  const std::size_t authority_end = rest.find_first_of(u"/?#");
  std::u16string_view authority = rest.substr(0, authority_end);
  const std::u16string_view after = authority_end == std::u16string_view::npos
                                        ? std::u16string_view{}
                                        : rest.substr(authority_end);

  // User name and password are split off and not kept.
  const std::size_t at = authority.rfind(u'@');
  // The last '@' counts, so one inside a password does not end up in the host.
  if (at != std::u16string_view::npos) authority = authority.substr(at + 1);

  std::u16string_view host = authority;
  parts.port = parts.secure ? kHttpsPort : kHttpPort;
  const std::size_t bracket = authority.rfind(u']');
  const std::size_t colon = authority.rfind(u':');
  // A colon before the closing bracket belongs to an IPv6 address: "[::1]" keeps the default port,
  // "[::1]:81" gets 81.
  if (colon != std::u16string_view::npos &&
      (bracket == std::u16string_view::npos || colon > bracket)) {
    const auto port = ParsePort(authority.substr(colon + 1));
    if (!port) return std::nullopt;
    parts.port = *port;
    host = authority.substr(0, colon);
  }
  if (host.empty()) return std::nullopt;

  // Whichever of '?' and '#' comes first starts the extra part, so "/a#x?y" splits into "/a" and
  // "#x?y".
  const std::size_t extra_start = after.find_first_of(u"?#");
  const std::u16string_view path = after.substr(0, extra_start);
  const std::u16string_view extra =
      extra_start == std::u16string_view::npos ? std::u16string_view{} : after.substr(extra_start);
  if (!Fits(parts.scheme, kSchemeChars) || !Fits(host, kHostChars) || !Fits(path, kPathChars) ||
      !Fits(extra, kExtraChars)) {
    return std::nullopt;
  }
  parts.host = std::u16string(host);
  parts.path = std::u16string(path);
  parts.extra = std::u16string(extra);
  return parts;
}

}  // namespace Zerapet::Network
