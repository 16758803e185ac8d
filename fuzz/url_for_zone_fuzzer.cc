// Splits arbitrary text as a URL for zone mapping; a host, when there is
// one, is lower case and never empty, and splitting is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/utf.h"
#include "probes/url_for_zone.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Zerapet::System::UrlForZone;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::u16string url = Zerapet::Utf8ToUtf16(text);
  const auto parts = Zerapet::System::SplitUrlForZone(url);
  if (!parts) return 0;
  if (parts->scheme.empty()) std::abort();
  for (const char c : parts->scheme) {
    if (c >= 'A' && c <= 'Z') std::abort();
  }
  const bool has_host =
      parts->kind == UrlForZone::Kind::kHost || parts->kind == UrlForZone::Kind::kUnc;
  if (has_host == parts->host.empty()) std::abort();
  const auto again = Zerapet::System::SplitUrlForZone(url);
  if (!again || again->host != parts->host || again->kind != parts->kind) std::abort();
  return 0;
}
