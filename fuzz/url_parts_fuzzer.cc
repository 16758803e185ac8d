// Splits arbitrary UTF-16 text as an address and checks the split's promises:
// every part fits its room and the parts come from the text in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/url_parts.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string url(size / 2, u'\0');
  if (!url.empty()) std::memcpy(url.data(), data, url.size() * 2);
  const auto parts = Zerapet::Network::CrackUrl(url);
  if (!parts) return 0;
  Check(Zerapet::Network::IsAbsoluteWebUrl(url));
  Check(!parts->host.empty() && parts->host.size() < Zerapet::Network::kHostChars);
  Check(parts->path.size() < Zerapet::Network::kPathChars);
  Check(parts->extra.size() < Zerapet::Network::kExtraChars);
  Check(parts->port != 0);
  Check(parts->path.empty() || parts->path[0] == u'/');
  Check(parts->extra.empty() || parts->extra[0] == u'?' || parts->extra[0] == u'#');
  Check(url.find(parts->host) != std::u16string::npos);
  Check(url.ends_with(parts->path + parts->extra));
  return 0;
}
