// The res: scheme's addresses: "res:///129" is HTML resource 129 (one path
// segment: an HTML resource by number or name), "res:///TYPE/NAME" a resource
// of that type. Relative paths of a res: page ("css/css.css") resolve to
// the second form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Zerapet::UI {

struct ResourcePath {
  std::string type;  // upper-case
  std::string name;  // upper-case
};

// `path` is the address' path ("/129", "/css/css.css"); nothing when it has
// no segment, more than two, or an empty one.
std::optional<ResourcePath> ParseResourcePath(std::string_view path);

// The MIME type told by the name's extension; HTML resources are HTML
// whatever their name.
std::string ResourceMimeType(const ResourcePath& resource);

}  // namespace Zerapet::UI
