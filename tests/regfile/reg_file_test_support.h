// Small helpers shared by the .reg file tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Platform::Testing {

// A fixture file of tests/regfile/fixtures.
inline std::string Fixture(std::string_view name) {
  return Zerapet::Testing::ReadFile(std::string(REGFILE_FIXTURES) + "/" + std::string(name));
}

// UTF-16LE with BOM, as regedit writes files.
inline std::string Utf16File(std::string_view utf8) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : Utf8ToUtf16(utf8)) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

inline std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int value : values) out.push_back(static_cast<std::uint8_t>(value));
  return out;
}

inline std::vector<std::uint8_t> Utf16Data(std::u16string_view text) {
  std::vector<std::uint8_t> out;
  for (char16_t unit : text) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

}  // namespace Zerapet::Platform::Testing
