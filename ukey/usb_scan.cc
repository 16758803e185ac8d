#include "ukey/usb_scan.h"

#include <algorithm>

#include "platform/devices/usb_tree.h"

namespace Zerapet::UKey {
namespace {

void CollectIds(const Platform::UsbDeviceNode& node, std::vector<UsbId>& ids) {
  if (!node.is_hub) {
    // Whatever state the device is in, it is attached: it counts.
    if (node.has_ids) ids.push_back(MakeUsbId(node.vendor, node.product));
    return;
  }
  for (const auto& child : node.children) CollectIds(child, ids);
}

}  // namespace

std::vector<UsbId> ListConnectedUsbIds() {
  std::vector<UsbId> ids;
  for (const auto& controller : Platform::ReadUsbTree()) CollectIds(controller.root_hub, ids);
  return ids;
}

bool IsUsbIdConnected(UsbId id) {
  const auto present = ListConnectedUsbIds();
  return std::find(present.begin(), present.end(), id) != present.end();
}

bool IsAnyUsbIdConnected(std::span<const UsbId> ids) {
  const auto present = ListConnectedUsbIds();
  return std::any_of(ids.begin(), ids.end(), [&](UsbId id) {
    return std::find(present.begin(), present.end(), id) != present.end();
  });
}

}  // namespace Zerapet::UKey
