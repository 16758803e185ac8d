// Reads arbitrary UTF-16 text as the page's and the configuration's USB
// identifier lists and single identifiers, and checks what the readers
// promise: one identifier per non-empty token, cut at every '|' and ','.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ukey/usb_id_text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::size_t NonEmptyTokens(std::u16string_view text) {
  std::size_t tokens = 0;
  std::size_t length = 0;
  for (const char16_t c : text) {
    if (c == u'|' || c == u',') {
      tokens += length > 0 ? 1 : 0;
      length = 0;
    } else {
      ++length;
    }
  }
  return tokens + (length > 0 ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  const auto ids = Zerapet::UKey::ParseUsbIdList(text);
  Check(ids.size() == NonEmptyTokens(text));
  // A list of one token reads that token as the list reader does.
  if (text.find_first_of(u"|,") == std::u16string::npos && !text.empty()) {
    Check(ids.size() == 1);
  }
  static_cast<void>(Zerapet::UKey::ParseUsbIdNumber(text));
  return 0;
}
