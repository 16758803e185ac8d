#include "probes/url_for_zone.h"

#include <cctype>
#include <charconv>

#include "common/utf.h"

namespace Zerapet::System {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::optional<UrlForZone> SplitUrlForZone(std::u16string_view wide_url) {
  const std::string url = Utf16ToUtf8(wide_url);
  auto is_alpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  UrlForZone out;
  out.scheme = "file";
  if (url.size() >= 2 && is_alpha(url[0]) && url[1] == ':' &&
      (url.size() == 2 || url[2] == '\\' || url[2] == '/')) {
    out.kind = UrlForZone::Kind::kLocalPath;
    return out;
  }
  auto server_of = [&](std::string_view rest) -> std::optional<UrlForZone> {
    out.host = Lower(std::string(rest.substr(0, rest.find_first_of("\\/"))));
    if (out.host.empty() || out.host == "localhost") {
      out.host.clear();
      out.kind = UrlForZone::Kind::kLocalPath;
    } else {
      out.kind = UrlForZone::Kind::kUnc;
    }
    return out;
  };
  if (url.starts_with("\\\\")) {
    if (url.size() == 2 || url[2] == '\\') return std::nullopt;
    return server_of(std::string_view(url).substr(2));
  }
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos || colon < 2 || !is_alpha(url[0])) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    if (!is_alpha(c) && !std::isdigit(static_cast<unsigned char>(c)) && c != '+' && c != '-' &&
        c != '.') {
      return std::nullopt;
    }
  }
  out.scheme = Lower(url.substr(0, colon));
  std::string_view rest = std::string_view(url).substr(colon + 1);
  const bool hierarchical = rest.starts_with("//") || rest.starts_with("\\\\");
  if (out.scheme == "file") {
    if (!hierarchical) {
      out.kind = UrlForZone::Kind::kLocalPath;
      return out;
    }
    rest.remove_prefix(2);
    // "file:///C:/x" and "file://C:/x" are local; "file://server/share" is not.
    if (rest.starts_with("/") || (rest.size() >= 2 && is_alpha(rest[0]) && rest[1] == ':')) {
      out.kind = UrlForZone::Kind::kLocalPath;
      return out;
    }
    return server_of(rest);
  }
  if (!hierarchical) {
    out.kind = UrlForZone::Kind::kOpaque;
    return out;
  }
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with("[")) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    if (authority.size() > close + 1 && authority[close + 1] == ':')
      port = authority.substr(close + 2);
  } else if (const std::size_t port_colon = authority.find(':');
             port_colon != std::string_view::npos) {
    host = authority.substr(0, port_colon);
    port = authority.substr(port_colon + 1);
  }
  if (!port.empty()) {
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), out.port);
    if (error != std::errc{} || end != port.data() + port.size()) return std::nullopt;
  }
  out.host = Lower(std::string(host));
  while (!out.host.empty() && out.host.back() == '.') out.host.pop_back();
  if (out.host.empty()) return std::nullopt;
  out.kind = UrlForZone::Kind::kHost;
  return out;
}

}  // namespace Zerapet::System
