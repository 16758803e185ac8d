#include "probes/file_version.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace Zerapet::System {
namespace {

constexpr std::uint32_t kVersionResourceType = 16;  // RT_VERSION
constexpr std::uint32_t kPreferredVersionId = 1;    // VS_VERSION_INFO
constexpr std::uint32_t kLanguageNeutral = 0;
constexpr std::uint32_t kHighBit = 0x80000000;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedFileInfoSize = 52;
constexpr std::size_t kResourceDataDirectory = 2;

// Bounds-checked little-endian reads from a byte span.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  bool Has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  std::optional<std::uint16_t> U16(std::uint64_t offset) const {
    if (!Has(offset, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(At(offset) | At(offset + 1) << 8);
  }
  std::optional<std::uint32_t> U32(std::uint64_t offset) const {
    if (!Has(offset, 4)) return std::nullopt;
    return static_cast<std::uint32_t>(At(offset) | At(offset + 1) << 8 | At(offset + 2) << 16) |
           static_cast<std::uint32_t>(At(offset + 3)) << 24;
  }
  std::span<const std::uint8_t> Sub(std::uint64_t offset, std::uint64_t length) const {
    return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  }

 private:
  std::uint32_t At(std::uint64_t offset) const { return bytes_[static_cast<std::size_t>(offset)]; }
  std::span<const std::uint8_t> bytes_;
};

struct Section {
  std::uint32_t virtual_address = 0;
  std::uint32_t virtual_size = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_offset = 0;
};

// The file bytes that back `length` bytes at `rva`: they must lie inside one
// section's raw data and inside the file.
std::optional<std::span<const std::uint8_t>> MapRva(const Reader& image,
                                                    const std::vector<Section>& sections,
                                                    std::uint32_t rva, std::uint32_t length) {
  for (const Section& section : sections) {
    if (rva < section.virtual_address) continue;
    const std::uint64_t delta = rva - section.virtual_address;
    const std::uint64_t extent =
        section.virtual_size != 0 ? section.virtual_size : section.raw_size;
    if (delta >= extent) continue;
    const std::uint64_t backed = std::min<std::uint64_t>(extent, section.raw_size);
    if (delta + length > backed) return std::nullopt;
    const std::uint64_t offset = std::uint64_t{section.raw_offset} + delta;
    if (!image.Has(offset, length)) return std::nullopt;
    return image.Sub(offset, length);
  }
  return std::nullopt;
}

// The resource directory's whole extent (from its start to the end of the
// backing section), in which every directory offset is resolved.
std::optional<std::span<const std::uint8_t>> MapResourceSection(
    const Reader& image, const std::vector<Section>& sections, std::uint32_t rva) {
  for (const Section& section : sections) {
    if (rva < section.virtual_address) continue;
    const std::uint64_t delta = rva - section.virtual_address;
    const std::uint64_t extent =
        section.virtual_size != 0 ? section.virtual_size : section.raw_size;
    const std::uint64_t backed = std::min<std::uint64_t>(extent, section.raw_size);
    if (delta >= backed) continue;
    const std::uint64_t offset = std::uint64_t{section.raw_offset} + delta;
    if (!image.Has(offset, 0)) return std::nullopt;
    const std::uint64_t length = std::min<std::uint64_t>(backed - delta, image.size() - offset);
    return image.Sub(offset, length);
  }
  return std::nullopt;
}

struct DirectoryEntry {
  std::uint32_t name = 0;
  std::uint32_t target = 0;
};

// The id entries of the resource directory at `offset` (named entries are
// skipped: the version resource is looked up by number).
std::optional<std::vector<DirectoryEntry>> ReadIdEntries(const Reader& resources,
                                                         std::uint32_t offset) {
  const auto named = resources.U16(std::uint64_t{offset} + 12);
  const auto ids = resources.U16(std::uint64_t{offset} + 14);
  if (!named || !ids) return std::nullopt;
  const std::uint64_t first = std::uint64_t{offset} + 16 + 8 * std::uint64_t{*named};
  if (!resources.Has(first, 8 * std::uint64_t{*ids})) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  for (std::uint64_t i = 0; i < *ids; ++i) {
    const DirectoryEntry entry{*resources.U32(first + 8 * i), *resources.U32(first + 8 * i + 4)};
    if ((entry.name & kHighBit) == 0) entries.push_back(entry);
  }
  return entries;
}

const DirectoryEntry* FindId(const std::vector<DirectoryEntry>& entries, std::uint32_t id) {
  for (const auto& entry : entries) {
    if (entry.name == id) return &entry;
  }
  return nullptr;
}

// The subdirectory an entry points to; nothing when it points to data.
std::optional<std::uint32_t> Subdirectory(const DirectoryEntry* entry) {
  if (entry == nullptr || (entry->target & kHighBit) == 0) return std::nullopt;
  return entry->target & ~kHighBit;
}

// Finds the data entry of the version resource: type RT_VERSION, id 1 when
// present (else the first id), language-neutral when present (else the
// first language).
std::optional<std::uint32_t> FindVersionDataEntry(const Reader& resources) {
  const auto types = ReadIdEntries(resources, 0);
  if (!types) return std::nullopt;
  const auto names_offset = Subdirectory(FindId(*types, kVersionResourceType));
  if (!names_offset) return std::nullopt;
  const auto names = ReadIdEntries(resources, *names_offset);
  if (!names || names->empty()) return std::nullopt;
  const DirectoryEntry* name = FindId(*names, kPreferredVersionId);
  if (name == nullptr) name = &names->front();
  const auto languages_offset = Subdirectory(name);
  if (!languages_offset) return std::nullopt;
  const auto languages = ReadIdEntries(resources, *languages_offset);
  if (!languages || languages->empty()) return std::nullopt;
  const DirectoryEntry* language = FindId(*languages, kLanguageNeutral);
  if (language == nullptr) language = &languages->front();
  if ((language->target & kHighBit) != 0) return std::nullopt;
  return language->target;
}

// The VS_FIXEDFILEINFO of a VS_VERSIONINFO block.
bool ReadFixedInfo(const Reader& block, FixedFileVersion& out) {
  const auto length = block.U16(0);
  const auto value_length = block.U16(2);
  if (!length || !value_length || *length > block.size()) return false;
  const Reader info(block.Sub(0, *length));
  static constexpr std::u16string_view kKey = u"VS_VERSION_INFO";
  std::uint64_t at = 6;
  for (const char16_t c : kKey) {
    const auto unit = info.U16(at);
    if (!unit || *unit != c) return false;
    at += 2;
  }
  const auto terminator = info.U16(at);
  if (!terminator || *terminator != 0) return false;
  at = (at + 2 + 3) / 4 * 4;
  if (*value_length < kFixedFileInfoSize || !info.Has(at, kFixedFileInfoSize)) return false;
  if (*info.U32(at) != kFixedFileInfoSignature) return false;
  out.file_version_ms = *info.U32(at + 8);
  out.file_version_ls = *info.U32(at + 12);
  out.product_version_ms = *info.U32(at + 16);
  out.product_version_ls = *info.U32(at + 20);
  return true;
}

}  // namespace

bool ReadFixedFileVersion(std::span<const std::uint8_t> bytes, FixedFileVersion& out) {
  const Reader image(bytes);
  if (image.U16(0) != std::uint16_t{0x5A4D}) return false;  // "MZ"
  const auto pe = image.U32(0x3C);
  if (!pe || image.U32(*pe) != std::uint32_t{0x00004550}) return false;  // "PE\0\0"
  const std::uint64_t coff = std::uint64_t{*pe} + 4;
  const auto section_count = image.U16(coff + 2);
  const auto optional_size = image.U16(coff + 16);
  if (!section_count || !optional_size) return false;
  const std::uint64_t opt = coff + 20;
  if (!image.Has(opt, *optional_size)) return false;
  const Reader optional(image.Sub(opt, *optional_size));
  const auto magic = optional.U16(0);
  std::uint64_t rva_count_offset = 0;
  if (magic == std::uint16_t{0x10B}) {
    rva_count_offset = 92;
  } else if (magic == std::uint16_t{0x20B}) {
    rva_count_offset = 108;
  } else {
    return false;
  }
  const auto rva_count = optional.U32(rva_count_offset);
  if (!rva_count || *rva_count <= kResourceDataDirectory) return false;
  const std::uint64_t directory = rva_count_offset + 4 + 8 * kResourceDataDirectory;
  const auto resource_rva = optional.U32(directory);
  const auto resource_size = optional.U32(directory + 4);
  if (!resource_rva || !resource_size || *resource_rva == 0 || *resource_size == 0) return false;

  const std::uint64_t table = opt + *optional_size;
  if (!image.Has(table, 40 * std::uint64_t{*section_count})) return false;
  std::vector<Section> sections;
  for (std::uint64_t i = 0; i < *section_count; ++i) {
    const std::uint64_t header = table + 40 * i;
    sections.push_back({*image.U32(header + 12), *image.U32(header + 8), *image.U32(header + 16),
                        *image.U32(header + 20)});
  }

  const auto resource_bytes = MapResourceSection(image, sections, *resource_rva);
  if (!resource_bytes) return false;
  const Reader resources(
      resource_bytes->first(std::min<std::size_t>(resource_bytes->size(), *resource_size)));
  const auto data_entry = FindVersionDataEntry(resources);
  if (!data_entry) return false;
  const auto data_rva = resources.U32(*data_entry);
  const auto data_size = resources.U32(std::uint64_t{*data_entry} + 4);
  if (!data_rva || !data_size) return false;
  const auto block = MapRva(image, sections, *data_rva, *data_size);
  return block && ReadFixedInfo(Reader(*block), out);
}

bool GetFixedFileVersion(const std::filesystem::path& file, FixedFileVersion& out) {
  std::string bytes;
  if (Failed(Platform::ReadWholeFile(file, Platform::file_attribute::kNormal, bytes))) {
    return false;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return ReadFixedFileVersion(std::span<const std::uint8_t>(data, bytes.size()), out);
}

}  // namespace Zerapet::System
