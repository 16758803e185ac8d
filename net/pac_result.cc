/*
 * Turns a script's answer into one proxy decision. ParsePacResult walks the list from left to
 * right, splits each entry into a keyword and the rest, and returns at the first entry it can use;
 * ProxyAddress checks a proxy entry's address and gives it an explicit port. Parsing works on
 * views into the caller's text, and the returned address is a copy. An unusable entry just gives
 * way to the next.
 */
#include "net/pac_result.h"

#include <algorithm>
#include <charconv>

namespace Zerapet::Network {
namespace {

constexpr std::uint16_t kDefaultProxyPort = 80;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

bool IsHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

// "host", "host:port", "[v6]" or "[v6]:port" as "host:port"; nothing when
// malformed.
std::optional<std::string> ProxyAddress(std::string_view text) {
  std::string_view host;
  std::string_view port;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    host = text.substr(0, close + 1);
    const std::string_view inside = text.substr(1, close - 1);
    if (!std::all_of(inside.begin(), inside.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                 c == ':' || c == '.';
        })) {
      return std::nullopt;
    }
    text.remove_prefix(close + 1);
    if (!text.empty()) {
      if (text.front() != ':') return std::nullopt;
      port = text.substr(1);
    }
  } else {
    // The first colon splits, so an unbracketed IPv6 address such as "::1" leaves an empty host
    // and is refused.
    const std::size_t colon = text.find(':');
    host = text.substr(0, colon);
    if (colon != std::string_view::npos) port = text.substr(colon + 1);
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostCharacter)) {
      return std::nullopt;
    }
  }
  std::uint32_t number = kDefaultProxyPort;
  // The second test catches a colon with no digits: "host:" goes on to from_chars and is refused
  // there, where it would otherwise get port 80.
  if (!port.empty() || text.ends_with(':')) {
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The end check refuses trailing text: "80x" parses as 80 but stops one character early. A
    // number too big for 32 bits comes back as an error.
    if (error != std::errc() || end != port.data() + port.size() || number == 0 || number > 65535) {
      return std::nullopt;
    }
  }
  return std::string(host) + ":" + std::to_string(number);
}

}  // namespace

std::optional<PacDecision> ParsePacResult(std::string_view result) {
  while (!result.empty()) {
    const std::size_t end = result.find(';');
    const std::string_view entry = Trim(result.substr(0, end));
    // Moves on before any continue below, so a skipped entry is not read again; after the last ';'
    // the remainder is empty and the loop ends.
    result = end == std::string_view::npos ? std::string_view() : result.substr(end + 1);
    if (entry.empty()) continue;
    const auto blank =
        static_cast<std::size_t>(std::find_if(entry.begin(), entry.end(), IsBlank) - entry.begin());
    const std::string_view keyword = entry.substr(0, blank);
    const std::string_view rest = Trim(entry.substr(std::min(blank, entry.size())));
    if (EqualsIgnoringCase(keyword, "DIRECT")) {
      if (rest.empty()) return PacDecision{};
      continue;
    }
    if (!EqualsIgnoringCase(keyword, "PROXY") && !EqualsIgnoringCase(keyword, "HTTP")) continue;
    if (rest.empty() || std::any_of(rest.begin(), rest.end(), IsBlank)) continue;
    if (auto address = ProxyAddress(rest)) return PacDecision{false, std::move(*address)};
  }
  return std::nullopt;
}

}  // namespace Zerapet::Network
