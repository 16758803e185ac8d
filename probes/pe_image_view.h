// A bounds-checked view of a PE32 or PE32+ image held in memory: its
// sections, its data directories and the file bytes behind an RVA. Every
// offset a file gives is checked, so a file that lies about its sizes is
// refused instead of read past its end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Zerapet::System {

// Little-endian reads that answer nothing outside the bytes.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  bool Has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  std::optional<std::uint16_t> U16(std::uint64_t offset) const;
  std::optional<std::uint32_t> U32(std::uint64_t offset) const;
  // Only for a range Has() accepted.
  std::span<const std::uint8_t> Sub(std::uint64_t offset, std::uint64_t length) const {
    return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

struct PeSection {
  std::uint32_t virtual_address = 0;
  std::uint32_t virtual_size = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_offset = 0;
};

struct PeDataDirectory {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};

class PeImageView {
 public:
  // Data directory indexes.
  static constexpr std::size_t kExportDirectory = 0;
  static constexpr std::size_t kResourceDirectory = 2;

  // Nothing unless the bytes start with MZ and PE headers of a known kind.
  static std::optional<PeImageView> Parse(std::span<const std::uint8_t> bytes);

  // The directory's place; nothing when the image has no such entry or it
  // is empty.
  std::optional<PeDataDirectory> DataDirectory(std::size_t index) const;
  // The file bytes behind `length` bytes at `rva`: they must lie inside one
  // section's raw data and inside the file.
  std::optional<std::span<const std::uint8_t>> MapRva(std::uint32_t rva,
                                                      std::uint32_t length) const;
  // The file bytes from `rva` to the end of its section's raw data.
  std::optional<std::span<const std::uint8_t>> MapRvaToSectionEnd(std::uint32_t rva) const;

 private:
  explicit PeImageView(std::span<const std::uint8_t> bytes) : image_(bytes) {}

  ByteReader image_;
  std::vector<PeSection> sections_;
  std::vector<PeDataDirectory> directories_;
};

}  // namespace Zerapet::System
