// The request blocks of SCSI pass-through on Windows, filled from a
// ScsiRequest (scsi_pass_through.cc sends them; tests check them against the
// key's field table, as no disk can be reached under Wine). Windows half of
// platform/ only.
#pragma once

// clang-format off
#include <windows.h>
#include <winioctl.h>
#include <ntddscsi.h>
// clang-format on

#include "platform/devices/scsi_pass_through.h"

namespace Zerapet::Platform {

inline constexpr std::size_t kBufferedDataRoom = 512;

// IOCTL_SCSI_PASS_THROUGH: the header, a 32-byte sense area and a 512-byte
// data area inside the block.
struct BufferedPassThrough {
  SCSI_PASS_THROUGH header;
  UCHAR sense[32];
  UCHAR data[kBufferedDataRoom];
};

// IOCTL_SCSI_PASS_THROUGH_DIRECT: the header (pointing at the caller's
// data), a 4-byte filler and a 32-byte sense area.
struct DirectPassThrough {
  SCSI_PASS_THROUGH_DIRECT header;
  ULONG filler;
  UCHAR sense[32];
};

// Address 1/1/0, data copied in for a request to the device. False when the
// data does not fit the block.
bool PrepareBuffered(const ScsiRequest& request, BufferedPassThrough& block);
// Address 0/1/0, DataBuffer the request's own data.
void PrepareDirect(const ScsiRequest& request, DirectPassThrough& block);

}  // namespace Zerapet::Platform
