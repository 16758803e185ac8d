#include "tests/support/usb_test_bed.h"

#include <umockdev.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace Zerapet::Testing {
namespace {

struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

std::string Hex4(unsigned value) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%04x", value & 0xFFFFU);
  return text.data();
}

std::string HexShort(unsigned value) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%x", value & 0xFFFFU);
  return text.data();
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The name of the device on `port` of the hub named `hub`.
std::string ChildName(const std::string& hub, int port) {
  if (hub.starts_with("usb")) return hub.substr(3) + "-" + std::to_string(port);
  return hub + "." + std::to_string(port);
}

}  // namespace

struct UsbTestBed::State {
  UMockdevTestbed* testbed = nullptr;
};

UsbTestBed::UsbTestBed() : state_(std::make_unique<State>()) {
  state_->testbed = umockdev_testbed_new();
  if (state_->testbed == nullptr) throw std::runtime_error("umockdev test bed not available");
}

UsbTestBed::~UsbTestBed() { g_object_unref(state_->testbed); }

namespace {

std::string AddUsbDevice(UMockdevTestbed* testbed, const std::string& name,
                         const std::string& parent, unsigned device_class,
                         const UsbTestBed::Device& device, int ports) {
  std::vector<std::pair<std::string, std::string>> attributes = {
      {"idVendor", Hex4(device.vendor)},
      {"idProduct", Hex4(device.product)},
      {"bDeviceClass", device_class == 9 ? "09" : "00"},
      {"maxchild", std::to_string(ports)},
      {"authorized", "1"},
  };
  for (const auto& [key, value] : device.attributes) {
    bool replaced = false;
    for (auto& attribute : attributes) {
      if (attribute.first == key) {
        attribute.second = value;
        replaced = true;
      }
    }
    if (!replaced) attributes.emplace_back(key, value);
  }
  const std::string product = HexShort(device.vendor) + "/" + HexShort(device.product) + "/100";
  std::vector<gchar*> attribute_texts;
  for (auto& [key, value] : attributes) {
    attribute_texts.push_back(key.data());
    attribute_texts.push_back(value.data());
  }
  attribute_texts.push_back(nullptr);
  std::string devtype_key = "DEVTYPE", devtype = "usb_device", product_key = "PRODUCT";
  std::array<gchar*, 5> properties = {devtype_key.data(), devtype.data(), product_key.data(),
                                      const_cast<gchar*>(product.c_str()), nullptr};
  GText path(umockdev_testbed_add_devicev(testbed, "usb", name.c_str(),
                                          parent.empty() ? nullptr : parent.c_str(),
                                          attribute_texts.data(), properties.data()));
  if (!path) throw std::runtime_error("cannot add USB device " + name);
  if (device.descriptor) {
    std::array<guint8, 18> descriptor = {18,
                                         1,
                                         0x00,
                                         0x02,
                                         static_cast<guint8>(device_class),
                                         0,
                                         0,
                                         64,
                                         static_cast<guint8>(device.vendor & 0xFF),
                                         static_cast<guint8>(device.vendor >> 8),
                                         static_cast<guint8>(device.product & 0xFF),
                                         static_cast<guint8>(device.product >> 8),
                                         0,
                                         1,
                                         1,
                                         2,
                                         3,
                                         1};
    umockdev_testbed_set_attribute_binary(testbed, path.get(), "descriptors", descriptor.data(),
                                          static_cast<gint>(descriptor.size()));
  }
  return path.get();
}

}  // namespace

std::string UsbTestBed::AddController(int bus) {
  const std::string pci_name =
      "0000:00:" + Hex4(static_cast<unsigned>(0x10 + bus)).substr(2) + ".0";
  GText pci(umockdev_testbed_add_device(state_->testbed, "pci", pci_name.c_str(), nullptr, "class",
                                        "0x0c0330", nullptr, nullptr));
  if (!pci) throw std::runtime_error("cannot add controller " + pci_name);
  return AddUsbDevice(state_->testbed, "usb" + std::to_string(bus), pci.get(), 9,
                      Device{.vendor = 0x1d6b, .product = 0x0002}, 8);
}

std::string UsbTestBed::AddHub(const std::string& parent, int port, int ports) {
  return AddUsbDevice(state_->testbed, ChildName(BaseName(parent), port), parent, 9,
                      Device{.vendor = 0x05e3, .product = 0x0610}, ports);
}

std::string UsbTestBed::AddDevice(const std::string& parent, int port, const Device& device) {
  return AddUsbDevice(state_->testbed, ChildName(BaseName(parent), port), parent, 0, device, 0);
}

void UsbTestBed::Remove(const std::string& path) {
  umockdev_testbed_uevent(state_->testbed, path.c_str(), "remove");
  umockdev_testbed_remove_device(state_->testbed, path.c_str());
}

void UsbTestBed::Event(const std::string& path, const std::string& action) {
  umockdev_testbed_uevent(state_->testbed, path.c_str(), action.c_str());
}

void UsbTestBed::SetAttribute(const std::string& path, const std::string& name,
                              const std::string& value) {
  umockdev_testbed_set_attribute(state_->testbed, path.c_str(), name.c_str(), value.c_str());
}

void UsbTestBed::SetProperty(const std::string& path, const std::string& name,
                             const std::string& value) {
  umockdev_testbed_set_property(state_->testbed, path.c_str(), name.c_str(), value.c_str());
}

std::string UsbTestBed::SysFolder() const {
  GText folder(umockdev_testbed_get_sys_dir(state_->testbed));
  return folder.get();
}

}  // namespace Zerapet::Testing
