#include "ukey/usb_id_text.h"

#include <cstdint>
#include <limits>

namespace Zerapet::UKey {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

// What wcstoul and wcstol share: blanks, sign, base prefix and digits.
// `base` 0 takes the base from the prefix. Returns the magnitude (capped
// just above 32 bits, enough to tell overflow) and the sign.
struct Scanned {
  std::uint64_t magnitude = 0;
  bool negative = false;
  bool overflow = false;
};

Scanned Scan(std::u16string_view text, int base) {
  Scanned scanned;
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    scanned.negative = text[i] == u'-';
    ++i;
  }
  const bool hex_prefix = i + 1 < text.size() && text[i] == u'0' &&
                          (text[i + 1] == u'x' || text[i + 1] == u'X') && i + 2 < text.size() &&
                          DigitValue(text[i + 2]) < 16;
  if (base == 0) {
    if (hex_prefix) {
      base = 16;
    } else if (i < text.size() && text[i] == u'0') {
      base = 8;
    } else {
      base = 10;
    }
  }
  if (base == 16 && hex_prefix) i += 2;
  constexpr std::uint64_t kCap = std::uint64_t{1} << 33;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i]);
    if (digit >= base) break;
    scanned.magnitude =
        scanned.magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (scanned.magnitude >= kCap) {
      scanned.overflow = true;
      scanned.magnitude = kCap;
    }
  }
  return scanned;
}

// wcstoul with a 32-bit unsigned long: a minus sign negates modulo 2^32.
std::uint32_t ToUnsigned32(std::u16string_view text, int base) {
  const Scanned scanned = Scan(text, base);
  if (scanned.overflow || scanned.magnitude > std::numeric_limits<std::uint32_t>::max()) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  const auto value = static_cast<std::uint32_t>(scanned.magnitude);
  return scanned.negative ? static_cast<std::uint32_t>(0U - value) : value;
}

// wcstol with a 32-bit long.
std::int32_t ToSigned32(std::u16string_view text, int base) {
  const Scanned scanned = Scan(text, base);
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  if (scanned.negative) {
    if (scanned.overflow || scanned.magnitude > kMax + 1) {
      return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(scanned.magnitude));
  }
  if (scanned.overflow || scanned.magnitude > kMax) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(scanned.magnitude);
}

}  // namespace

std::vector<UsbId> ParseUsbIdList(std::u16string_view text) {
  std::vector<UsbId> ids;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of(u"|,", start);
    const std::u16string_view token = text.substr(
        start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
    if (!token.empty()) ids.push_back(ToUnsigned32(token, 16));
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return ids;
}

UsbId ParseUsbIdNumber(std::u16string_view text) { return static_cast<UsbId>(ToSigned32(text, 0)); }

}  // namespace Zerapet::UKey
