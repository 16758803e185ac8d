// Plug and unplug events of USB devices from udev, delivered on the message
// loop (platform/message_loop.h) of the thread that made the monitor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Zerapet::Platform {

// One event as udev reports it.
struct UsbDeviceEvent {
  std::string action;    // "add", "remove", "bind", "unbind", "change", ...
  std::string sys_path;  // "/sys/devices/.../1-1.2"
  std::string dev_type;  // "usb_device" or "usb_interface"; may be empty
  // From the event's PRODUCT property ("46d/c52b/1200"), which a removal
  // carries as well; false when the event has none or it is garbage.
  bool has_ids = false;
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
};

// Receives the events of the "usb" subsystem for as long as it lives. Made
// on the thread whose message loop runs the callback; every event pending
// when the loop wakes is delivered, one call each, in the order udev sent
// them.
class UsbMonitor {
 public:
  using Callback = std::function<void(const UsbDeviceEvent&)>;

  // Null when udev's monitor cannot be set up (no netlink access).
  static std::unique_ptr<UsbMonitor> Start(Callback callback);

  virtual ~UsbMonitor() = default;
};

}  // namespace Zerapet::Platform
