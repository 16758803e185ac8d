// The group operations over real check/fix objects: registry entries give
// 2 or -2, control entries 1 (digest differs), -2 (not registered) or -3
// (switched off).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/check_fix.h"
#include "tests/engine/check_fix_test_support.h"

namespace Zerapet::Assistant {
namespace {

using Platform::RegistryRoot;
using Testing::Entry;

constexpr char kControl[] = "{6A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}";
constexpr std::u16string_view kServerKey =
    u"CLSID\\{6A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}\\InprocServer32";
constexpr std::u16string_view kSettingsKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings\\"
    u"{6A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}";
constexpr std::u16string_view kServerPath = u"C:\\Program Files\\Zerapet\\Group.dll";
constexpr std::u16string_view kPolicyKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
constexpr std::u16string_view kValuesKey = u"Software\\Zerapet\\Group";

std::vector<CheckResult> Statuses(const std::vector<ConfigEntry>& entries) {
  std::vector<CheckResult> statuses;
  for (const ConfigEntry& entry : entries) statuses.push_back(entry.status);
  return statuses;
}

class CheckFixGroupTest : public Testing::CheckFixFixture {
 protected:
  void SetUp() override {
    Testing::CheckFixFixture::SetUp();
    WriteWindowsFile(kServerPath, "abc");
    Platform::RegistryKey server = CreateKey(RegistryRoot::kClassesRoot, kServerKey);
    ASSERT_EQ(server.SetString(u"", kServerPath), Win32Error::kSuccess);
    Platform::RegistryKey values = CreateKey(RegistryRoot::kCurrentUser, kValuesKey);
    ASSERT_EQ(values.SetDword(u"Present", 1), Win32Error::kSuccess);
  }

  // Registry entries: a value that is there (2), one that is missing and
  // that the fix writes (-2, fixable), an existence test that fails and
  // cannot be fixed.
  static ConfigEntry PassingValue(std::string dtype = {}) {
    return Entry("HKCU\\Software\\Zerapet\\Group",
                 {{"type", "reg_dword"}, {"name", "Present"}, {"value", "1"}, {"dtype", dtype}});
  }
  static ConfigEntry MissingValue(const std::string& name, std::string dtype = {}) {
    return Entry("HKCU\\Software\\Zerapet\\Group",
                 {{"type", "reg_dword"}, {"name", name}, {"value", "9"}, {"dtype", dtype}});
  }
  static ConfigEntry MissingUnfixable(std::string dtype = {}) {
    return Entry("HKCU\\Software\\Zerapet\\Group", {{"name", "Absent"}, {"dtype", dtype}});
  }
  // Control entries.
  static ConfigEntry OutdatedControl(std::string dtype = {}) {
    return Entry(kControl, {{"md5", "00"}, {"dtype", dtype}});
  }
  static ConfigEntry PassingControl(std::string dtype = {}) {
    return Entry(kControl, {{"dtype", dtype}});
  }
  static ConfigEntry UnregisteredControl(std::string dtype = {}) {
    return Entry("{00000000-0000-0000-0000-000000000000}", {{"dtype", dtype}});
  }

  void SwitchControlOff() {
    Platform::RegistryKey key = CreateKey(RegistryRoot::kCurrentUser, kSettingsKey);
    ASSERT_EQ(key.SetDword(u"Flags", 1), Win32Error::kSuccess);
  }
  void ForbidRegistryTools() {
    Platform::RegistryKey key = CreateKey(RegistryRoot::kCurrentUser, kPolicyKey);
    ASSERT_EQ(key.SetDword(u"Disableregistrytools", 1), Win32Error::kSuccess);
  }
  bool HasValue(std::u16string_view name) {
    return ReadValue(RegistryRoot::kCurrentUser, kValuesKey, name).type ==
           Platform::RegType::kDword;
  }
};

// ---- Factory ----------------------------------------------------------------

TEST(GetCheckFix, OneSharedObjectPerTypeNameMatchedExactly) {
  ICheckFix* registry = GetCheckFix("registry");
  ICheckFix* control = GetCheckFix("clsid");
  ASSERT_NE(registry, nullptr);
  ASSERT_NE(control, nullptr);
  EXPECT_NE(registry, control);
  EXPECT_EQ(GetCheckFix("registry"), registry);
  EXPECT_EQ(GetCheckFix("clsid"), control);
  for (const char* unknown : {"", "Registry", "CLSID", "reg", "registry ", "regsitry"}) {
    EXPECT_EQ(GetCheckFix(unknown), nullptr) << unknown;
  }
}

// ---- RunListCheck and RunListFix -------------------------------------------

TEST_F(CheckFixGroupTest, ListOfUnknownTypeIsNotChecked) {
  CheckList list{"nosuchtype", {PassingValue()}};
  list.entries[0].status = 7;
  EXPECT_EQ(RunListCheck(list, false), 0);
  EXPECT_EQ(RunListFix(list), 0);
  EXPECT_EQ(list.entries[0].status, 7);
}

TEST_F(CheckFixGroupTest, OutdatedAndPassedListIsOutdatedAndFixOnlyTouchesTheFirst) {
  CheckList list{"clsid", {OutdatedControl(), PassingControl()}};
  EXPECT_EQ(RunListCheck(list, true), 1);
  EXPECT_EQ(Statuses(list.entries), (std::vector<CheckResult>{1, 2}));
  SwitchControlOff();  // a fix of the second entry would now answer 2 after deleting
  EXPECT_EQ(RunListFix(list), 1);
  EXPECT_EQ(Statuses(list.entries), (std::vector<CheckResult>{1, 2}));
}

struct StopCase {
  std::string label;
  bool stop;
  CheckResult answer;
  std::vector<CheckResult> statuses;
};

TEST_F(CheckFixGroupTest, FailuresStopOrAreRemembered) {
  SwitchControlOff();
  const std::vector<StopCase> cases = {
      {"WithoutStopLastFailureWins", false, -3, {-2, -3, 1}},
      {"WithStopFirstFailureAnswers", true, -2, {-2, 0, 0}},
  };
  for (const StopCase& stop_case : cases) {
    SCOPED_TRACE(stop_case.label);
    CheckList list{"clsid", {UnregisteredControl(), PassingControl(), OutdatedControl()}};
    for (ConfigEntry& entry : list.entries) entry.status = 5;
    EXPECT_EQ(RunListCheck(list, stop_case.stop), stop_case.answer);
    EXPECT_EQ(Statuses(list.entries), stop_case.statuses);
  }
}

TEST_F(CheckFixGroupTest, LaterFailureReplacesEarlierOne) {
  SwitchControlOff();
  CheckList list{"clsid", {PassingControl(), UnregisteredControl(), OutdatedControl()}};
  EXPECT_EQ(RunListCheck(list, false), -2);
  EXPECT_EQ(Statuses(list.entries), (std::vector<CheckResult>{-3, -2, 1}));
}

TEST_F(CheckFixGroupTest, ForbiddenRegistryToolsFailTheGroupBeforeAnyEntry) {
  ForbidRegistryTools();
  CheckList list{"registry", {PassingValue(), MissingValue("A")}};
  for (ConfigEntry& entry : list.entries) entry.status = 5;
  EXPECT_EQ(RunListCheck(list, false), -2);
  EXPECT_EQ(Statuses(list.entries), (std::vector<CheckResult>{5, 5}));

  // The fix lifts the policy and then fixes the entries.
  list.entries[0].status = 2;
  EXPECT_EQ(RunListFix(list), 2);
  EXPECT_TRUE(HasValue(u"A"));
  EXPECT_EQ(RunListCheck(list, false), 2);
  EXPECT_EQ(Statuses(list.entries), (std::vector<CheckResult>{2, 2}));
}

TEST_F(CheckFixGroupTest, FixOfAListNeverCheckedFixesEveryEntry) {
  CheckList list{"registry", {MissingValue("A"), MissingValue("B")}};
  EXPECT_EQ(RunListFix(list), 2);
  EXPECT_EQ(Statuses(list.entries), (std::vector<CheckResult>{2, 2}));
  EXPECT_TRUE(HasValue(u"A"));
  EXPECT_TRUE(HasValue(u"B"));
}

TEST_F(CheckFixGroupTest, FixSkipsPassedEntriesAndStopsAtTheFirstFailure) {
  // The passed existence test would fail if it were fixed.
  CheckList list{"registry",
                 {Entry("HKCU\\Software\\Zerapet\\Group", {{"name", "Present"}}), MissingValue("A"),
                  MissingUnfixable(), MissingValue("B")}};
  EXPECT_EQ(RunListCheck(list, false), -2);
  EXPECT_EQ(Statuses(list.entries), (std::vector<CheckResult>{2, -2, -2, -2}));
  EXPECT_EQ(RunListFix(list), -2);
  EXPECT_EQ(Statuses(list.entries), (std::vector<CheckResult>{2, 2, -2, -2}));
  EXPECT_TRUE(HasValue(u"A"));
  EXPECT_FALSE(HasValue(u"B"));
}

TEST_F(CheckFixGroupTest, EmptyListPasses) {
  CheckList list{"registry", {}};
  EXPECT_EQ(RunListCheck(list, true), 2);
  EXPECT_EQ(RunListFix(list), 2);
}

// ---- RunItemCheck ------------------------------------------------------------

struct ItemCase {
  std::string label;
  std::vector<ConfigEntry> detect;
  bool stop;
  CheckResult answer;
  std::vector<CheckResult> statuses;
};

TEST_F(CheckFixGroupTest, ItemAnswersFromItsDetectEntries) {
  SwitchControlOff();
  const std::vector<ItemCase> cases = {
      {"NoDetectEntriesPass", {}, false, 2, {}},
      {"AllPass", {PassingValue("registry")}, true, 2, {2}},
      {"OutdatedEntryMakesItemOutdated",
       {OutdatedControl("clsid"), PassingValue("registry")},
       true,
       1,
       {1, 2}},
      {"FailureBeatsOutdated",
       {OutdatedControl("clsid"), MissingValue("X", "registry")},
       false,
       -2,
       {1, -2}},
      {"WithoutStopLastFailureAnswers",
       {PassingControl("clsid"), MissingValue("X", "registry"), OutdatedControl("clsid")},
       false,
       -2,
       {-3, -2, 1}},
      {"WithStopFirstFailureAnswers",
       {PassingControl("clsid"), MissingValue("X", "registry"), OutdatedControl("clsid")},
       true,
       -3,
       {-3, 0, 0}},
      {"UnknownTypeAfterAFailure",
       {MissingValue("X", "registry"), PassingValue("regsitry")},
       false,
       -5,
       {-2, 0}},
      {"UnknownTypeAfterAFailureWithStop",
       {MissingValue("X", "registry"), PassingValue("regsitry")},
       true,
       -2,
       {-2, 0}},
      {"MissingTypeIsUnknown", {PassingValue("registry"), PassingValue()}, false, -5, {2, 0}},
  };
  for (const ItemCase& item_case : cases) {
    SCOPED_TRACE(item_case.label);
    CheckItem item;
    item.detect = item_case.detect;
    EXPECT_EQ(RunItemCheck(item, item_case.stop), item_case.answer);
    EXPECT_EQ(Statuses(item.detect), item_case.statuses);
  }
}

TEST_F(CheckFixGroupTest, ForbiddenRegistryToolsAreTheEntrysOutcome) {
  ForbidRegistryTools();
  CheckItem item;
  item.detect = {PassingValue("registry"), PassingControl("clsid")};
  item.detect[0].status = 5;
  EXPECT_EQ(RunItemCheck(item, false), -2);
  EXPECT_EQ(Statuses(item.detect), (std::vector<CheckResult>{5, 2}));
}

// ---- CheckItemForThisSystem --------------------------------------------------

TEST_F(CheckFixGroupTest, UnderWow64The64BitEntriesAreCheckedOnTheItem) {
  CheckItem item;
  item.detect = {Entry("HKLM\\SOFTWARE\\Zerapet\\Only64", {{"dtype", "registry"}, {"bit", "64"}})};
  EXPECT_EQ(CheckItemForThisSystem(item), -2);
  EXPECT_EQ(item.detect[0].status, -2);
}

class CheckFixGroupOn32BitTest : public CheckFixGroupTest {
 protected:
  std::string profile() const override { return "xp-sp3-x86"; }
};

TEST_F(CheckFixGroupOn32BitTest, The64BitEntriesAreLeftOutAndStatusesNotStored) {
  CheckItem only64;
  only64.detect = {
      Entry("HKLM\\SOFTWARE\\Zerapet\\Only64", {{"dtype", "registry"}, {"bit", "64"}})};
  EXPECT_EQ(CheckItemForThisSystem(only64), 2);
  EXPECT_EQ(only64.detect[0].status, 0);

  CheckItem mixed;
  mixed.detect = {Entry("HKLM\\SOFTWARE\\Zerapet\\Only64", {{"dtype", "registry"}, {"bit", "64"}}),
                  MissingValue("X", "registry"), PassingValue("registry")};
  EXPECT_EQ(CheckItemForThisSystem(mixed), -2);
  EXPECT_EQ(Statuses(mixed.detect), (std::vector<CheckResult>{0, 0, 0}));

  CheckItem bit32;
  bit32.detect = {PassingValue("registry")};
  bit32.detect[0].attributes.Set("bit", "32");
  EXPECT_EQ(CheckItemForThisSystem(bit32), 2);
}

}  // namespace
}  // namespace Zerapet::Assistant
