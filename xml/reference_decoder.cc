#include "xml/reference_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/utf.h"
#include "xml/html_entities.h"

namespace Zerapet::Xml {
namespace {

constexpr std::size_t kMaxReferenceLength = 9;  // characters between '&' and ';'
constexpr char32_t kLastCodePoint = 0x10FFFF;

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code point of "#123" or "#x7B", or 0 when the digits do not form one.
// At most eight digits fit in a reference, so the sum cannot overflow.
char32_t NumericReferenceValue(std::string_view body) {
  const bool hex = body.size() > 1 && body[1] == 'x';
  std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) return 0;
  std::uint32_t value = 0;
  for (char c : digits) {
    const int digit = hex ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return 0;
    value = value * (hex ? 16U : 10U) + static_cast<std::uint32_t>(digit);
  }
  return value > kLastCodePoint ? 0 : static_cast<char32_t>(value);
}

// Decodes the reference whose '&' is at `amp`; answers how many bytes it
// spans (from '&' to ';'), or 0 when the '&' stays as written.
std::size_t DecodeReferenceAt(std::string& out, std::string_view raw, std::size_t amp) {
  const std::size_t limit = std::min(raw.size(), amp + kMaxReferenceLength + 2);
  std::size_t semicolon = amp + 1;
  while (semicolon < limit && raw[semicolon] != ';') {
    if (static_cast<unsigned char>(raw[semicolon]) >= 0x80) return 0;
    ++semicolon;
  }
  if (semicolon >= limit) return 0;
  const std::string_view body = raw.substr(amp + 1, semicolon - amp - 1);
  const char32_t code_point =
      (!body.empty() && body[0] == '#') ? NumericReferenceValue(body) : LookupHtmlEntity(body);
  if (code_point == 0) return 0;
  AppendUtf8(out, code_point);
  return body.size() + 2;
}

}  // namespace

void AppendDecoded(std::string& out, std::string_view raw) {
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const void* found = std::memchr(raw.data() + pos, '&', raw.size() - pos);
    if (found == nullptr) break;
    const auto amp = static_cast<std::size_t>(static_cast<const char*>(found) - raw.data());
    out.append(raw.data() + pos, amp - pos);
    const std::size_t spanned = DecodeReferenceAt(out, raw, amp);
    if (spanned == 0) {
      out.push_back('&');
      pos = amp + 1;
    } else {
      pos = amp + spanned;
    }
  }
  out.append(raw.data() + pos, raw.size() - pos);
}

}  // namespace Zerapet::Xml
