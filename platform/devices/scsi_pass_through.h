// SCSI commands sent straight to a disk, past the disk driver (pass-through).
// On Linux: the SG_IO request on the disk's block node (/dev/sdX), which the
// sd driver accepts without the sg module; the block node keeps the disk's
// name, so no scsi_generic link has to be followed. On Windows
// (platform/windows/scsi_pass_through.cc): DeviceIoControl with the SCSI
// pass-through requests on the disk's interface path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace Zerapet::Platform {

enum class ScsiDataDirection { kNone, kToDevice, kFromDevice };

struct ScsiRequest {
  std::span<const std::uint8_t> cdb;  // 6 to 16 bytes
  ScsiDataDirection direction = ScsiDataDirection::kNone;
  // Sent to the device (kToDevice) or filled by it (kFromDevice).
  std::span<std::uint8_t> data;
  std::uint32_t timeout_seconds = 60;
};

struct ScsiReply {
  std::uint8_t status = 0;      // SCSI status byte: 0 GOOD, 2 CHECK CONDITION ...
  std::size_t transferred = 0;  // bytes moved: the data length less the residue
  std::array<std::uint8_t, 32> sense{};
  std::size_t sense_length = 0;
};

// An open disk. Move-only; closed when destroyed.
class ScsiDisk {
 public:
  // Opens `path` for reading and writing. Nothing when it cannot be opened.
  static std::optional<ScsiDisk> Open(const std::string& path);

  ScsiDisk(ScsiDisk&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, kNoDescriptor)) {}
  ScsiDisk& operator=(ScsiDisk&& other) noexcept;
  ScsiDisk(const ScsiDisk&) = delete;
  ScsiDisk& operator=(const ScsiDisk&) = delete;
  ~ScsiDisk();

  // Sends one command. False when it could not be delivered or the host
  // adapter reports a failure (the pass-through request itself failed);
  // otherwise `reply` holds what the device answered, whatever its status.
  bool Execute(const ScsiRequest& request, ScsiReply& reply) const;

 private:
#if defined(_WIN32)
  using Descriptor = void*;  // the device's HANDLE
  static constexpr Descriptor kNoDescriptor = nullptr;
#else
  using Descriptor = int;
  static constexpr Descriptor kNoDescriptor = -1;
#endif
  explicit ScsiDisk(Descriptor descriptor) : descriptor_(descriptor) {}
  Descriptor descriptor_;
};

}  // namespace Zerapet::Platform
