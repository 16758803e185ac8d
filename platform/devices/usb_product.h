// The PRODUCT property of a USB device's udev events: "<vendor>/<product>/
// <release>" in hexadecimal without zeros in front ("46d/c52b/1200").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Zerapet::Platform {

struct UsbProductIds {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
};

// The vendor and product identifiers: each field one to four hexadecimal
// digits; the release is not looked at. Nothing for anything else.
std::optional<UsbProductIds> ParseUsbProduct(std::string_view text);

}  // namespace Zerapet::Platform
