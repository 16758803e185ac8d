/*
 * Splits a resource path into type and name, and derives a MIME type from the pair.
 * ParseResourcePath upper-cases both parts, and ResourceMimeType relies on that: its comparisons
 * are exact and its suffixes upper-case.
 */
#include "ui/window/resource_path.h"

#include <array>
#include <utility>

#include "ui/program_resources.h"

namespace Zerapet::UI {
namespace {

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

std::optional<ResourcePath> ParseResourcePath(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return std::nullopt;
  const auto slash = path.find('/');
  if (slash == std::string_view::npos) {
    return ResourcePath{std::string(kHtmlResourceType), AsciiUpper(path)};
  }
  const std::string_view type = path.substr(0, slash);
  const std::string_view name = path.substr(slash + 1);
  // "/css/css.css" passes as "css" and "css.css". "/css/" is refused for its empty name, "/a/b/c"
  // because the name "b/c" still holds a slash.
  if (type.empty() || name.empty() || name.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  return ResourcePath{AsciiUpper(type), AsciiUpper(name)};
}

std::string ResourceMimeType(const ResourcePath& resource) {
  constexpr std::string_view kUtf8 = "; charset=utf-8";
  // Tested before the extension, because a name such as "129" has none and would end as
  // octet-stream.
  if (resource.type == kHtmlResourceType) return "text/html" + std::string(kUtf8);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
      {".CSS", "text/css; charset=utf-8"},
      {".JS", "application/javascript; charset=utf-8"},
      {".SVG", "image/svg+xml"},
      {".PNG", "image/png"},
      {".HTML", "text/html; charset=utf-8"},
      {".HTM", "text/html; charset=utf-8"},
      {".JPG", "image/jpeg"},
      {".JPEG", "image/jpeg"},
      {".GIF", "image/gif"},
  }};
  // The last dot counts and stays in the extension: "JQUERY.MIN.JS" gives ".JS".
  const auto dot = resource.name.rfind('.');
  if (dot != std::string::npos) {
    const std::string_view extension = std::string_view(resource.name).substr(dot);
    for (const auto& [suffix, mime] : kTypes) {
      if (extension == suffix) return std::string(mime);
    }
  }
  return "application/octet-stream";
}

}  // namespace Zerapet::UI
