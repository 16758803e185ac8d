/*
 * Extracts the fixed version numbers from the resources of a PE file's bytes. The way leads from
 * the image's resource directory through a tree of three levels (type, id, language) to a data
 * entry, and from there to the version block. Offsets inside the tree count from the start of the
 * resource directory, while the data entry gives an RVA of the image. A structure that is absent
 * or too short ends the search with false, and the output is filled only once the block's
 * signature has matched.
 */
#include "probes/file_version.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "probes/pe_image_view.h"

namespace Zerapet::System {
namespace {

constexpr std::uint32_t kVersionResourceType = 16;  // RT_VERSION
constexpr std::uint32_t kPreferredVersionId = 1;    // VS_VERSION_INFO
constexpr std::uint32_t kLanguageNeutral = 0;
// Does two jobs: in an entry's name field it marks a named entry, in its target field a
// subdirectory rather than data.
constexpr std::uint32_t kHighBit = 0x80000000;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedFileInfoSize = 52;

struct DirectoryEntry {
  std::uint32_t name = 0;
  std::uint32_t target = 0;
};

// The id entries of the resource directory at `offset` (named entries are
// skipped: the version resource is looked up by number).
std::optional<std::vector<DirectoryEntry>> ReadIdEntries(const ByteReader& resources,
                                                         std::uint32_t offset) {
  // A resource directory starts with a 16-byte header that holds the number of named entries at 12
  // and of id entries at 14. The sums are made in 64 bits so that a large offset from the file
  // cannot wrap.
  const auto named = resources.U16(std::uint64_t{offset} + 12);
  const auto ids = resources.U16(std::uint64_t{offset} + 14);
  if (!named || !ids) return std::nullopt;
  // Named entries come first and take 8 bytes each: with two of them in the directory at offset 0,
  // the id entries start at 16 + 16 = 32.
  const std::uint64_t first = std::uint64_t{offset} + 16 + 8 * std::uint64_t{*named};
  // Checking the whole table once is what allows the loop to dereference its U32 results without
  // testing them.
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
  // The remaining 31 bits are the offset, so 0x80000018 leads to the directory at 0x18.
  return entry->target & ~kHighBit;
}

// Finds the data entry of the version resource: type RT_VERSION, id 1 when
// present (else the first id), language-neutral when present (else the
// first language).
std::optional<std::uint32_t> FindVersionDataEntry(const ByteReader& resources) {
  const auto types = ReadIdEntries(resources, 0);
  if (!types) return std::nullopt;
  // FindId may answer null when the image has no version resource; Subdirectory accepts that and
  // answers nothing.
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
  // The language level is the last one and must point to data; a further subdirectory is refused.
  if ((language->target & kHighBit) != 0) return std::nullopt;
  return language->target;
}

// The VS_FIXEDFILEINFO of a VS_VERSIONINFO block.
bool ReadFixedInfo(const ByteReader& block, FixedFileVersion& out) {
  const auto length = block.U16(0);
  const auto value_length = block.U16(2);
  if (!length || !value_length || *length > block.size()) return false;
  // From here on reads are confined to the length the block itself declares, not to all the bytes
  // that were mapped.
  const ByteReader info(block.Sub(0, *length));
  static constexpr std::u16string_view kKey = u"VS_VERSION_INFO";
  // The key follows three 16-bit fields: the block's length, the value's length and the type.
  std::uint64_t at = 6;
  for (const char16_t c : kKey) {
    const auto unit = info.U16(at);
    if (!unit || *unit != c) return false;
    at += 2;
  }
  const auto terminator = info.U16(at);
  if (!terminator || *terminator != 0) return false;
  // The value begins at the next multiple of four after the terminator: the 15 characters end at 6
  // + 30 = 36, the terminator at 38, and rounding up gives 40.
  at = (at + 2 + 3) / 4 * 4;
  if (*value_length < kFixedFileInfoSize || !info.Has(at, kFixedFileInfoSize)) return false;
  if (*info.U32(at) != kFixedFileInfoSignature) return false;
  // The signature and the structure's own version fill the first 8 bytes. Each MS/LS pair packs
  // four 16-bit numbers, so an MS of 0x000A0001 means 10.1.
  out.file_version_ms = *info.U32(at + 8);
  out.file_version_ls = *info.U32(at + 12);
  out.product_version_ms = *info.U32(at + 16);
  out.product_version_ls = *info.U32(at + 20);
  return true;
}

}  // namespace

bool ReadFixedFileVersion(std::span<const std::uint8_t> bytes, FixedFileVersion& out) {
  const auto image = PeImageView::Parse(bytes);
  if (!image) return false;
  const auto directory = image->DataDirectory(PeImageView::kResourceDirectory);
  if (!directory) return false;
  const auto resource_bytes = image->MapRvaToSectionEnd(directory->rva);
  if (!resource_bytes) return false;
  // The directory's stated size may be larger than what is mapped, so the smaller of the two
  // bounds the tree.
  const ByteReader resources(
      resource_bytes->first(std::min<std::size_t>(resource_bytes->size(), directory->size)));
  const auto data_entry = FindVersionDataEntry(resources);
  if (!data_entry) return false;
  // The data entry starts with the RVA and the size of the block. Being an RVA, it is resolved
  // through the image and not through the resource reader.
  const auto data_rva = resources.U32(*data_entry);
  const auto data_size = resources.U32(std::uint64_t{*data_entry} + 4);
  if (!data_rva || !data_size) return false;
  const auto block = image->MapRva(*data_rva, *data_size);
  return block && ReadFixedInfo(ByteReader(*block), out);
}

bool GetFixedFileVersion(const std::filesystem::path& file, FixedFileVersion& out) {
  std::string bytes;
  // An unreadable file gives the same false as one without version information, so callers cannot
  // tell them apart.
  if (Failed(Platform::ReadWholeFile(file, Platform::file_attribute::kNormal, bytes))) {
    return false;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return ReadFixedFileVersion(std::span<const std::uint8_t>(data, bytes.size()), out);
}

}  // namespace Zerapet::System
