// A fresh environment root made from a machine profile, installed as the
// current environment while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/current_environment.h"
#include "platform/environment_root.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::System {

// A fresh root made from `profile`, installed as the current environment
// while the test runs. A root that cannot be made is not installed (tests
// stop on ready()), so no test falls back to the user's own root.
class MachineFixture {
 public:
  explicit MachineFixture(const std::string& profile) {
    std::string error;
    auto root =
        Platform::EnvironmentRoot::Create(dir_ / "root", Platform::CreateOptions{profile, false}, &error);
    EXPECT_NE(root, nullptr) << error;
    if (root == nullptr) return;
    root_ = root.get();
    previous_ = Platform::SetCurrentEnvironment(std::move(root));
  }
  ~MachineFixture() {
    if (root_ != nullptr) Platform::SetCurrentEnvironment(std::move(previous_));
  }
  MachineFixture(const MachineFixture&) = delete;
  MachineFixture& operator=(const MachineFixture&) = delete;

  bool ready() const { return root_ != nullptr; }
  Platform::EnvironmentRoot& root() { return *root_; }
  std::filesystem::path Map(std::u16string_view path) { return *root_->MapPath(path); }

  // Opens a key as the 32-bit program sees it.
  Platform::RegistryKey Key(std::u16string_view subkey) {
    Platform::RegistryKey key;
    EXPECT_EQ(root_->registry().CreateKey(Platform::RegistryRoot::kLocalMachine, subkey,
                                          Platform::reg_access::kAllAccess, key),
              Win32Error::kSuccess);
    return key;
  }

 private:
  Testing::TempDir dir_;
  Platform::EnvironmentRoot* root_ = nullptr;
  std::unique_ptr<Platform::EnvironmentRoot> previous_;
};

}  // namespace Zerapet::System
