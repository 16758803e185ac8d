// Parses arbitrary text as the path of a res: address: no crash; what parses
// has one or two non-empty, upper-case segments without a separator, and a
// MIME type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/window/resource_path.h"

namespace {

bool IsSegment(std::string_view segment) {
  if (segment.empty() || segment.find('/') != std::string_view::npos) return false;
  for (const char c : segment) {
    if (c >= 'a' && c <= 'z') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto resource = Zerapet::UI::ParseResourcePath(path);
  if (!resource) return 0;
  if (!IsSegment(resource->name) || (!resource->type.empty() && !IsSegment(resource->type))) {
    std::abort();
  }
  if (Zerapet::UI::ResourceMimeType(*resource).empty()) std::abort();
  return 0;
}
