#include "app/commands/probe_commands.h"

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "common/utf.h"
#include "platform/current_environment.h"
#include "platform/environment_root.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::System {
namespace {

class VersionCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto root = Platform::EnvironmentRoot::Create(dir_ / "root", {}, &error);
    ASSERT_NE(root, nullptr) << error;
    previous_ = Platform::SetCurrentEnvironment(std::move(root));
    App::BindProbeCommands(bindings_);
  }
  void TearDown() override { Platform::SetCurrentEnvironment(std::move(previous_)); }

  Variant Run(const Variant& command, const Variant& a1) {
    return App::ExecuteCommand(table_, bindings_, nullptr, command, a1, Variant::BStr(u"default"),
                               Variant(), Variant());
  }

  Testing::TempDir dir_;
  std::unique_ptr<Platform::EnvironmentRoot> previous_;
  App::CommandTable table_;
  App::CommandBindings bindings_;
};

TEST_F(VersionCommandsTest, AnswersTheSystemAndBrowserTexts) {
  const Variant sys = Run(Variant::BStr(u"get_version"), Variant::BStr(u"sysversion"));
  ASSERT_EQ(sys.type(), VariantType::kBStr);
  EXPECT_EQ(Utf16ToUtf8(sys.bstr()), "Microsoft Windows 7 旗舰版 SP1 (build 7601) 64位");
  const Variant ie = Run(Variant::I4(11), Variant::BStr(u"ieversion"));
  ASSERT_EQ(ie.type(), VariantType::kBStr);
  EXPECT_EQ(Utf16ToUtf8(ie.bstr()), "11.0.9600.19596");
}

TEST_F(VersionCommandsTest, OtherNamesAndKindsAnswerEmpty) {
  for (const Variant& a1 : {Variant::BStr(u"SysVersion"), Variant::BStr(u"ieversion "),
                            Variant::BStr(u""), Variant::I4(1), Variant()}) {
    EXPECT_EQ(Run(Variant::I4(11), a1).type(), VariantType::kEmpty);
  }
}

}  // namespace
}  // namespace Zerapet::System
