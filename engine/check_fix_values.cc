#include "engine/check_fix_values.h"

#include <cstddef>
#include <optional>

namespace Zerapet::Assistant {
namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::uint8_t> HexDigitValue(char c) {
  if (IsDigit(c)) return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

std::uint32_t ParseDecimal32(std::string_view text) {
  std::size_t position = 0;
  while (position < text.size() && IsSpace(text[position])) ++position;
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }
  std::uint32_t value = 0;
  for (; position < text.size() && IsDigit(text[position]); ++position) {
    value = value * 10u + static_cast<std::uint32_t>(text[position] - '0');
  }
  return negative ? 0u - value : value;
}

std::vector<std::uint8_t> DecodeHexPairs(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t position = 0; position + 1 < text.size(); position += 2) {
    const auto high = HexDigitValue(text[position]);
    const auto low = HexDigitValue(text[position + 1]);
    if (!high || !low) break;
    bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
  }
  return bytes;
}

}  // namespace Zerapet::Assistant
