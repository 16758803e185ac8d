// The parts of a URL, or of a Windows path, that deciding its security zone
// looks at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Zerapet::System {

// The parts of a URL (or a Windows path) zone mapping looks at.
struct UrlForZone {
  enum class Kind : std::uint8_t {
    kLocalPath,  // "C:\x", "file:///C:/x": a file of this machine
    kUnc,        // "\\server\share", "file://server/share": host is the server
    kHost,       // "scheme://host[:port]/..."
    kOpaque,     // "about:blank", "mailto:x": a scheme without a host
  };
  Kind kind = Kind::kOpaque;
  std::string scheme;      // lower case; "file" for paths
  std::string host;        // lower case, without user, port, brackets or a final dot
  std::uint16_t port = 0;  // 0 when the URL names none
};

// Splits `url`; nothing when it is neither a path nor "scheme:...", or when
// a hierarchical URL has no host.
std::optional<UrlForZone> SplitUrlForZone(std::u16string_view url);

}  // namespace Zerapet::System
