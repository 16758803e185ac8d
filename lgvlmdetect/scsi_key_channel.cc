/*
 * Carries the key's commands inside SCSI vendor commands sent to a USB disk. IsVendorKey
 * recognises a key from its inquiry data and should come before any Transmit. Transmit makes two
 * exchanges, one that sends the command and one that fetches the answer block, from which
 * ResponseOfReceiveBlock takes the response. The status word at the end of that response is left
 * for the caller to judge.
 */
#include "lgvlmdetect/scsi_key_channel.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "lgvlmdetect/key_result.h"

namespace Zerapet::LgVlmDetect {
namespace {

constexpr std::uint32_t kInquiryTimeoutSeconds = 15;
constexpr std::uint32_t kCommandTimeoutSeconds = 65;
constexpr std::uint32_t kLongCommandTimeoutSeconds = 300;
constexpr std::uint8_t kSendCommand = 0xE2;
constexpr std::uint8_t kReceiveCommand = 0xE1;
// The three spaces belong to the match: the vendor field is eight bytes wide, 8 to 15, and the
// product field starts at 16.
constexpr std::string_view kVendor = "LGUSB   ";
constexpr std::string_view kProductPrefix = "VLM";
constexpr std::size_t kVendorOffset = 8;
constexpr std::size_t kProductOffset = 16;

char AsciiUpper(std::uint8_t c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

bool MatchesAt(std::span<const std::uint8_t> data, std::size_t offset, std::string_view text) {
  // Checked first so that a short inquiry fails to match instead of being read past its end.
  if (data.size() < offset + text.size()) return false;
  return std::equal(
      text.begin(), text.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
      [](char expected, std::uint8_t actual) { return AsciiUpper(actual) == expected; });
}

// The key's long-running commands (CLA 80 with INS CA or C2) get more time.
std::uint32_t SendTimeout(std::span<const std::uint8_t> command) {
  if (command.size() >= 2 && command[0] == 0x80 && (command[1] == 0xCA || command[1] == 0xC2)) {
    return kLongCommandTimeoutSeconds;
  }
  return kCommandTimeoutSeconds;
}

}  // namespace

bool IsVendorInquiry(std::span<const std::uint8_t> inquiry) {
  return MatchesAt(inquiry, kVendorOffset, kVendor) &&
         MatchesAt(inquiry, kProductOffset, kProductPrefix);
}

std::optional<std::span<const std::uint8_t>> ResponseOfReceiveBlock(
    std::span<const std::uint8_t> received) {
  if (received.size() < 2) return std::nullopt;
  // The block starts with a big-endian length: 00 12 announces 18 bytes, such as a 16-byte key ID
  // and its status word. Bytes after the announced length are dropped.
  const std::size_t length = static_cast<std::size_t>(received[0]) << 8 | received[1];
  // The size test above keeps this subtraction from wrapping.
  if (length > received.size() - 2) return std::nullopt;
  return received.subspan(2, length);
}

bool ScsiKeyChannel::IsVendorKey() const {
  // 0x12 is the standard SCSI INQUIRY command, and its fifth byte is the number of bytes asked
  // for.
  static constexpr std::array<std::uint8_t, 6> kInquiry = {0x12, 0x00,           0x00,
                                                           0x00, kInquiryLength, 0x00};
  std::array<std::uint8_t, kInquiryLength> data{};
  Platform::ScsiReply reply;
  const Platform::ScsiRequest request{kInquiry, Platform::ScsiDataDirection::kFromDevice, data,
                                      kInquiryTimeoutSeconds};
  if (!disk_.Execute(request, reply)) return false;
  // Limited to the bytes that arrived, so the zero filling of `data` is not taken for inquiry
  // data.
  return IsVendorInquiry(std::span(data).first(reply.transferred));
}

int ScsiKeyChannel::Transmit(std::span<const std::uint8_t> command,
                             std::vector<std::uint8_t>& response) {
  response.clear();
  // Guards the copy below, since `sent` holds kMaxCommandLength bytes. An empty command is refused
  // before anything reaches the device.
  if (command.empty() || command.size() > kMaxCommandLength) return kKeyUnexpectedAnswer;
  // The request's data field also serves for receiving and so needs a writable buffer; the
  // constant `command` is copied into one.
  std::array<std::uint8_t, kMaxCommandLength> sent{};
  std::copy(command.begin(), command.end(), sent.begin());
  const std::array<std::uint8_t, 12> send_cdb = {kSendCommand,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 static_cast<std::uint8_t>(command.size() >> 8),
                                                 static_cast<std::uint8_t>(command.size() & 0xFF),
                                                 0,
                                                 0,
                                                 0};
  Platform::ScsiReply reply;
  const Platform::ScsiRequest send{send_cdb, Platform::ScsiDataDirection::kToDevice,
                                   std::span(sent).first(command.size()), SendTimeout(command)};
  // On failure there is no answer to fetch, so the receive request is not sent.
  if (!disk_.Execute(send, reply) || reply.status != 0) return kKeyDeviceFailure;

  std::array<std::uint8_t, kReceiveBlockLength> received{};
  // The receive request carries no length and does not name the command it belongs to. It must
  // directly follow its send, which is why callers hold the device mutex across both.
  const std::array<std::uint8_t, 12> receive_cdb = {
      kReceiveCommand, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Platform::ScsiRequest receive{receive_cdb, Platform::ScsiDataDirection::kFromDevice,
                                      received, kCommandTimeoutSeconds};
  if (!disk_.Execute(receive, reply) || reply.status != 0) return kKeyDeviceFailure;
  // Parsing stops at the bytes transferred, so a block cut short is refused instead of being
  // completed with zeros from `received`.
  const auto answer = ResponseOfReceiveBlock(std::span(received).first(reply.transferred));
  if (!answer) return kKeyUnexpectedAnswer;
  response.assign(answer->begin(), answer->end());
  return kKeyOk;
}

}  // namespace Zerapet::LgVlmDetect
