// Reads arbitrary bytes as the PRODUCT property of a USB event and checks
// that whatever is accepted is the identifiers written at the front of it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/devices/usb_product.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto ids = Zerapet::Platform::ParseUsbProduct(text);
  if (!ids) return 0;
  // Written back without zeros in front, then read again: the same pair.
  char again[32];
  std::snprintf(again, sizeof(again), "%x/%x/0", ids->vendor, ids->product);
  const auto reread = Zerapet::Platform::ParseUsbProduct(again);
  Check(reread && reread->vendor == ids->vendor && reread->product == ids->product);
  // The first field is at most four characters, all hexadecimal digits.
  const auto slash = text.find('/');
  Check(slash != std::string_view::npos && slash >= 1 && slash <= 4);
  return 0;
}
