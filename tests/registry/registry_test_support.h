// Shared pieces of the registry tests: a fresh database per test and small
// conversions between text and value bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Platform::Testing {

inline std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// UTF-16LE bytes of `text`, with a terminator when asked.
inline std::vector<std::uint8_t> Utf16Bytes(std::u16string_view text, bool terminated) {
  std::vector<std::uint8_t> bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

inline std::string Narrow(std::u16string_view text) { return Utf16ToUtf8(text); }

class RegistryFixture : public ::testing::Test {
 protected:
  std::unique_ptr<Registry> OpenRegistry(const Registry::Options& options = {}) {
    std::string error;
    auto registry = Registry::Open(database(), options, &error);
    EXPECT_NE(registry, nullptr) << error;
    return registry;
  }
  std::filesystem::path database() const { return dir_ / "registry.db"; }

  // Creates the key and answers it (failing the test when that fails).
  RegistryKey Create(RegistryRoot root, std::u16string_view path,
                     std::uint32_t access = reg_access::kAllAccess) {
    RegistryKey key;
    EXPECT_EQ(registry_->CreateKey(root, path, access, key), Win32Error::kSuccess) << Narrow(path);
    return key;
  }
  // The physical path of an existing key, or "" when it does not open.
  std::string PhysicalPath(RegistryRoot root, std::u16string_view path, std::uint32_t access = 0) {
    RegistryKey key;
    if (registry_->OpenKey(root, path, access, key) != Win32Error::kSuccess) return {};
    return Narrow(key.path());
  }
  std::vector<std::string> SubkeyNames(const RegistryKey& key) {
    std::vector<std::string> names;
    std::u16string name;
    for (std::uint32_t i = 0; key.EnumKey(i, name) == Win32Error::kSuccess; ++i) {
      names.push_back(Narrow(name));
    }
    return names;
  }
  std::vector<std::string> ValueNames(const RegistryKey& key) {
    std::vector<std::string> names;
    std::u16string name;
    for (std::uint32_t i = 0; key.EnumValue(i, name) == Win32Error::kSuccess; ++i) {
      names.push_back(Narrow(name));
    }
    return names;
  }

  Zerapet::Testing::TempDir dir_;
  std::unique_ptr<Registry> registry_ = OpenRegistry();
};

}  // namespace Zerapet::Platform::Testing
