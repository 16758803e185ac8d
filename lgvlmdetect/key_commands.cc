/*
 * Builds the key's command bytes, sends them over the channel and turns the status word at the end
 * of each answer into a result code. Every command goes through Exchange, which guarantees that a
 * status word is there to be read. The SELECT functions change the key's current file, and
 * ReadBinary then reads from that file, so callers must select first. ReadKeyId and ReadLockState
 * are single commands with answers of fixed size.
 */
#include "lgvlmdetect/key_commands.h"

#include <algorithm>
#include <array>
#include <vector>

#include "lgvlmdetect/key_id.h"
#include "lgvlmdetect/key_result.h"

namespace Zerapet::LgVlmDetect {
namespace {

constexpr std::uint8_t kSw1Ok = 0x90;
constexpr std::uint8_t kSw1MoreData = 0x61;
constexpr std::uint8_t kSw1WrongLength = 0x6C;
constexpr std::uint16_t kSwOk = 0x9000;
constexpr std::uint16_t kSwFileNotFound = 0x6A82;
constexpr std::uint16_t kSwConditionsNotSatisfied = 0x6985;
constexpr std::uint16_t kSwInstructionNotSupported = 0x6D00;
constexpr std::uint16_t kSwSecurityNotSatisfied = 0x6982;
constexpr std::size_t kLargestOffset = 0xFFFF;

// One exchange; the response always ends with a status word afterwards.
int Exchange(IApduChannel& channel, std::span<const std::uint8_t> command,
             std::vector<std::uint8_t>& response) {
  response.clear();
  const int result = channel.Transmit(command, response);
  if (result != kKeyOk) return result;
  // Sw1 and Sw index from the end of the response, so shorter answers must stop here. Otherwise
  // size() - 2 would wrap around.
  return response.size() >= 2 ? kKeyOk : kKeyUnexpectedAnswer;
}

std::uint8_t Sw1(const std::vector<std::uint8_t>& response) {
  return response[response.size() - 2];
}
std::uint16_t Sw(const std::vector<std::uint8_t>& response) {
  // The status word is big-endian: trailing bytes 6A 82 give 0x6A82.
  return static_cast<std::uint16_t>(Sw1(response) << 8 | response.back());
}

// The answer of a SELECT: `not_selectable` status words give 3, SW1 90 or
// 61 success, anything else 15.
int SelectAnswer(const std::vector<std::uint8_t>& response,
                 std::initializer_list<std::uint16_t> not_selectable) {
  const std::uint16_t sw = Sw(response);
  // The listed words are tested first, and each caller passes its own list. The same word can thus
  // mean "not selectable" for one SELECT and an unexpected answer for another: 6A82 is not in the
  // master file's list.
  if (std::find(not_selectable.begin(), not_selectable.end(), sw) != not_selectable.end()) {
    return kKeyNotSelectable;
  }
  const std::uint8_t sw1 = Sw1(response);
  // 61xx says that more data is waiting. For a SELECT that still means the file was selected, and
  // its answer data is not used.
  return sw1 == kSw1Ok || sw1 == kSw1MoreData ? kKeyOk : kKeyUnexpectedAnswer;
}

std::uint8_t High(std::size_t value) { return static_cast<std::uint8_t>(value >> 8 & 0xFF); }
std::uint8_t Low(std::size_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace

int SelectMasterFile(IApduChannel& channel) {
  // Selects file ID 3F00, the master file in ISO 7816-4. The 02 before it is the length of the ID.
  static constexpr std::array<std::uint8_t, 7> kCommand = {0x00, 0xA4, 0x00, 0x00,
                                                           0x02, 0x3F, 0x00};
  std::vector<std::uint8_t> response;
  if (const int result = Exchange(channel, kCommand, response); result != kKeyOk) return result;
  return SelectAnswer(response, {kSwConditionsNotSatisfied, kSwInstructionNotSupported});
}

int SelectByName(IApduChannel& channel, std::span<const std::uint8_t> name) {
  // The cut also keeps the length within its single byte: a 20-byte name is sent as its first 16
  // bytes with length 0x10.
  name = name.first(std::min(name.size(), kMaxDfNameLength));
  std::vector<std::uint8_t> command = {0x00, 0xA4, 0x04, 0x00,
                                       static_cast<std::uint8_t>(name.size())};
  command.insert(command.end(), name.begin(), name.end());
  std::vector<std::uint8_t> response;
  if (const int result = Exchange(channel, command, response); result != kKeyOk) return result;
  return SelectAnswer(response, {kSwFileNotFound, kSwConditionsNotSatisfied});
}

int SelectFile(IApduChannel& channel, std::uint16_t file_id) {
  // The file ID is sent high byte first: 0x4901 becomes 49 01.
  const std::array<std::uint8_t, 7> command = {0x00, 0xA4,          0x00,        0x00,
                                               0x02, High(file_id), Low(file_id)};
  std::vector<std::uint8_t> response;
  if (const int result = Exchange(channel, command, response); result != kKeyOk) return result;
  return SelectAnswer(response, {kSwFileNotFound, kSwConditionsNotSatisfied});
}

int ReadBinary(IApduChannel& channel, std::size_t offset, std::span<std::uint8_t> destination) {
  std::vector<std::uint8_t> response;
  // A 300-byte read takes three commands of 144, 144 and 12 bytes at offset + 0, + 144 and + 288.
  // An empty destination sends no command and succeeds.
  for (std::size_t done = 0; done < destination.size(); done += kReadChunkLength) {
    const std::size_t wanted = std::min(kReadChunkLength, destination.size() - done);
    const std::size_t at = offset + done;
    // The command has two bytes for the offset. The test is made per chunk, so chunks read earlier
    // may already be in `destination` when it fails.
    if (at > kLargestOffset) return kKeyUnexpectedAnswer;
    const std::array<std::uint8_t, 5> command = {0x00, 0xB0, High(at), Low(at),
                                                 static_cast<std::uint8_t>(wanted)};
    if (const int result = Exchange(channel, command, response); result != kKeyOk) return result;
    const std::uint16_t sw = Sw(response);
    // These two refusals have codes of their own, so they must be tested before the general check,
    // which would turn them into kKeyUnexpectedAnswer.
    if (sw == kSwSecurityNotSatisfied) return kKeySecurityNotSatisfied;
    if (Sw1(response) == kSw1WrongLength) return kKeyWrongLength;
    if (sw != kSwOk) return kKeyUnexpectedAnswer;
    const std::size_t delivered = response.size() - 2;
    // Must come before the copy: `destination` has room for `wanted` bytes here and no more.
    if (delivered > wanted) return kKeyUnexpectedAnswer;
    std::copy_n(response.begin(), delivered,
                destination.begin() + static_cast<std::ptrdiff_t>(done));
    // A short chunk means the file has ended. The caller is not told how much arrived, so buffers
    // should be given their default content beforehand.
    if (delivered < wanted) break;
  }
  return kKeyOk;
}

int ReadKeyId(IApduChannel& channel, std::string& text) {
  static constexpr std::array<std::uint8_t, 5> kCommand = {0x80, 0xAA, 0x00, 0x00, 0x10};
  std::vector<std::uint8_t> response;
  if (const int result = Exchange(channel, kCommand, response); result != kKeyOk) return result;
  // Zero-filled because a 6D00 answer skips the copy and goes on to the formatting below with
  // these sixteen zeros.
  KeyId id{};
  const std::uint16_t sw = Sw(response);
  if (sw == kSwOk) {
    // Exactly the 16 bytes asked for: a shorter or longer ID is no key ID.
    if (response.size() != kKeyIdLength + 2) return kKeyUnexpectedAnswer;
    std::copy_n(response.begin(), kKeyIdLength, id.begin());
  } else if (sw != kSwInstructionNotSupported) {
    return kKeyUnexpectedAnswer;
  }
  text = HyphenatedHex(id);
  return kKeyOk;
}

int ReadLockState(IApduChannel& channel, std::uint8_t& state) {
  static constexpr std::array<std::uint8_t, 5> kCommand = {0x80, 0xE7, 0x01, 0x04, 0x01};
  std::vector<std::uint8_t> response;
  if (const int result = Exchange(channel, kCommand, response); result != kKeyOk) return result;
  // Three bytes are one state byte and the two status bytes. On failure `state` keeps the caller's
  // value.
  if (response.size() != 3 || Sw(response) != kSwOk) return kKeyUnexpectedAnswer;
  state = response[0];
  return kKeyOk;
}

}  // namespace Zerapet::LgVlmDetect
