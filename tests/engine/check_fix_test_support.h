// Shared pieces of the check/fix tests: a fresh environment root installed
// as the current one, entries built in one line, and registry helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/config_document.h"
#include "platform/current_environment.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Assistant::Testing {

using Attributes = std::vector<std::pair<std::string, std::string>>;

inline ConfigEntry Entry(std::string_view text, Attributes attributes = {}) {
  ConfigEntry entry;
  entry.text = std::string(text);
  for (const auto& [name, value] : attributes) entry.attributes.Set(name, value);
  return entry;
}

// A fresh root made from `profile()` (empty: the default 64-bit machine on
// which the program runs under WOW64).
class CheckFixFixture : public ::testing::Test {
 protected:
  virtual std::string profile() const { return {}; }

  void SetUp() override {
    std::string error;
    Platform::CreateOptions options;
    options.profile = profile();
    auto root = Platform::EnvironmentRoot::Create(dir_ / "root", options, &error);
    ASSERT_NE(root, nullptr) << error;
    root_ = root.get();
    previous_ = Platform::SetCurrentEnvironment(std::move(root));
  }
  void TearDown() override { Platform::SetCurrentEnvironment(std::move(previous_)); }

  Platform::EnvironmentRoot& root() { return *root_; }
  Platform::Registry& registry() { return root_->registry(); }
  const Zerapet::Testing::TempDir& dir() const { return dir_; }

  Platform::RegistryKey CreateKey(Platform::RegistryRoot registry_root, std::u16string_view path,
                                  std::uint32_t access = 0) {
    Platform::RegistryKey key;
    EXPECT_EQ(
        registry().CreateKey(registry_root, path, Platform::reg_access::kAllAccess | access, key),
        Win32Error::kSuccess);
    return key;
  }
  // The value, or type kNone with no data when it cannot be read.
  Platform::RegistryValue ReadValue(Platform::RegistryRoot registry_root, std::u16string_view path,
                                    std::u16string_view name, std::uint32_t access = 0) {
    Platform::RegistryKey key;
    Platform::RegistryValue value;
    if (registry().OpenKey(registry_root, path, Platform::reg_access::kRead | access, key) ==
        Win32Error::kSuccess) {
      key.GetValue(name, value);
    }
    return value;
  }
  // Writes a file at a Windows path of the root.
  void WriteWindowsFile(std::u16string_view windows_path, std::string_view bytes) {
    const auto host = root().MapPath(windows_path);
    ASSERT_TRUE(host.has_value());
    Zerapet::Testing::WriteFile(*host, bytes);
  }

 private:
  Zerapet::Testing::TempDir dir_;
  Platform::EnvironmentRoot* root_ = nullptr;
  std::unique_ptr<Platform::EnvironmentRoot> previous_;
};

inline std::vector<std::uint8_t> DwordBytes(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

}  // namespace Zerapet::Assistant::Testing
