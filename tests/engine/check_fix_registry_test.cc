#include "engine/check_fix_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/utf.h"
#include "tests/engine/check_fix_test_support.h"

namespace Zerapet::Assistant {
namespace {

using Platform::RegistryRoot;
using Platform::RegistryValue;
using Platform::RegType;
using Testing::DwordBytes;
using Testing::Entry;
namespace reg_access = Platform::reg_access;

constexpr std::u16string_view kKey = u"Software\\Zerapet\\CheckFixTest";
constexpr std::string_view kEntryText = "HKCU\\Software\\Zerapet\\CheckFixTest";

std::vector<std::uint8_t> Utf16Bytes(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// One registry entry checked against a stored value, then fixed.
struct ValueCase {
  std::string label;
  std::string type;  // the entry's "type"
  std::string value;
  std::string mask;
  std::optional<RegistryValue> stored;  // none: the value is missing
  CheckResult check;
  CheckResult fix;
  std::optional<RegistryValue> after_fix;  // none: as stored before
};

std::ostream& operator<<(std::ostream& out, const ValueCase& value_case) {
  return out << value_case.label;
}

RegistryValue Dword(std::uint32_t value) { return {RegType::kDword, DwordBytes(value)}; }
RegistryValue Text(std::u16string_view text, RegType type = RegType::kSz) {
  return {type, Utf16Bytes(text)};
}
RegistryValue Binary(std::vector<std::uint8_t> bytes) { return {RegType::kBinary, bytes}; }

const std::vector<ValueCase>& ValueCases() {
  static const std::vector<ValueCase> cases = {
      // reg_dword with a mask compares and writes only the masked bits.
      {"DwordMaskedBitsEqual", "reg_dword", "4", "4", Dword(5), 2, 2, std::nullopt},
      {"DwordMaskedBitsDiffer", "reg_dword", "4", "4", Dword(1), -2, 2, Dword(5)},
      {"DwordMissingWrittenUnmasked", "reg_dword", "6", "4", std::nullopt, -2, 2, Dword(6)},
      {"DwordNoMaskComparesAllBits", "reg_dword", "1", "", Dword(3), -2, 2, Dword(1)},
      {"DwordMinusOneIsAllBits", "reg_dword", "-1", "", Dword(0xFFFFFFFF), 2, 2, std::nullopt},
      {"DwordLeadingBlanksAndTrailingText", "reg_dword", "  +12abc", "", Dword(12), 2, 2,
       std::nullopt},
      {"DwordWithoutDigitsIsZero", "reg_dword", "x", "", Dword(0), 2, 2, std::nullopt},
      {"DwordMaskWithoutDigitsComparesNothing", "reg_dword", "7", "none", Dword(9), 2, 2,
       std::nullopt},
      {"DwordStoredAsStringIsNotFixed", "reg_dword", "1", "", Text(u"1"), -2, -2, std::nullopt},
      {"DwordStoredAsShortBinaryIsNotFixed", "reg_dword", "1", "", Binary({1}), -2, -2,
       std::nullopt},
      // reg_sz compares the stored text exactly, without expansion.
      {"StringEqual", "reg_sz", "https://bank.example", "", Text(u"https://bank.example"), 2, 2,
       std::nullopt},
      {"StringExpandSzWithSameTextPasses", "reg_sz", "%TEMP%", "",
       Text(u"%TEMP%", RegType::kExpandSz), 2, 2, std::nullopt},
      {"StringExpandSzWithOtherTextRewrittenAsSz", "reg_sz", "b", "",
       Text(u"a", RegType::kExpandSz), -2, 2, Text(u"b")},
      {"StringCaseMatters", "reg_sz", "ABC", "", Text(u"abc"), -2, 2, Text(u"ABC")},
      {"StringMissingWritten", "reg_sz", "\xE4\xB8\xAD", "", std::nullopt, -2, 2, Text(u"\u4E2D")},
      {"StringOfWrongTypeIsNotFixed", "reg_sz", "1", "", Dword(1), -2, -2, std::nullopt},
      {"StringTooLongIsNotFixed", "reg_sz", "x", "", Text(std::u16string(512, u'x')), -2, -2,
       std::nullopt},
      {"StringOf511CharsFits", "reg_sz", std::string(511, 'y'), "", Text(std::u16string(511, u'y')),
       2, 2, std::nullopt},
      // reg_binary: the stored bytes must begin the decoded value.
      {"BinaryEqual", "reg_binary", "0aFf10", "", Binary({0x0A, 0xFF, 0x10}), 2, 2, std::nullopt},
      {"BinaryStoredIsPrefixOfValue", "reg_binary", "0102", "", Binary({0x01}), 2, 2, std::nullopt},
      {"BinaryStoredLongerThanValue", "reg_binary", "01", "", Binary({0x01, 0x02}), -2, 2,
       Binary({0x01})},
      {"BinaryDecodingStopsAtBadPair", "reg_binary", "01zz02", "", Binary({0x01}), 2, 2,
       std::nullopt},
      {"BinaryOddDigitDropped", "reg_binary", "0102f", "", Binary({0x03}), -2, 2,
       Binary({0x01, 0x02})},
      {"BinaryMissingWritten", "reg_binary", "c0de", "", std::nullopt, -2, 2, Binary({0xC0, 0xDE})},
      {"BinaryOfWrongTypeIsNotFixed", "reg_binary", "01", "", Dword(1), -2, -2, std::nullopt},
      // Any other type only asks that the value exists; that cannot be fixed.
      {"ExistsAnyType", "", "", "", Dword(0), 2, -2, std::nullopt},
      {"ExistsUnknownTypeName", "REG_DWORD", "5", "", Text(u"x"), 2, -2, std::nullopt},
      {"ExistsMissing", "", "", "", std::nullopt, -2, -2, std::nullopt},
      {"ExistsTooLarge", "", "", "", Binary(std::vector<std::uint8_t>(4097, 1)), -2, -2,
       std::nullopt},
  };
  return cases;
}

class RegistryValueTest : public Testing::CheckFixFixture,
                          public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RegistryValueTest, ChecksThenFixes) {
  const ValueCase& value_case = GetParam();
  {
    Platform::RegistryKey key = CreateKey(RegistryRoot::kCurrentUser, kKey);
    if (value_case.stored) {
      ASSERT_EQ(key.SetValue(u"Setting", value_case.stored->type, value_case.stored->data),
                Win32Error::kSuccess);
    }
  }
  ConfigEntry entry = Entry(kEntryText, {{"type", value_case.type},
                                         {"name", "Setting"},
                                         {"value", value_case.value},
                                         {"mask", value_case.mask}});
  CheckFixRegistry check_fix;
  EXPECT_EQ(check_fix.Check(entry), value_case.check);
  EXPECT_EQ(check_fix.Fix(entry), value_case.fix);

  const RegistryValue after = ReadValue(RegistryRoot::kCurrentUser, kKey, u"Setting");
  const RegistryValue expected =
      value_case.after_fix ? *value_case.after_fix : value_case.stored.value_or(RegistryValue{});
  EXPECT_EQ(after.type, expected.type);
  EXPECT_EQ(after.data, expected.data);
  if (value_case.fix == 2 && !value_case.type.empty()) {
    EXPECT_EQ(check_fix.Check(entry), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryValueTest, ::testing::ValuesIn(ValueCases()),
                         [](const auto& test_info) { return test_info.param.label; });

using CheckFixRegistryTest = Testing::CheckFixFixture;

TEST_F(CheckFixRegistryTest, DefaultValueWhenNameIsEmpty) {
  Platform::RegistryKey key = CreateKey(RegistryRoot::kCurrentUser, kKey);
  ASSERT_EQ(key.SetString(u"", u"default"), Win32Error::kSuccess);
  CheckFixRegistry check_fix;
  ConfigEntry entry = Entry(kEntryText, {{"type", "reg_sz"}, {"value", "default"}});
  EXPECT_EQ(check_fix.Check(entry), 2);
}

struct RootCase {
  std::string text;
  RegistryRoot root_written;
};

TEST_F(CheckFixRegistryTest, RootsAreReadAsDocumented) {
  const std::vector<RootCase> cases = {
      {"HKLM\\Software\\Zerapet\\R1", RegistryRoot::kLocalMachine},
      {"hkey_local_machine\\Software\\Zerapet\\R2", RegistryRoot::kLocalMachine},
      {"HKEY_CURRENT_USER\\Software\\Zerapet\\R3", RegistryRoot::kCurrentUser},
      {"hkcu\\Software\\Zerapet\\R4", RegistryRoot::kCurrentUser},
      {"HKU\\Software\\Zerapet\\R5", RegistryRoot::kCurrentUser},
      {"HKCR\\Zerapet.R6", RegistryRoot::kClassesRoot},
      {"\\Software\\Zerapet\\R7", RegistryRoot::kCurrentUser},
  };
  CheckFixRegistry check_fix;
  for (const RootCase& root_case : cases) {
    SCOPED_TRACE(root_case.text);
    ConfigEntry entry =
        Entry(root_case.text, {{"type", "reg_dword"}, {"name", "V"}, {"value", "7"}});
    EXPECT_EQ(check_fix.Check(entry), -2);
    EXPECT_EQ(check_fix.Fix(entry), 2);
    EXPECT_EQ(check_fix.Check(entry), 2);
    const std::u16string subkey = Utf8ToUtf16(root_case.text.substr(root_case.text.find('\\') + 1));
    EXPECT_EQ(ReadValue(root_case.root_written, subkey, u"V").data, DwordBytes(7));
  }
}

TEST_F(CheckFixRegistryTest, TextWithoutBackslashAlwaysFails) {
  CheckFixRegistry check_fix;
  for (const char* text : {"HKLM", "", "HKCU/Software/X"}) {
    SCOPED_TRACE(text);
    ConfigEntry entry = Entry(text, {{"type", "reg_dword"}, {"name", "V"}, {"value", "1"}});
    EXPECT_EQ(check_fix.Check(entry), -2);
    EXPECT_EQ(check_fix.Fix(entry), -2);
  }
}

TEST_F(CheckFixRegistryTest, MissingKeyFailsTheCheckAndTheFixCreatesIt) {
  CheckFixRegistry check_fix;
  ConfigEntry entry = Entry("HKLM\\SOFTWARE\\Zerapet\\New\\Deep",
                            {{"type", "reg_sz"}, {"name", "Url"}, {"value", "x"}});
  EXPECT_EQ(check_fix.Check(entry), -2);
  EXPECT_EQ(check_fix.Fix(entry), 2);
  EXPECT_EQ(check_fix.Check(entry), 2);
}

TEST_F(CheckFixRegistryTest, EntryWith64BitMarkUsesThe64BitViewUnderWow64) {
  CheckFixRegistry check_fix;
  ConfigEntry wide = Entry("HKLM\\SOFTWARE\\Zerapet\\View",
                           {{"type", "reg_dword"}, {"name", "V"}, {"value", "64"}, {"bit", "64"}});
  ConfigEntry narrow = Entry("HKLM\\SOFTWARE\\Zerapet\\View",
                             {{"type", "reg_dword"}, {"name", "V"}, {"value", "32"}});
  EXPECT_TRUE(UseEntryView(wide));
  EXPECT_FALSE(UseEntryView(narrow));
  EXPECT_EQ(check_fix.Fix(wide), 2);
  EXPECT_EQ(check_fix.Fix(narrow), 2);
  EXPECT_EQ(check_fix.Check(wide), 2);
  EXPECT_EQ(check_fix.Check(narrow), 2);
  EXPECT_EQ(ReadValue(RegistryRoot::kLocalMachine, u"SOFTWARE\\Zerapet\\View", u"V",
                      reg_access::kWow64_64Key)
                .data,
            DwordBytes(64));
  EXPECT_EQ(ReadValue(RegistryRoot::kLocalMachine, u"SOFTWARE\\Wow6432Node\\Zerapet\\View", u"V",
                      reg_access::kWow64_64Key)
                .data,
            DwordBytes(32));
}

class CheckFixRegistryOn32BitTest : public Testing::CheckFixFixture {
 protected:
  std::string profile() const override { return "xp-sp3-x86"; }
};

TEST_F(CheckFixRegistryOn32BitTest, The64BitMarkIsIgnored) {
  CheckFixRegistry check_fix;
  ConfigEntry wide = Entry("HKLM\\SOFTWARE\\Zerapet\\View",
                           {{"type", "reg_dword"}, {"name", "V"}, {"value", "64"}, {"bit", "64"}});
  EXPECT_FALSE(UseEntryView(wide));
  EXPECT_EQ(check_fix.Fix(wide), 2);
  EXPECT_EQ(ReadValue(RegistryRoot::kLocalMachine, u"SOFTWARE\\Zerapet\\View", u"V").data,
            DwordBytes(64));
}

// ---- The policy that forbids the registry tools ----------------------------

constexpr std::u16string_view kPolicyKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

struct PolicyCase {
  std::string label;
  std::optional<RegistryValue> stored;
  CheckResult begin_check;
  bool removed_by_fix;
};

TEST_F(CheckFixRegistryTest, PolicyValueDecidesTheGroup) {
  const std::vector<PolicyCase> cases = {
      {"Missing", std::nullopt, 2, false},    {"One", Dword(1), -2, true},
      {"AnyNonZero", Dword(0x100), -2, true}, {"Zero", Dword(0), 2, false},
      {"NotADword", Text(u"1"), 2, false},
  };
  CheckFixRegistry check_fix;
  for (const PolicyCase& policy_case : cases) {
    SCOPED_TRACE(policy_case.label);
    Platform::RegistryKey key = CreateKey(RegistryRoot::kCurrentUser, kPolicyKey);
    key.DeleteValue(u"Disableregistrytools");
    if (policy_case.stored) {
      key.SetValue(u"DisableRegistryTools", policy_case.stored->type, policy_case.stored->data);
    }
    EXPECT_EQ(check_fix.BeginCheck(), policy_case.begin_check);
    EXPECT_EQ(check_fix.BeginFix(), 2);
    RegistryValue after;
    const bool present = key.GetValue(u"Disableregistrytools", after) == Win32Error::kSuccess;
    EXPECT_EQ(present, policy_case.stored.has_value() && !policy_case.removed_by_fix);
    EXPECT_EQ(check_fix.BeginCheck(), 2);
  }
}

TEST_F(CheckFixRegistryTest, MissingPolicyKeyLetsTheGroupRun) {
  CheckFixRegistry check_fix;
  EXPECT_EQ(check_fix.BeginCheck(), 2);
  EXPECT_EQ(check_fix.BeginFix(), 2);
  EXPECT_EQ(check_fix.EndCheck(), 2);
  EXPECT_EQ(check_fix.EndFix(), 2);
}

}  // namespace
}  // namespace Zerapet::Assistant
