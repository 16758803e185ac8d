#include "engine/compatibility_list.h"

#include "platform/case_fold.h"

namespace Zerapet::Assistant {
namespace {

constexpr std::uint32_t kHeaderMagic = 0x00001F41;
constexpr std::uint32_t kHeaderSignature = 0xBAAD0853;
constexpr std::uint32_t kEmptyLengthField = 12;
constexpr std::uint32_t kEntryMarker = 12;
// The time stamp this system writes into every entry it adds.
constexpr std::uint32_t kEntryTimeLow = 0;
constexpr std::uint32_t kEntryTimeHigh = 0x01CE1A48;
constexpr std::size_t kEntryHeaderSize = 18;
constexpr std::size_t kCountOffset = 8;
constexpr std::size_t kLengthFieldOffset = 12;
constexpr std::size_t kSecondCounterOffset = 20;
constexpr std::size_t kEntryLengthOffset = 16;

std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t ReadLe16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void WriteLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void AppendLe32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendLe16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::vector<std::uint8_t> EmptyList() {
  std::vector<std::uint8_t> list;
  for (std::uint32_t value : {kHeaderMagic, kHeaderSignature, 0u, kEmptyLengthField, 1u, 0u}) {
    AppendLe32(list, value);
  }
  return list;
}

}  // namespace

bool CompatibilityListHolds(std::span<const std::uint8_t> list, std::u16string_view site) {
  if (list.size() < kCompatibilityListHeaderSize) return false;
  const std::uint32_t count = ReadLe32(list, kCountOffset);
  std::size_t at = kCompatibilityListHeaderSize;
  for (std::uint32_t index = 0; index < count; ++index) {
    if (list.size() - at < kEntryHeaderSize) return false;
    const std::size_t length = ReadLe16(list, at + kEntryLengthOffset);
    const std::size_t text_at = at + kEntryHeaderSize;
    if ((list.size() - text_at) / 2 < length) return false;
    if (site.size() >= length) {
      std::u16string text(length, u'\0');
      for (std::size_t i = 0; i < length; ++i) {
        text[i] = static_cast<char16_t>(ReadLe16(list, text_at + 2 * i));
      }
      if (Platform::EqualsIgnoringCase(site.substr(0, length), text)) return true;
    }
    at = text_at + 2 * length;
  }
  return false;
}

std::vector<std::uint8_t> AppendToCompatibilityList(std::span<const std::uint8_t> list,
                                                    std::u16string_view site) {
  std::vector<std::uint8_t> updated = list.size() < kCompatibilityListHeaderSize
                                          ? EmptyList()
                                          : std::vector<std::uint8_t>(list.begin(), list.end());
  const auto length = static_cast<std::uint16_t>(site.size());
  const auto entry_size = static_cast<std::uint32_t>(kEntryHeaderSize + std::size_t{2} * length);
  WriteLe32(updated, kCountOffset, ReadLe32(updated, kCountOffset) + 1);
  WriteLe32(updated, kLengthFieldOffset, ReadLe32(updated, kLengthFieldOffset) + entry_size);
  WriteLe32(updated, kSecondCounterOffset, ReadLe32(updated, kSecondCounterOffset) + 1);

  AppendLe32(updated, kEntryMarker);
  AppendLe32(updated, kEntryTimeLow);
  AppendLe32(updated, kEntryTimeHigh);
  AppendLe32(updated, 1);
  AppendLe16(updated, length);
  for (std::size_t i = 0; i < length; ++i) AppendLe16(updated, site[i]);
  return updated;
}

}  // namespace Zerapet::Assistant
