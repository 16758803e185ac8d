// A fresh environment root installed as the current one for one test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/current_environment.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::UI::Testing {

class CurrentEnvironmentFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto root = Platform::EnvironmentRoot::Create(dir_ / "root", {}, &error);
    ASSERT_NE(root, nullptr) << error;
    root_ = root.get();
    previous_ = Platform::SetCurrentEnvironment(std::move(root));
  }
  void TearDown() override { Platform::SetCurrentEnvironment(std::move(previous_)); }

  Platform::EnvironmentRoot& root() { return *root_; }

 private:
  Zerapet::Testing::TempDir dir_;
  Platform::EnvironmentRoot* root_ = nullptr;
  std::unique_ptr<Platform::EnvironmentRoot> previous_;
};

}  // namespace Zerapet::UI::Testing
