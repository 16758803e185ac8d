#include "platform/pe_image_writer.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace Zerapet::Platform {
namespace {

constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kPeHeaderOffset = 0x80;
constexpr std::uint32_t kResourceRva = 0x1000;
constexpr std::uint16_t kVersionResourceType = 16;  // RT_VERSION
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// A little-endian byte buffer written at given offsets.
class Bytes {
 public:
  void Put16(std::size_t offset, std::uint32_t value) { Put(offset, value, 2); }
  void Put32(std::size_t offset, std::uint64_t value) { Put(offset, value, 4); }
  void Put64(std::size_t offset, std::uint64_t value) { Put(offset, value, 8); }
  void PutText(std::size_t offset, std::string_view text) {
    Grow(offset + text.size());
    text.copy(data_.data() + offset, text.size());
  }
  // UTF-16LE of an ASCII text with its terminator; answers the end offset.
  std::size_t PutWide(std::size_t offset, std::string_view text) {
    for (const char c : text) {
      Put16(offset, static_cast<unsigned char>(c));
      offset += 2;
    }
    Put16(offset, 0);
    return offset + 2;
  }
  void Grow(std::size_t size) {
    if (data_.size() < size) data_.resize(size, '\0');
  }
  std::size_t size() const { return data_.size(); }
  std::string Take() { return std::move(data_); }

 private:
  void Put(std::size_t offset, std::uint64_t value, std::size_t width) {
    Grow(offset + width);
    for (std::size_t i = 0; i < width; ++i) {
      data_[offset + i] = static_cast<char>(static_cast<std::uint8_t>(value >> (8 * i)));
    }
  }
  std::string data_;
};

// VS_VERSIONINFO with its VS_FIXEDFILEINFO and a VarFileInfo\Translation.
std::string VersionInfoBlock(const PeVersionResource& version, bool dll) {
  Bytes block;
  std::size_t at = block.PutWide(6, "VS_VERSION_INFO");
  at = AlignUp(static_cast<std::uint32_t>(at), 4);
  block.Put16(2, 52);  // wValueLength: the fixed information
  block.Put32(at + 0, kFixedFileInfoSignature);
  block.Put32(at + 4, 0x00010000);  // structure version 1.0
  block.Put32(at + 8, version.file_version_ms);
  block.Put32(at + 12, version.file_version_ls);
  block.Put32(at + 16, version.product_version_ms);
  block.Put32(at + 20, version.product_version_ls);
  block.Put32(at + 24, 0x3F);         // flags mask
  block.Put32(at + 32, 0x40004);      // VOS_NT_WINDOWS32
  block.Put32(at + 36, dll ? 2 : 1);  // VFT_DLL or VFT_APP
  block.Grow(at + 52);

  const std::size_t var_file_info = AlignUp(static_cast<std::uint32_t>(at + 52), 4);
  block.Put16(var_file_info + 4, 1);  // text data
  std::size_t var = block.PutWide(var_file_info + 6, "VarFileInfo");
  var = AlignUp(static_cast<std::uint32_t>(var), 4);
  block.Put16(var + 2, 4);
  std::size_t value = block.PutWide(var + 6, "Translation");
  value = AlignUp(static_cast<std::uint32_t>(value), 4);
  block.Put16(value, version.language);
  block.Put16(value + 2, 1200);  // Unicode
  const std::size_t end = value + 4;
  block.Put16(var, static_cast<std::uint32_t>(end - var));
  block.Put16(var_file_info, static_cast<std::uint32_t>(end - var_file_info));
  block.Put16(0, static_cast<std::uint32_t>(end));
  return block.Take();
}

void PutDirectoryHeader(Bytes& out, std::size_t offset, std::size_t id_entries) {
  out.Put16(offset + 14, static_cast<std::uint32_t>(id_entries));
  out.Grow(offset + 16);
}

void PutDirectoryEntry(Bytes& out, std::size_t directory, std::size_t index, std::uint32_t id,
                       std::uint32_t target) {
  const std::size_t entry = directory + 16 + 8 * index;
  out.Put32(entry, id);
  out.Put32(entry + 4, target);
}

// The resource section: type directory, name directories, language
// directories, data entries, then the data, as resource compilers lay it out.
std::string ResourceSection(const PeImageOptions& options) {
  std::vector<std::pair<std::uint16_t, std::vector<const PeVersionResource*>>> names;
  for (const auto& version : options.versions) {
    auto it = names.begin();
    while (it != names.end() && it->first != version.name_id) ++it;
    if (it == names.end()) it = names.insert(names.end(), {version.name_id, {}});
    it->second.push_back(&version);
  }
  Bytes out;
  if (names.empty()) {
    PutDirectoryHeader(out, 0, 0);
    return out.Take();
  }
  const std::size_t type_directory = 16 + 8;
  std::size_t next = type_directory + 16 + 8 * names.size();
  std::vector<std::size_t> language_directories;
  for (const auto& name : names) {
    language_directories.push_back(next);
    next += 16 + 8 * name.second.size();
  }
  const std::size_t data_entries = next;
  std::size_t data = data_entries + 16 * options.versions.size();

  PutDirectoryHeader(out, 0, 1);
  PutDirectoryEntry(out, 0, 0, kVersionResourceType,
                    kSubdirectoryFlag | static_cast<std::uint32_t>(type_directory));
  PutDirectoryHeader(out, type_directory, names.size());
  std::size_t entry_index = 0;
  for (std::size_t n = 0; n < names.size(); ++n) {
    PutDirectoryEntry(out, type_directory, n, names[n].first,
                      kSubdirectoryFlag | static_cast<std::uint32_t>(language_directories[n]));
    PutDirectoryHeader(out, language_directories[n], names[n].second.size());
    for (std::size_t l = 0; l < names[n].second.size(); ++l, ++entry_index) {
      const PeVersionResource& version = *names[n].second[l];
      const std::size_t entry = data_entries + 16 * entry_index;
      PutDirectoryEntry(out, language_directories[n], l, version.language,
                        static_cast<std::uint32_t>(entry));
      const std::string block = VersionInfoBlock(version, options.dll);
      data = AlignUp(static_cast<std::uint32_t>(data), 8);
      out.Put32(entry, kResourceRva + data);
      out.Put32(entry + 4, block.size());
      out.PutText(data, block);
      data += block.size();
    }
  }
  return out.Take();
}

// The export section at `rva`: the export directory, the function, name and
// ordinal arrays (names sorted, as loaders search them), the strings, and a
// "ret" instruction that every function address points at.
std::string ExportSection(const PeImageOptions& options, std::uint32_t rva) {
  std::vector<std::string> names = options.exports;
  std::sort(names.begin(), names.end());
  const std::size_t count = names.size();
  const std::size_t functions = 40;
  const std::size_t name_pointers = functions + 4 * count;
  const std::size_t ordinals = name_pointers + 4 * count;
  std::size_t strings = ordinals + 2 * count;
  Bytes out;
  out.Put32(12, rva + strings);  // the module's name
  out.PutText(strings, options.module_name);
  strings += options.module_name.size() + 1;
  out.Put32(16, 1);  // ordinal base
  out.Put32(20, count);
  out.Put32(24, count);
  out.Put32(28, rva + functions);
  out.Put32(32, rva + name_pointers);
  out.Put32(36, rva + ordinals);
  std::vector<std::size_t> name_offsets;
  for (const std::string& name : names) {
    name_offsets.push_back(strings);
    out.PutText(strings, name);
    strings += name.size() + 1;
  }
  const std::size_t code = strings;
  out.PutText(code, "\xC3");
  for (std::size_t i = 0; i < count; ++i) {
    out.Put32(functions + 4 * i, rva + code);
    out.Put32(name_pointers + 4 * i, rva + name_offsets[i]);
    out.Put16(ordinals + 2 * i, static_cast<std::uint32_t>(i));
  }
  out.Grow(code + 1);
  return out.Take();
}

}  // namespace

std::string BuildPeImage(const PeImageOptions& options) {
  const std::string resources = ResourceSection(options);
  const auto resource_size = static_cast<std::uint32_t>(resources.size());
  const std::uint32_t raw_size = AlignUp(resource_size, kFileAlignment);
  const std::uint32_t optional_size = options.pe32_plus ? 240 : 224;
  const std::uint32_t headers_size = kFileAlignment;
  const bool has_exports = !options.exports.empty();
  const std::uint32_t export_rva = kResourceRva + AlignUp(resource_size, kSectionAlignment);
  const std::string exports = has_exports ? ExportSection(options, export_rva) : std::string();
  const auto export_size = static_cast<std::uint32_t>(exports.size());
  const std::uint32_t export_raw_size = AlignUp(export_size, kFileAlignment);
  const std::uint32_t image_end =
      has_exports ? export_rva + AlignUp(export_size, kSectionAlignment) : export_rva;

  Bytes image;
  // DOS header; the DOS stub is left empty.
  image.PutText(0, "MZ");
  image.Put16(0x02, 0x90);
  image.Put16(0x04, 3);
  image.Put16(0x08, 4);
  image.Put16(0x0C, 0xFFFF);
  image.Put16(0x10, 0xB8);
  image.Put16(0x18, 0x40);
  image.Put32(0x3C, kPeHeaderOffset);

  const std::size_t pe = kPeHeaderOffset;
  image.PutText(pe, std::string_view("PE\0\0", 4));
  const std::size_t coff = pe + 4;
  image.Put16(coff + 0, options.pe32_plus ? 0x8664 : 0x14C);  // machine
  image.Put16(coff + 2, has_exports ? 2 : 1);                 // sections
  image.Put16(coff + 16, optional_size);
  std::uint32_t characteristics = 0x0002;  // executable image
  if (options.dll) characteristics |= 0x2000;
  characteristics |= options.pe32_plus ? 0x0020 : 0x0100;  // large-address aware / 32-bit
  image.Put16(coff + 18, characteristics);

  const std::size_t opt = coff + 20;
  image.Put16(opt + 0, options.pe32_plus ? 0x20B : 0x10B);
  image.Put16(opt + 2, 9);              // linker version 9.0
  image.Put32(opt + 8, raw_size);       // initialised data
  image.Put32(opt + 20, kResourceRva);  // base of code
  if (options.pe32_plus) {
    image.Put64(opt + 24, options.dll ? 0x180000000ULL : 0x140000000ULL);
  } else {
    image.Put32(opt + 24, kResourceRva);  // base of data
    image.Put32(opt + 28, options.dll ? 0x10000000U : 0x00400000U);
  }
  const std::size_t windows_fields = opt + 32;
  image.Put32(windows_fields + 0, kSectionAlignment);
  image.Put32(windows_fields + 4, kFileAlignment);
  image.Put16(windows_fields + 8, 5);  // operating system version 5.1
  image.Put16(windows_fields + 10, 1);
  image.Put16(windows_fields + 16, 5);  // subsystem version 5.1
  image.Put16(windows_fields + 18, 1);
  image.Put32(windows_fields + 24, image_end);
  image.Put32(windows_fields + 28, headers_size);
  image.Put16(windows_fields + 36, 3);       // console subsystem
  image.Put16(windows_fields + 38, 0x0140);  // dynamic base, NX compatible
  const std::size_t sizes = windows_fields + 40;
  const std::size_t width = options.pe32_plus ? 8 : 4;
  image.Put32(sizes + 0 * width, 0x100000);  // stack reserve
  image.Put32(sizes + 1 * width, 0x1000);    // stack commit
  image.Put32(sizes + 2 * width, 0x100000);  // heap reserve
  image.Put32(sizes + 3 * width, 0x1000);    // heap commit
  const std::size_t rva_count = sizes + 4 * width + 4;
  image.Put32(rva_count, 16);
  const std::size_t directories = rva_count + 4;
  if (has_exports) {
    image.Put32(directories + 0, export_rva);  // the export directory
    image.Put32(directories + 4, export_size);
  }
  image.Put32(directories + 2 * 8, kResourceRva);  // the resource directory
  image.Put32(directories + 2 * 8 + 4, resource_size);

  const std::size_t section = opt + optional_size;
  image.PutText(section, ".rsrc");
  image.Put32(section + 8, resource_size);  // virtual size
  image.Put32(section + 12, kResourceRva);
  image.Put32(section + 16, raw_size);
  image.Put32(section + 20, headers_size);
  image.Put32(section + 36, 0x40000040);  // initialised data, readable

  if (has_exports) {
    const std::size_t second = section + 40;
    image.PutText(second, ".edata");
    image.Put32(second + 8, export_size);
    image.Put32(second + 12, export_rva);
    image.Put32(second + 16, export_raw_size);
    image.Put32(second + 20, headers_size + raw_size);
    image.Put32(second + 36, 0x60000020);  // code, executable, readable
  }

  image.PutText(headers_size, resources);
  image.Grow(headers_size + raw_size);
  if (has_exports) {
    image.PutText(headers_size + raw_size, exports);
    image.Grow(headers_size + raw_size + export_raw_size);
  }
  return image.Take();
}

bool ParseFourPartVersion(std::string_view text, std::uint32_t& ms, std::uint32_t& ls) {
  std::uint32_t parts[4] = {};
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at == end || *at != '.') return false;
      ++at;
    }
    if (at == end || *at < '0' || *at > '9') return false;
    const auto [next, error] = std::from_chars(at, end, parts[i]);
    if (error != std::errc() || parts[i] > 0xFFFF) return false;
    at = next;
  }
  if (at != end) return false;
  ms = parts[0] << 16 | parts[1];
  ls = parts[2] << 16 | parts[3];
  return true;
}

}  // namespace Zerapet::Platform
