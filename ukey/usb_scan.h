// The USB scan: which vendor and product identifiers are attached now. Each
// call walks the whole tree again and keeps nothing, so scans on several
// threads at once do not meet.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Zerapet::UKey {

// A USB identifier: idVendor in the high 16 bits, idProduct in the low 16.
using UsbId = std::uint32_t;

constexpr UsbId MakeUsbId(std::uint16_t vendor, std::uint16_t product) {
  return static_cast<UsbId>(vendor) << 16 | product;
}

// The identifiers of every attached device that is not a hub, in the order
// of the walk (controllers, then ports in order, depth first); a device
// attached twice is listed twice. Devices whose identifiers cannot be read
// are left out.
std::vector<UsbId> ListConnectedUsbIds();

// True when `id` is among a fresh ListConnectedUsbIds().
bool IsUsbIdConnected(UsbId id);

// True when `ids` is not empty and one of them is among a fresh
// ListConnectedUsbIds(). Scans even when `ids` is empty.
bool IsAnyUsbIdConnected(std::span<const UsbId> ids);

}  // namespace Zerapet::UKey
