// Disks attached through USB (mass-storage devices) among the host's block
// devices. On Windows (platform/windows/usb_disks.cc) the device interface
// paths of every present disk, in SetupAPI's order: Windows does not tell a
// USB disk from the interface, so a caller tells its disks by their answers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Zerapet::Platform {

// The device nodes ("/dev/sdb") of the whole disks whose device chain in
// sysfs passes through a USB interface. The order is stable: by the kernel's
// disk name, shorter names first ("sdz" before "sdaa"), which is the order
// the kernel hands the names out. Empty when sysfs cannot be read.
std::vector<std::string> ListUsbDisks();

// The same over an explicit sysfs folder and device folder (tests).
std::vector<std::string> ListUsbDisksIn(const std::filesystem::path& sys,
                                        const std::filesystem::path& dev);

}  // namespace Zerapet::Platform
