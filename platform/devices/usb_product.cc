#include "platform/devices/usb_product.h"

namespace Zerapet::Platform {
namespace {

std::optional<std::uint16_t> ParseHexField(std::string_view field) {
  if (field.empty() || field.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (const char c : field) {
    const unsigned digit = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                           : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                           : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                                                  : 16U;
    if (digit == 16U) return std::nullopt;
    value = value * 16 + digit;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<UsbProductIds> ParseUsbProduct(std::string_view text) {
  const auto first = text.find('/');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = text.find('/', first + 1);
  const auto vendor = ParseHexField(text.substr(0, first));
  const auto product = ParseHexField(text.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
  if (!vendor || !product) return std::nullopt;
  return UsbProductIds{*vendor, *product};
}

}  // namespace Zerapet::Platform
