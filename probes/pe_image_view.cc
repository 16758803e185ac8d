#include "probes/pe_image_view.h"

#include <algorithm>

namespace Zerapet::System {
namespace {

constexpr std::uint16_t kDosSignature = 0x5A4D;     // "MZ"
constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kMaxDirectories = 16;

}  // namespace

std::optional<std::uint16_t> ByteReader::U16(std::uint64_t offset) const {
  if (!Has(offset, 2)) return std::nullopt;
  const auto at = static_cast<std::size_t>(offset);
  return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
}

std::optional<std::uint32_t> ByteReader::U32(std::uint64_t offset) const {
  if (!Has(offset, 4)) return std::nullopt;
  const auto at = static_cast<std::size_t>(offset);
  return static_cast<std::uint32_t>(bytes_[at]) | static_cast<std::uint32_t>(bytes_[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes_[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes_[at + 3]) << 24;
}

std::optional<PeImageView> PeImageView::Parse(std::span<const std::uint8_t> bytes) {
  PeImageView view(bytes);
  const ByteReader& image = view.image_;
  if (image.U16(0) != kDosSignature) return std::nullopt;
  const auto pe = image.U32(0x3C);
  if (!pe || image.U32(*pe) != kPeSignature) return std::nullopt;
  const std::uint64_t coff = std::uint64_t{*pe} + 4;
  const auto section_count = image.U16(coff + 2);
  const auto optional_size = image.U16(coff + 16);
  if (!section_count || !optional_size) return std::nullopt;
  const std::uint64_t opt = coff + 20;
  if (!image.Has(opt, *optional_size)) return std::nullopt;
  const ByteReader optional(image.Sub(opt, *optional_size));
  const auto magic = optional.U16(0);
  std::uint64_t rva_count_offset = 0;
  if (magic == kPe32Magic) {
    rva_count_offset = 92;
  } else if (magic == kPe32PlusMagic) {
    rva_count_offset = 108;
  } else {
    return std::nullopt;
  }
  const auto rva_count = optional.U32(rva_count_offset);
  if (!rva_count) return std::nullopt;
  const std::uint32_t directory_count = std::min(*rva_count, kMaxDirectories);
  for (std::uint32_t i = 0; i < directory_count; ++i) {
    const std::uint64_t entry = rva_count_offset + 4 + 8 * std::uint64_t{i};
    const auto rva = optional.U32(entry);
    const auto size = optional.U32(entry + 4);
    if (!rva || !size) break;  // the optional header ends inside the table
    view.directories_.push_back({*rva, *size});
  }

  const std::uint64_t table = opt + *optional_size;
  if (!image.Has(table, 40 * std::uint64_t{*section_count})) return std::nullopt;
  for (std::uint64_t i = 0; i < *section_count; ++i) {
    const std::uint64_t header = table + 40 * i;
    view.sections_.push_back({*image.U32(header + 12), *image.U32(header + 8),
                              *image.U32(header + 16), *image.U32(header + 20)});
  }
  return view;
}

std::optional<PeDataDirectory> PeImageView::DataDirectory(std::size_t index) const {
  if (index >= directories_.size()) return std::nullopt;
  const PeDataDirectory& directory = directories_[index];
  if (directory.rva == 0 || directory.size == 0) return std::nullopt;
  return directory;
}

std::optional<std::span<const std::uint8_t>> PeImageView::MapRva(std::uint32_t rva,
                                                                 std::uint32_t length) const {
  for (const PeSection& section : sections_) {
    if (rva < section.virtual_address) continue;
    const std::uint64_t delta = rva - section.virtual_address;
    const std::uint64_t extent =
        section.virtual_size != 0 ? section.virtual_size : section.raw_size;
    if (delta >= extent) continue;
    const std::uint64_t backed = std::min<std::uint64_t>(extent, section.raw_size);
    if (delta + length > backed) return std::nullopt;
    const std::uint64_t offset = std::uint64_t{section.raw_offset} + delta;
    if (!image_.Has(offset, length)) return std::nullopt;
    return image_.Sub(offset, length);
  }
  return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> PeImageView::MapRvaToSectionEnd(
    std::uint32_t rva) const {
  for (const PeSection& section : sections_) {
    if (rva < section.virtual_address) continue;
    const std::uint64_t delta = rva - section.virtual_address;
    const std::uint64_t extent =
        section.virtual_size != 0 ? section.virtual_size : section.raw_size;
    const std::uint64_t backed = std::min<std::uint64_t>(extent, section.raw_size);
    if (delta >= backed) continue;
    const std::uint64_t offset = std::uint64_t{section.raw_offset} + delta;
    if (!image_.Has(offset, 0)) return std::nullopt;
    const std::uint64_t length = std::min<std::uint64_t>(backed - delta, image_.size() - offset);
    return image_.Sub(offset, length);
  }
  return std::nullopt;
}

}  // namespace Zerapet::System
