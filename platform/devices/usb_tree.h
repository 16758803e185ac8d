// The USB device tree as sysfs shows it: host controllers (their root hubs),
// hubs and the devices on their ports, with each device's vendor and product
// identifiers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Zerapet::Platform {

// One USB device (a hub or not) and what hangs below it when it is a hub.
struct UsbDeviceNode {
  std::string name;  // the kernel's name: "1-1.2"; a root hub's is "usb1"
  int port = 0;      // port on the parent hub; 0 for a root hub
  // False when the identifiers could not be read (missing or garbage
  // attributes); vendor and product are then 0.
  bool has_ids = false;
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  bool is_hub = false;                  // device class 9 (hub)
  std::vector<UsbDeviceNode> children;  // devices on the hub's ports, by port
};

// A host controller, reached through its root hub.
struct UsbHostController {
  std::string controller;  // the controller's own name in sysfs ("0000:00:14.0")
  UsbDeviceNode root_hub;
};

// Walks the tree under `sys` ("/sys"): every root hub listed under
// bus/usb/devices, each one once even when it is listed under several names,
// in the order of their bus numbers, then its ports in order, recursing into
// hubs. Devices that vanish or cannot be read during the walk are left out;
// the walk never fails, it only finds less.
std::vector<UsbHostController> ReadUsbTreeIn(const std::filesystem::path& sys);
std::vector<UsbHostController> ReadUsbTree();

}  // namespace Zerapet::Platform
