// What the configuration-load tests share: a fresh machine of a chosen
// profile installed as the current one, and small configuration documents.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/current_environment.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Network::Testing {

// Makes a new root the current environment for as long as the object lives, then puts the previous
// one back. Objects must therefore end in the reverse order of their creation.
class ScopedMachine {
 public:
  explicit ScopedMachine(std::string profile = {}) {
    std::string error;
    Platform::CreateOptions options;
    options.profile = std::move(profile);
    auto root = Platform::EnvironmentRoot::Create(temp_ / "root", options, &error);
    EXPECT_NE(root, nullptr) << error;
    // The plain pointer is taken before ownership moves to the current environment. It stays valid
    // only while this root is the installed one.
    root_ = root.get();
    previous_ = Platform::SetCurrentEnvironment(std::move(root));
  }
  // Runs before temp_ is destroyed, so the root is released while its folder still exists.
  ~ScopedMachine() { Platform::SetCurrentEnvironment(std::move(previous_)); }
  // A copy would put the previous environment back a second time.
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

  Platform::EnvironmentRoot& root() { return *root_; }
  const Zerapet::Testing::TempDir& temp() const { return temp_; }

 private:
  Zerapet::Testing::TempDir temp_;
  Platform::EnvironmentRoot* root_ = nullptr;
  std::unique_ptr<Platform::EnvironmentRoot> previous_;
};

// Three items; the second exists only for 64-bit Windows.
inline constexpr std::string_view kThreeItems = R"(<?xml version="1.0" encoding="utf-8"?>
<checkitems>
  <config type="host"><entry>ebank.velmorabank.com.cn</entry></config>
  <data name="bank_url">https://www.velmorabank.com.cn/</data>
  <item type="pwd_ctrl" name="密码控件" cls="ctrl" user="3"/>
  <item type="sign_ctrl64" name="签名控件64位" bit="64" cls="ctrl"/>
  <item type="wdc_key" name="一代key驱动" cls="key" keyid="096e0201|096e0304"/>
</checkitems>
)";

// Has the right root element and one host entry, but no item.
inline constexpr std::string_view kNoItems =
    R"(<checkitems><config type="host"><entry>a.cn</entry></config></checkitems>)";

}  // namespace Zerapet::Network::Testing
