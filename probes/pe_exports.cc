#include "probes/pe_exports.h"

#include <algorithm>
#include <string_view>

#include "platform/file_io.h"
#include "probes/pe_image_view.h"

namespace Zerapet::System {
namespace {

constexpr std::uint32_t kExportDirectorySize = 40;
// Longer names are not names a loader would look up (and bound the copy).
constexpr std::size_t kMaxExportNameLength = 1024;

}  // namespace

bool ReadPeExportNames(std::span<const std::uint8_t> bytes, std::vector<std::string>& names) {
  names.clear();
  const auto image = PeImageView::Parse(bytes);
  if (!image) return false;
  const auto directory = image->DataDirectory(PeImageView::kExportDirectory);
  if (!directory) return false;
  const auto header = image->MapRva(directory->rva, kExportDirectorySize);
  if (!header) return false;
  const ByteReader table(*header);
  const std::uint32_t name_count = *table.U32(24);
  const std::uint32_t names_rva = *table.U32(32);
  if (name_count == 0) return true;
  // The array must lie in the file, which bounds the count by the file size.
  if (name_count > 0x3FFFFFFF) return false;
  const auto name_array = image->MapRva(names_rva, name_count * 4);
  if (!name_array) return false;
  const ByteReader rvas(*name_array);
  names.reserve(name_count);
  for (std::uint32_t i = 0; i < name_count; ++i) {
    const auto text = image->MapRvaToSectionEnd(*rvas.U32(std::uint64_t{i} * 4));
    if (!text) return false;
    const std::size_t limit = std::min(text->size(), kMaxExportNameLength + 1);
    const auto* begin = reinterpret_cast<const char*>(text->data());
    const auto* end = std::find(begin, begin + limit, '\0');
    if (end == begin + limit) return false;  // no terminator in reach
    names.emplace_back(begin, end);
  }
  return true;
}

bool GetPeExportNames(const std::filesystem::path& file, std::vector<std::string>& names) {
  std::string bytes;
  if (Failed(Platform::ReadWholeFile(file, Platform::file_attribute::kNormal, bytes))) {
    names.clear();
    return false;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return ReadPeExportNames(std::span<const std::uint8_t>(data, bytes.size()), names);
}

}  // namespace Zerapet::System
