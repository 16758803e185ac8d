// SCSI pass-through on Windows: DeviceIoControl on the disk's interface path.
// A command with a 6-byte CDB (the INQUIRY of the identity test) goes as
// IOCTL_SCSI_PASS_THROUGH with its data inside the request block (address
// 1/1/0); longer CDBs (the key's vendor commands) go as
// IOCTL_SCSI_PASS_THROUGH_DIRECT with the caller's buffer (address 0/1/0).
// Both blocks carry a 32-byte sense area of which 24 bytes are asked for.
#include <algorithm>
#include <cstddef>
#include <limits>

#include "platform/windows/scsi_pass_through_blocks.h"

namespace Zerapet::Platform {
namespace {

// Sends one SCSI command to an open disk and brings back its status, sense bytes and data. Execute
// checks the request and picks a form by CDB length; ExecuteBuffered or ExecuteDirect then
// prepares a block, issues the blocking DeviceIoControl and has FillReply read the block as the
// driver left it. The Prepare functions touch no device, so blocks can be built without one.
// ScsiDisk owns its handle, and kNoDescriptor marks an object that holds none.
constexpr UCHAR kSenseAsked = 24;
constexpr std::size_t kShortCdb = 6;

UCHAR DataIn(ScsiDataDirection direction) {
  switch (direction) {
    case ScsiDataDirection::kToDevice:
      return SCSI_IOCTL_DATA_OUT;
    case ScsiDataDirection::kFromDevice:
      return SCSI_IOCTL_DATA_IN;
    case ScsiDataDirection::kNone:
      break;
  }
  return SCSI_IOCTL_DATA_UNSPECIFIED;
}

// The common fields of both request forms.
template <typename Header>
void FillHeader(Header& header, const ScsiRequest& request, UCHAR path, ULONG sense_offset) {
  // Length covers the header alone, although the sense area follows it in the block; sense_offset
  // says where that area starts.
  header.Length = sizeof(Header);
  header.PathId = path;
  header.TargetId = 1;
  header.Lun = 0;
  header.CdbLength = static_cast<UCHAR>(request.cdb.size());
  header.SenseInfoLength = kSenseAsked;
  header.DataIn = DataIn(request.direction);
  header.DataTransferLength =
      request.direction == ScsiDataDirection::kNone ? 0 : static_cast<ULONG>(request.data.size());
  header.TimeOutValue = request.timeout_seconds;
  header.SenseInfoOffset = sense_offset;
  std::copy(request.cdb.begin(), request.cdb.end(), header.Cdb);
}

template <typename Header>
void FillReply(const Header& header, const UCHAR (&sense)[32], std::size_t asked,
               ScsiReply& reply) {
  reply.status = header.ScsiStatus;
  // The driver writes back the count it moved. The cap at the size asked keeps the copy in
  // ExecuteBuffered within the caller's buffer: asked 36, answered 20 gives 20.
  reply.transferred = std::min<std::size_t>(header.DataTransferLength, asked);
  reply.sense_length = std::min<std::size_t>(header.SenseInfoLength, reply.sense.size());
  std::copy_n(sense, reply.sense_length, reply.sense.begin());
}

bool ExecuteBuffered(HANDLE device, const ScsiRequest& request, ScsiReply& reply) {
  BufferedPassThrough block{};
  if (!PrepareBuffered(request, block)) return false;
  // Room for the output ends with the data asked for, not with the 512-byte area. On x64 data
  // starts at offset 88, so a 36-byte read gives 124.
  const auto out_length =
      static_cast<DWORD>(offsetof(BufferedPassThrough, data) + block.header.DataTransferLength);
  DWORD returned = 0;
  if (!DeviceIoControl(device, IOCTL_SCSI_PASS_THROUGH, &block, sizeof block.header, &block,
                       out_length, &returned, nullptr)) {
    return false;
  }
  FillReply(block.header, block.sense, request.data.size(), reply);
  if (request.direction == ScsiDataDirection::kFromDevice) {
    std::copy_n(block.data, reply.transferred, request.data.begin());
  }
  return true;
}

bool ExecuteDirect(HANDLE device, const ScsiRequest& request, ScsiReply& reply) {
  DirectPassThrough block{};
  PrepareDirect(request, block);
  DWORD returned = 0;
  // The data moves straight to or from the caller's buffer, so nothing is copied afterwards; the
  // block returns only the header and sense.
  if (!DeviceIoControl(device, IOCTL_SCSI_PASS_THROUGH_DIRECT, &block, sizeof block, &block,
                       sizeof block, &returned, nullptr)) {
    return false;
  }
  FillReply(block.header, block.sense, request.data.size(), reply);
  return true;
}

}  // namespace

bool PrepareBuffered(const ScsiRequest& request, BufferedPassThrough& block) {
  if (request.data.size() > kBufferedDataRoom || request.cdb.size() > sizeof block.header.Cdb) {
    return false;
  }
  block = BufferedPassThrough{};
  FillHeader(block.header, request, 1, offsetof(BufferedPassThrough, sense));
  block.header.DataBufferOffset = offsetof(BufferedPassThrough, data);
  if (request.direction == ScsiDataDirection::kToDevice) {
    std::copy(request.data.begin(), request.data.end(), block.data);
  }
  return true;
}

// The CDB must already be known to fit the 16 bytes of header.Cdb, since nothing is checked here;
// Execute refuses longer ones first.
void PrepareDirect(const ScsiRequest& request, DirectPassThrough& block) {
  block = DirectPassThrough{};
  FillHeader(block.header, request, 0, offsetof(DirectPassThrough, sense));
  block.header.DataBuffer = request.data.empty() ? nullptr : request.data.data();
}

std::optional<ScsiDisk> ScsiDisk::Open(const std::string& path) {
  HANDLE device =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (device == INVALID_HANDLE_VALUE) return std::nullopt;
  return ScsiDisk(device);
}

ScsiDisk& ScsiDisk::operator=(ScsiDisk&& other) noexcept {
  if (this != &other) {
    if (descriptor_ != kNoDescriptor) CloseHandle(descriptor_);
    // The source is left with kNoDescriptor, so its destructor does not close the handle a second
    // time.
    descriptor_ = std::exchange(other.descriptor_, kNoDescriptor);
  }
  return *this;
}

ScsiDisk::~ScsiDisk() {
  if (descriptor_ != kNoDescriptor) CloseHandle(descriptor_);
}

// True means only that the request went through: the command itself may still have failed, which
// reply.status and the sense bytes tell. On false the reply is left cleared.
bool ScsiDisk::Execute(const ScsiRequest& request, ScsiReply& reply) const {
  reply = ScsiReply{};
  if (descriptor_ == kNoDescriptor || request.cdb.empty() || request.cdb.size() > 16 ||
      request.data.size() > std::numeric_limits<ULONG>::max()) {
    return false;
  }
  // A 6-byte CDB goes buffered, a 10-byte one direct. The short form also fails when its data
  // exceeds 512 bytes; it does not fall back to the direct one.
  return request.cdb.size() <= kShortCdb ? ExecuteBuffered(descriptor_, request, reply)
                                         : ExecuteDirect(descriptor_, request, reply);
}

}  // namespace Zerapet::Platform
