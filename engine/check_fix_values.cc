#include "engine/check_fix_values.h"

#include <cstddef>

namespace Zerapet::Assistant {
namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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

}  // namespace Zerapet::Assistant
