// The disks to look at for a key: every present device interface of the disk
// class, through SetupAPI, in the order SetupAPI lists them. Windows does not
// say which disks hang on USB without walking the device tree; the key is
// recognised by its INQUIRY answer instead.
#include "platform/devices/usb_disks.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

#include <cstddef>
#include <memory>

namespace Zerapet::Platform {
namespace {

// GUID_DEVINTERFACE_DISK {53F56308-B6BF-11D0-94F2-00A0C91EFB8B}.
constexpr GUID kDiskInterface = {
    0x53F56308, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

struct DeviceListDestroy {
  void operator()(void* list) const { SetupDiDestroyDeviceInfoList(list); }
};

}  // namespace

std::vector<std::string> ListUsbDisks() {
  std::vector<std::string> paths;
  HDEVINFO opened = SetupDiGetClassDevsA(&kDiskInterface, nullptr, nullptr,
                                         DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (opened == INVALID_HANDLE_VALUE) return paths;
  const std::unique_ptr<void, DeviceListDestroy> list(opened);
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA interface_data{};
    interface_data.cbSize = sizeof interface_data;
    if (!SetupDiEnumDeviceInterfaces(list.get(), nullptr, &kDiskInterface, index,
                                     &interface_data)) {
      break;
    }
    DWORD required = 0;
    if (SetupDiGetDeviceInterfaceDetailA(list.get(), &interface_data, nullptr, 0, &required,
                                         nullptr) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
      break;
    }
    // The detail block: cbSize is the structure's fixed size, the path
    // follows it to the end of the block.
    std::vector<std::byte> block(required);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(list.get(), &interface_data, detail, required, nullptr,
                                          nullptr)) {
      break;
    }
    const std::size_t room = required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    paths.emplace_back(detail->DevicePath, strnlen(detail->DevicePath, room));
  }
  return paths;
}

}  // namespace Zerapet::Platform
