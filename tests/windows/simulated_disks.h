// The simulated key of the Linux tests (tests/support/lg_key_simulator.h) on
// Windows: LgKeySimulator keeps its disks in this process, and the disk list
// and SCSI pass-through of platform/ (Platform::ListUsbDisks,
// Platform::ScsiDisk) are answered from them instead of SetupAPI and
// DeviceIoControl (Wine lists no disks). A program links
// lg_key_simulator_windows.cc in place of the Windows disks of platform/.
#pragma once

#include <string>

namespace Zerapet::Testing {

// The device interface path the simulated disk `disk` ("sdb") is listed
// under, as SetupAPI gives disk paths.
std::string SimulatedDiskPath(const std::string& disk);

}  // namespace Zerapet::Testing
