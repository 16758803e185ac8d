// A USB tree on a umockdev test bed: host controllers with their root hubs,
// hubs and devices on numbered ports, as the kernel lays them out in sysfs
// (names "usb1", "1-2", "1-2.3"; links under /sys/bus/usb/devices). Adding
// a device sends "add"; removing one sends "remove" first, as a pulled-out
// device does. The program must run under the umockdev preload.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Zerapet::Testing {

class UsbTestBed {
 public:
  // A device's sysfs attributes beyond the defaults.
  struct Device {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    // Write the raw device descriptor ("descriptors") as the kernel does;
    // without it only the text attributes tell the identifiers.
    bool descriptor = true;
    std::vector<std::pair<std::string, std::string>> attributes = {};  // added or replaced
  };

  UsbTestBed();
  ~UsbTestBed();
  UsbTestBed(const UsbTestBed&) = delete;
  UsbTestBed& operator=(const UsbTestBed&) = delete;

  // A host controller (PCI device) and its root hub "usb<bus>"; answers the
  // root hub's sysfs path.
  std::string AddController(int bus);
  // A hub with `ports` ports on `port` of the hub at `parent`.
  std::string AddHub(const std::string& parent, int port, int ports = 4);
  // A device that is not a hub on `port` of the hub at `parent`.
  std::string AddDevice(const std::string& parent, int port, const Device& device);
  std::string AddDevice(const std::string& parent, int port, std::uint16_t vendor,
                        std::uint16_t product) {
    return AddDevice(parent, port, Device{.vendor = vendor, .product = product});
  }
  // Pulls a device out: "remove", then its folder goes.
  void Remove(const std::string& path);
  // Sends an event for a device without changing it.
  void Event(const std::string& path, const std::string& action);
  void SetAttribute(const std::string& path, const std::string& name, const std::string& value);
  void SetProperty(const std::string& path, const std::string& name, const std::string& value);
  // The test bed's real folder that stands for /sys.
  std::string SysFolder() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace Zerapet::Testing
