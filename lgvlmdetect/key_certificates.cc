/*
 * Walks the key's file system from the master file to the certificate application, its index file,
 * the containers in use and the certificate files they number. The key has one current file, so
 * every read depends on the SELECT before it and the order of calls matters. Bitmaps in the index
 * and in each container decide which entries are visited. Errors pass straight up and end the
 * walk, and the caller's list is filled after the whole walk has succeeded.
 */
#include "lgvlmdetect/key_certificates.h"

#include <algorithm>
#include <array>

#include "lgvlmdetect/key_commands.h"
#include "lgvlmdetect/key_result.h"
#include "platform/message_digest.h"

namespace Zerapet::LgVlmDetect {
namespace {

constexpr std::uint16_t kIndexFile = 0x2001;
// File IDs are these bases plus a number: container 2 is file 0x4003, and certificate number 2 is
// file 0x4903.
constexpr std::uint16_t kFirstContainerFile = 0x4001;
constexpr std::uint16_t kFirstCertificateFile = 0x4901;
constexpr std::size_t kContainerNameOffset = 20;
// These fields adjoin: the name takes bytes 20 to 280, the bitmap is byte 281, eight certificate
// numbers take 282 to 289, and the kind byte is 290.
constexpr std::size_t kCertificateBitmapOffset = 281;
constexpr std::size_t kCertificateNumberOffset = 282;
constexpr std::size_t kContainerKindOffset = 290;
constexpr std::uint8_t kSkippedKind = 2;
constexpr int kCertificateSlots = 8;
constexpr std::uint8_t kLongFormBit = 0x80;
constexpr std::uint8_t kShortLengthMask = 0x7F;
constexpr std::size_t kMaxLengthBytes = 4;

// The lowest byte comes first: 00 28 00 00 gives 0x2800, which is 10240. The casts come before the
// shifts so that a high top byte is not shifted into the sign bit of an int.
std::uint32_t Le32(const std::array<std::uint8_t, 4>& bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// SELECT inside the certificate read: a missing file is its own code.
int Selected(int result) {
  return result == kKeyNotSelectable ? kKeyCertificateFileMissing : result;
}

int ReadByte(IApduChannel& channel, std::size_t offset, std::uint8_t& value) {
  // Starts at zero, so a file that ends before `offset` reads as 0 with success.
  std::array<std::uint8_t, 1> byte{};
  const int result = ReadBinary(channel, offset, byte);
  value = byte[0];
  return result;
}

int ReadIndex(IApduChannel& channel, CardIndex& index) {
  // Each SELECT builds on the one before: the application is looked up from the master file, and
  // the index file inside the application.
  if (int result = Selected(SelectMasterFile(channel)); result != kKeyOk) return result;
  const auto name = CertificateApplicationName();
  if (int result = Selected(SelectByName(channel, name)); result != kKeyOk) return result;
  if (int result = Selected(SelectFile(channel, kIndexFile)); result != kKeyOk) return result;
  // Zero-filled because ReadBinary accepts a short file. A missing bitmap then means no
  // containers, and a missing maximum size gives a limit of 0, which every non-empty certificate
  // exceeds.
  std::array<std::uint8_t, 4> bitmap{};
  std::array<std::uint8_t, 4> max_size{};
  if (int result = ReadByte(channel, 1, index.container_slots); result != kKeyOk) return result;
  if (int result = ReadBinary(channel, 2, bitmap); result != kKeyOk) return result;
  if (int result = ReadBinary(channel, 11, max_size); result != kKeyOk) return result;
  index.container_bitmap = Le32(bitmap);
  index.max_certificate_size = Le32(max_size);
  return kKeyOk;
}

// One certificate slot of a container; `found` stays false for an empty
// certificate file.
int ReadCertificate(IApduChannel& channel, std::uint16_t container_file, int slot,
                    std::size_t limit, std::vector<std::uint8_t>& certificate, bool& found) {
  found = false;
  // The container is selected again for each slot, because reading the previous slot left a
  // certificate file selected. Without this the number byte would come from that certificate.
  if (int result = Selected(SelectFile(channel, container_file)); result != kKeyOk) return result;
  std::uint8_t number = 0;
  const auto slot_offset = kCertificateNumberOffset + static_cast<std::size_t>(slot);
  if (int result = ReadByte(channel, slot_offset, number); result != kKeyOk) return result;
  const auto file = static_cast<std::uint16_t>(kFirstCertificateFile + number);
  if (int result = Selected(SelectFile(channel, file)); result != kKeyOk) return result;
  std::array<std::uint8_t, 2> head{};
  if (int result = ReadBinary(channel, 0, head); result != kKeyOk) return result;
  // A zero tag byte marks an empty file. A file with no bytes ends here too, since `head` keeps
  // its zeros.
  if (head[0] == 0) return kKeyOk;
  // For the long form this is the number of length bytes: 0x82 reads two. For the short form it
  // covers content bytes, which DerTotalLength ignores.
  std::vector<std::uint8_t> length_bytes(head[1] & kShortLengthMask);
  if (int result = ReadBinary(channel, 2, length_bytes); result != kKeyOk) return result;
  const std::uint64_t total = DerTotalLength(head[1], length_bytes);
  // Tested before the buffer is sized, so a length claimed by the key cannot cause a huge
  // allocation.
  if (total > limit) return kKeyUnexpectedAnswer;
  certificate.assign(static_cast<std::size_t>(total), 0);
  // Starts again at offset 0 so that the record also contains the tag and length bytes.
  if (int result = ReadBinary(channel, 0, certificate); result != kKeyOk) return result;
  found = true;
  return kKeyOk;
}

int ReadContainer(IApduChannel& channel, int container, bool skip_kind_2, std::size_t limit,
                  std::vector<KeyCertRecord>& records) {
  const auto file = static_cast<std::uint16_t>(kFirstContainerFile + container);
  if (int result = Selected(SelectFile(channel, file)); result != kKeyOk) return result;
  std::array<std::uint8_t, kContainerNameField> name{};
  if (int result = ReadBinary(channel, kContainerNameOffset, name); result != kKeyOk) return result;
  std::uint8_t certificate_bitmap = 0;
  if (int result = ReadByte(channel, kCertificateBitmapOffset, certificate_bitmap);
      result != kKeyOk) {
    return result;
  }
  if (skip_kind_2) {
    std::uint8_t kind = 0;
    if (int result = ReadByte(channel, kContainerKindOffset, kind); result != kKeyOk) return result;
    // Skipping is a success that adds nothing, so the walk goes on to the next container.
    if (kind == kSkippedKind) return kKeyOk;
  }
  // The name field is zero-terminated on the key; a field without a zero
  // keeps its first 260 bytes, as a 261-byte buffer with a terminator would.
  const auto name_end = std::find(name.begin(), name.end() - 1, std::uint8_t{0});
  const std::string container_name(name.begin(), name_end);
  for (int slot = 0; slot < kCertificateSlots; ++slot) {
    // The lowest bit is slot 0: a bitmap of 0x05 reads slots 0 and 2, recorded as 1 and 3.
    if ((certificate_bitmap >> slot & 1) == 0) continue;
    KeyCertRecord record;
    bool found = false;
    if (int result = ReadCertificate(channel, file, slot, limit, record.certificate, found);
        result != kKeyOk) {
      return result;
    }
    if (!found) continue;
    record.container_name = container_name;
    record.slot = slot + 1;
    records.push_back(std::move(record));
  }
  return kKeyOk;
}

}  // namespace

std::uint64_t DerTotalLength(std::uint8_t first_length_byte,
                             std::span<const std::uint8_t> following) {
  const std::uint64_t length = first_length_byte & kShortLengthMask;
  // In the short form 0x10 gives 16 + 2 = 18.
  if ((first_length_byte & kLongFormBit) == 0) return length + 2;
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(length), kMaxLengthBytes);
  std::uint64_t content = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Bytes that were not delivered count as 0. For 0x82 followed by 05 DC the content is 1500 and
    // the total 1500 + 2 + 2 = 1504. At most four bytes are used, so the 64-bit sum cannot
    // overflow.
    content = content << 8 | (i < following.size() ? following[i] : 0);
  }
  return content + count + 2;
}

std::vector<std::uint8_t> CertificateApplicationName() {
  static constexpr std::array<std::uint8_t, 8> kGbkText = {0xCA, 0xFD, 0xD7, 0xD6,
                                                           0xD6, 0xA4, 0xCA, 0xE9};
  // An MD5 digest has 16 bytes, exactly kMaxDfNameLength, so SelectByName sends it uncut.
  return Platform::Md5Digest(kGbkText);
}

int ReadCertificates(IApduChannel& channel, bool skip_kind_2, std::vector<KeyCertRecord>& records) {
  records.clear();
  CardIndex index;
  if (int result = ReadIndex(channel, index); result != kKeyOk) return result;
  // The smaller bound wins: an index value of 2048 gives 2048, and 65536 gives 10240.
  const std::size_t limit =
      std::min<std::size_t>(index.max_certificate_size, kMaxCertificateLength);
  // Collected aside so that a failure in a later container leaves `records` empty instead of half
  // filled.
  std::vector<KeyCertRecord> read;
  for (int container = 0; container < index.container_slots; ++container) {
    // The remainder keeps the shift below 32, since shifting a 32-bit value further is undefined.
    // Container 32 therefore tests bit 0.
    if ((index.container_bitmap >> (container % 32) & 1) == 0) continue;
    if (int result = ReadContainer(channel, container, skip_kind_2, limit, read);
        result != kKeyOk) {
      return result;
    }
  }
  records = std::move(read);
  return kKeyOk;
}

}  // namespace Zerapet::LgVlmDetect
