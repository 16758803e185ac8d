// Builds small but well-formed PE32 / PE32+ images that carry a version
// resource: the system files an emulated machine's profile installs
// (kernel32.dll with the machine's version) and test images.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zerapet::Platform {

// One RT_VERSION resource: its name id, its language and the numbers of its
// fixed file information.
struct PeVersionResource {
  std::uint16_t name_id = 1;
  std::uint16_t language = 0;  // 0 is LANG_NEUTRAL
  std::uint32_t file_version_ms = 0;
  std::uint32_t file_version_ls = 0;
  std::uint32_t product_version_ms = 0;
  std::uint32_t product_version_ls = 0;
};

struct PeImageOptions {
  bool pe32_plus = false;  // PE32+ (x64) instead of PE32 (x86)
  bool dll = true;
  // Written in the order given, grouped by name id in order of first
  // appearance (Windows' tools sort them; tests may not).
  std::vector<PeVersionResource> versions;
  // Names the image exports (a second section holds the export directory
  // and a one-byte function body behind every name); none: no such section.
  std::vector<std::string> exports;
  std::string module_name;  // the export directory's own name ("KERNEL32.dll")
};

// The bytes of the image: DOS header, PE headers, a ".rsrc" section and,
// with exports, an ".edata" section.
std::string BuildPeImage(const PeImageOptions& options);

// "6.1.7601.17514" into the two version dwords (major << 16 | minor,
// build << 16 | revision). False unless the text is four decimal numbers of
// at most 65535 separated by dots.
bool ParseFourPartVersion(std::string_view text, std::uint32_t& ms, std::uint32_t& ls);

}  // namespace Zerapet::Platform
