// The key's APDU channel over SCSI pass-through: the key is a USB disk that
// takes commands with vendor command E2 (data out) and gives the response
// with vendor command E1 (data in).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lgvlmdetect/apdu_channel.h"
#include "platform/devices/scsi_pass_through.h"

namespace Zerapet::LgVlmDetect {

// The receive block: a 2-byte big-endian length N and N response bytes.
inline constexpr std::size_t kReceiveBlockLength = 1024;
// INQUIRY data asked for.
inline constexpr std::size_t kInquiryLength = 192;

// True when INQUIRY data identifies the key: vendor identification (bytes
// 8-15) "LGUSB   " and product identification (from byte 16) starting with
// "VLM", both compared without regard to letter case.
bool IsVendorInquiry(std::span<const std::uint8_t> inquiry);

// The response carried by the part of a receive block that arrived; nothing
// when its length field claims more than arrived.
std::optional<std::span<const std::uint8_t>> ResponseOfReceiveBlock(
    std::span<const std::uint8_t> received);

class ScsiKeyChannel : public IApduChannel {
 public:
  explicit ScsiKeyChannel(const Platform::ScsiDisk& disk) : disk_(disk) {}

  // Sends INQUIRY and tests the identity.
  bool IsVendorKey() const;
  int Transmit(std::span<const std::uint8_t> command, std::vector<std::uint8_t>& response) override;

 private:
  const Platform::ScsiDisk& disk_;
};

}  // namespace Zerapet::LgVlmDetect
