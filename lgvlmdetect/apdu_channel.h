// The exchange of command and response APDUs with a key, whatever carries
// them (the SCSI vendor commands of a real key; recorded answers in a fuzzer).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Zerapet::LgVlmDetect {

// The largest command a key accepts, and the largest response that fits the
// receive block behind its 2-byte length.
inline constexpr std::size_t kMaxCommandLength = 1024;
inline constexpr std::size_t kMaxResponseLength = 1022;

class IApduChannel {
 public:
  virtual ~IApduChannel() = default;
  // Sends `command` (1 to kMaxCommandLength bytes) and receives the whole
  // response: its data followed by SW1 SW2. Answers kKeyOk,
  // kKeyDeviceFailure, or kKeyUnexpectedAnswer when the answer's own length
  // does not fit what arrived.
  virtual int Transmit(std::span<const std::uint8_t> command,
                       std::vector<std::uint8_t>& response) = 0;
};

}  // namespace Zerapet::LgVlmDetect
