#include "platform/devices/scsi_pass_through.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace Zerapet::Platform {
namespace {

constexpr unsigned kMillisecondsPerSecond = 1000;
constexpr std::uint32_t kLongestTimeoutSeconds = std::numeric_limits<unsigned>::max() / 1000;

int DirectionOf(ScsiDataDirection direction) {
  switch (direction) {
    case ScsiDataDirection::kToDevice:
      return SG_DXFER_TO_DEV;
    case ScsiDataDirection::kFromDevice:
      return SG_DXFER_FROM_DEV;
    case ScsiDataDirection::kNone:
      break;
  }
  return SG_DXFER_NONE;
}

}  // namespace

std::optional<ScsiDisk> ScsiDisk::Open(const std::string& path) {
  // O_NONBLOCK: a disk without a medium still opens, as Windows opens the
  // device rather than the volume.
  const int descriptor = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  return ScsiDisk(descriptor);
}

ScsiDisk& ScsiDisk::operator=(ScsiDisk&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

ScsiDisk::~ScsiDisk() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool ScsiDisk::Execute(const ScsiRequest& request, ScsiReply& reply) const {
  reply = ScsiReply{};
  if (request.cdb.empty() || request.cdb.size() > 16) return false;
  if (request.data.size() > std::numeric_limits<unsigned>::max()) return false;
  // SG_IO takes the command block through a non-const pointer and only reads it.
  std::array<unsigned char, 16> cdb{};
  std::copy(request.cdb.begin(), request.cdb.end(), cdb.begin());

  sg_io_hdr_t header{};
  header.interface_id = 'S';
  header.dxfer_direction = request.data.empty() ? SG_DXFER_NONE : DirectionOf(request.direction);
  header.cmd_len = static_cast<unsigned char>(request.cdb.size());
  header.mx_sb_len = static_cast<unsigned char>(reply.sense.size());
  header.dxfer_len = static_cast<unsigned>(request.data.size());
  header.dxferp = request.data.empty() ? nullptr : request.data.data();
  header.cmdp = cdb.data();
  header.sbp = reply.sense.data();
  header.timeout =
      std::min(request.timeout_seconds, kLongestTimeoutSeconds) * kMillisecondsPerSecond;

  int answer = 0;
  do {
    answer = ioctl(descriptor_, SG_IO, &header);
  } while (answer < 0 && errno == EINTR);
  if (answer < 0 || header.host_status != 0) return false;

  reply.status = header.status;
  const auto residue = static_cast<std::size_t>(std::max(header.resid, 0));
  reply.transferred = request.data.size() - std::min(residue, request.data.size());
  reply.sense_length = std::min<std::size_t>(header.sb_len_wr, reply.sense.size());
  return true;
}

}  // namespace Zerapet::Platform
