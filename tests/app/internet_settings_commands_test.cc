#include "app/commands/internet_settings_commands.h"

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "platform/current_environment.h"
#include "platform/environment_root.h"
#include "probes/internet_settings.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::App {
namespace {

using Platform::RegistryKey;
using Platform::RegistryRoot;

constexpr char16_t kZonesKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones";

class InternetSettingsCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto root = Platform::EnvironmentRoot::Create(dir_ / "root", {}, &error);
    ASSERT_NE(root, nullptr) << error;
    root_ = root.get();
    previous_ = Platform::SetCurrentEnvironment(std::move(root));
    BindInternetSettingsCommands(bindings_);
  }
  void TearDown() override { Platform::SetCurrentEnvironment(std::move(previous_)); }

  Variant Run(const char16_t* command) {
    return ExecuteCommand(table_, bindings_, nullptr, Variant::BStr(command), Variant(), Variant(),
                          Variant(), Variant());
  }

  std::int32_t Level() {
    const Variant level = Run(u"get_ie_security_level");
    EXPECT_EQ(level.type(), VariantType::kI4);
    return level.i4();
  }

  Testing::TempDir dir_;
  Platform::EnvironmentRoot* root_ = nullptr;
  std::unique_ptr<Platform::EnvironmentRoot> previous_;
  CommandTable table_;
  CommandBindings bindings_;
};

TEST_F(InternetSettingsCommandsTest, ReadsAndResetsTheInternetZone) {
  EXPECT_EQ(Level(), 4);  // medium-high, as Windows 7 with Internet Explorer 11 comes
  ASSERT_EQ(System::SetZoneLevel(3, 5), hresult::kOk);
  EXPECT_EQ(Level(), 5);
  EXPECT_EQ(Run(u"reset_ie_security_level").type(), VariantType::kEmpty);
  EXPECT_EQ(Level(), 4);
  // By number as well.
  const Variant by_id = ExecuteCommand(table_, bindings_, nullptr, Variant::I4(30), Variant(),
                                       Variant(), Variant(), Variant());
  ASSERT_EQ(by_id.type(), VariantType::kI4);
  EXPECT_EQ(by_id.i4(), 4);
}

TEST_F(InternetSettingsCommandsTest, ResetLeavesAZoneAtItsRecommendedLevelAlone) {
  RegistryKey zone;
  ASSERT_EQ(
      root_->registry().OpenKey(RegistryRoot::kCurrentUser, std::u16string(kZonesKey) + u"\\3",
                                Platform::reg_access::kAllAccess, zone),
      Win32Error::kSuccess);
  ASSERT_EQ(zone.SetDword(u"1400", 3), Win32Error::kSuccess);  // a customised action
  Run(u"reset_ie_security_level");
  Platform::RegistryValue value;
  ASSERT_EQ(zone.GetValue(u"1400", value), Win32Error::kSuccess);
  EXPECT_EQ(value.data[0], 3);
}

TEST_F(InternetSettingsCommandsTest, UnreadableZoneAnswersMinusOne) {
  for (const RegistryRoot hive : {RegistryRoot::kCurrentUser, RegistryRoot::kLocalMachine}) {
    RegistryKey zones;
    ASSERT_EQ(root_->registry().OpenKey(
                  hive, kZonesKey,
                  Platform::reg_access::kAllAccess | Platform::reg_access::kWow64_64Key, zones),
              Win32Error::kSuccess);
    ASSERT_EQ(zones.DeleteTree(u"3"), Win32Error::kSuccess);
  }
  EXPECT_EQ(Level(), -1);
  EXPECT_EQ(Run(u"reset_ie_security_level").type(), VariantType::kEmpty);
  EXPECT_EQ(Level(), -1);
}

}  // namespace
}  // namespace Zerapet::App
