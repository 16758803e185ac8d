// The page's settings and diagnostics commands against a fresh machine's
// registry.
#include "app/commands/settings_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_store.h"
#include "platform/registry/registry.h"
#include "platform/trace.h"
#include "tests/app/app_test_support.h"

namespace Zerapet::App {
namespace {

using Platform::RegistryKey;
using Platform::RegistryRoot;
using Platform::RegistryValue;
using Platform::RegType;
using Testing::CommandTest;

constexpr char16_t kSettingsKey[] = u"Software\\Zerapet\\VlmAssistant\\Settings";

std::vector<std::uint8_t> Dword(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::vector<std::uint8_t> Utf16Z(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

class SettingsCommandTest : public CommandTest {
 protected:
  explicit SettingsCommandTest(AssistantCommandOptions options = {}) : CommandTest(options) {}

  // The stored value under `key`; none when it is missing.
  std::optional<RegistryValue> Stored(std::u16string_view name,
                                      std::u16string_view key = kSettingsKey) {
    RegistryKey opened;
    if (environment_.registry().OpenKey(RegistryRoot::kCurrentUser, key,
                                        Platform::reg_access::kRead,
                                        opened) != Win32Error::kSuccess) {
      return std::nullopt;
    }
    RegistryValue value;
    if (opened.GetValue(name, value) != Win32Error::kSuccess) return std::nullopt;
    return value;
  }

  void Store(std::u16string_view name, RegType type, const std::vector<std::uint8_t>& data) {
    RegistryKey key;
    ASSERT_EQ(environment_.registry().CreateKey(RegistryRoot::kCurrentUser, kSettingsKey,
                                                Platform::reg_access::kAllAccess, key),
              Win32Error::kSuccess);
    ASSERT_EQ(key.SetValue(name, type, data), Win32Error::kSuccess);
  }

  void ExpectOneErrorBox(std::u16string_view text) {
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].text, text);
    EXPECT_EQ(shown[0].instruction, u"错误");
    EXPECT_EQ(shown[0].title, u"Velmora银行网银助手");
    EXPECT_EQ(shown[0].icon, Platform::MessageIcon::kError);
    EXPECT_EQ(shown[0].owner, 0U);
    EXPECT_TRUE(shown[0].command_buttons.empty());
  }
};

// ---- round trips -------------------------------------------------------------

struct RoundTripCase {
  const char* label;
  std::u16string name;
  Variant saved;
  RegType stored_type;
  std::vector<std::uint8_t> stored_data;
  Variant default_value;
  Variant loaded;
};

void PrintTo(const RoundTripCase& test_case, std::ostream* out) { *out << test_case.label; }

class SettingsRoundTripTest : public SettingsCommandTest,
                              public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(SettingsRoundTripTest, SavesWithTheValuesKindAndLoadsWithTheDefaultsKind) {
  const RoundTripCase& c = GetParam();
  EXPECT_TRUE(Run(u"save_settings", Variant::BStr(c.name), c.saved).IsEmpty());
  const auto stored = Stored(c.name);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, c.stored_type);
  EXPECT_EQ(stored->data, c.stored_data);
  EXPECT_EQ(Run(u"load_settings", Variant::BStr(c.name), c.default_value), c.loaded);
  EXPECT_TRUE(boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SettingsRoundTripTest,
    ::testing::Values(
        RoundTripCase{"true is stored as -1", u"IsFirstTime", Variant::Bool(true), RegType::kDword,
                      Dword(0xFFFFFFFFu), Variant::Bool(false), Variant::Bool(true)},
        RoundTripCase{"false is stored as 0", u"IsFirstTime", Variant::Bool(false), RegType::kDword,
                      Dword(0), Variant::Bool(true), Variant::Bool(false)},
        RoundTripCase{"integer", u"other", Variant::I4(2), RegType::kDword, Dword(2),
                      Variant::I4(0), Variant::I4(2)},
        RoundTripCase{"negative integer", u"other", Variant::I4(-7), RegType::kDword,
                      Dword(0xFFFFFFF9u), Variant::I4(0), Variant::I4(-7)},
        RoundTripCase{"string", u"UserType", Variant::BStr(u"qzkey"), RegType::kSz,
                      Utf16Z(u"qzkey"), Variant::BStr(u"无"), Variant::BStr(u"qzkey")},
        RoundTripCase{"empty string", u"KeyType", Variant::BStr(u""), RegType::kSz, Utf16Z(u""),
                      Variant::BStr(u"qz1_key_corp"), Variant::BStr(u"")},
        RoundTripCase{"Chinese string", u"UserType", Variant::BStr(u"无"), RegType::kSz,
                      Utf16Z(u"无"), Variant::BStr(u""), Variant::BStr(u"无")},
        RoundTripCase{"integer read as boolean", u"flag", Variant::I4(1), RegType::kDword, Dword(1),
                      Variant::Bool(false), Variant::Bool(true)},
        RoundTripCase{"boolean keeps only the low 16 bits", u"flag", Variant::I4(0x10000),
                      RegType::kDword, Dword(0x10000), Variant::Bool(true), Variant::Bool(false)},
        RoundTripCase{"boolean read as integer", u"IsFirstTime", Variant::Bool(true),
                      RegType::kDword, Dword(0xFFFFFFFFu), Variant::I4(0), Variant::I4(-1)}));

// ---- reading rules -------------------------------------------------------------

TEST_F(SettingsCommandTest, MissingValuesGiveTheDefault) {
  const struct {
    Variant default_value;
  } cases[] = {{Variant::I4(0)},     {Variant::I4(-3)},     {Variant::BStr(u"无")},
               {Variant::BStr(u"")}, {Variant::Bool(true)}, {Variant::Bool(false)}};
  for (const auto& c : cases) {
    EXPECT_EQ(Run(u"load_settings", Variant::BStr(u"nothing"), c.default_value), c.default_value);
  }
  EXPECT_TRUE(boxes().empty());
}

TEST_F(SettingsCommandTest, IntegerReadOfDataLongerThanFourBytesGivesTheDefault) {
  Store(u"other", RegType::kSz, Utf16Z(u"lgkey"));
  EXPECT_EQ(Run(u"load_settings", Variant::BStr(u"other"), Variant::I4(0)), Variant::I4(0));
  EXPECT_EQ(Run(u"load_settings", Variant::BStr(u"other"), Variant::Bool(true)),
            Variant::Bool(true));
}

TEST_F(SettingsCommandTest, IntegerReadTakesDataOfUpToFourBytesWhateverItsType) {
  Store(u"one", RegType::kSz, Utf16Z(u"a"));  // 'a', 0, 0, 0
  EXPECT_EQ(Run(u"load_settings", Variant::BStr(u"one"), Variant::I4(0)), Variant::I4(0x61));
  Store(u"short", RegType::kBinary, {0x34, 0x12});
  EXPECT_EQ(Run(u"load_settings", Variant::BStr(u"short"), Variant::I4(-1)), Variant::I4(0x1234));
}

TEST_F(SettingsCommandTest, StringReadStopsAtTheFirstNullCharacter) {
  Store(u"UserType", RegType::kSz, {'q', 0, 'z', 0, 0, 0, 'x', 0, 0, 0});
  EXPECT_EQ(Run(u"load_settings", Variant::BStr(u"UserType"), Variant::BStr(u"无")),
            Variant::BStr(u"qz"));
  Store(u"NoTerminator", RegType::kSz, {'o', 0, 'k', 0});
  EXPECT_EQ(Run(u"load_settings", Variant::BStr(u"NoTerminator"), Variant::BStr(u"")),
            Variant::BStr(u"ok"));
}

TEST_F(SettingsCommandTest, ValueNamesFollowTheRegistrysCaseRules) {
  Run(u"save_settings", Variant::BStr(u"IsFirstTime"), Variant::Bool(false));
  EXPECT_EQ(Run(u"load_settings", Variant::BStr(u"isfirsttime"), Variant::Bool(true)),
            Variant::Bool(false));
}

// ---- wrong kinds -------------------------------------------------------------

TEST_F(SettingsCommandTest, SavingAnUnsupportedKindShowsItsBoxAndWritesNothing) {
  for (const Variant& value :
       {Variant::R8(1.5), Variant(), Variant::Null(), Variant::Missing(), Variant::UI4(1)}) {
    presenter_ = std::make_shared<Testing::RecordingPresenter>();
    Platform::SetMessagePresenter(presenter_);
    EXPECT_TRUE(Run(u"save_settings", Variant::BStr(u"other"), value).IsEmpty());
    ExpectOneErrorBox(u"save_settings第3个参数使用了不支持的类型！");
    EXPECT_FALSE(Stored(u"other").has_value());
  }
}

TEST_F(SettingsCommandTest, SavingUnderANameThatIsNotAStringShowsItsBox) {
  EXPECT_TRUE(Run(u"save_settings", Variant::I4(1), Variant::I4(2)).IsEmpty());
  ExpectOneErrorBox(u"save_settings第2个参数应该为String类型！");
}

TEST_F(SettingsCommandTest, LoadingWithANumericNameShowsItsBoxAndAnswersEmpty) {
  EXPECT_TRUE(Run(u"load_settings", Variant::I4(5), Variant::I4(0)).IsEmpty());
  ExpectOneErrorBox(u"load_settings第2个参数应该为String类型！");
}

TEST_F(SettingsCommandTest, LoadingWithAnUnsupportedDefaultShowsItsBoxAndAnswersEmpty) {
  Run(u"save_settings", Variant::BStr(u"other"), Variant::I4(2));
  EXPECT_TRUE(Run(u"load_settings", Variant::BStr(u"other"), Variant::R8(0.0)).IsEmpty());
  ExpectOneErrorBox(u"load_settings第3个参数使用了不支持的类型！");
}

TEST_F(SettingsCommandTest, SettingsCommandsByNumber) {
  EXPECT_TRUE(Run(Variant::I4(2), Variant::BStr(u"other"), Variant::I4(1)).IsEmpty());
  EXPECT_EQ(Run(Variant::I4(3), Variant::BStr(u"other"), Variant::I4(0)), Variant::I4(1));
}

// ---- where the values live ------------------------------------------------------

class NamedApplicationSettingsTest : public SettingsCommandTest {
 protected:
  NamedApplicationSettingsTest() : SettingsCommandTest(OtherApplication()) {}
  static App::AssistantCommandOptions OtherApplication() {
    App::AssistantCommandOptions options;
    options.application_name = u"OtherAssistant";
    return options;
  }
};

TEST_F(NamedApplicationSettingsTest, ValuesLiveUnderTheApplicationsName) {
  Run(u"save_settings", Variant::BStr(u"other"), Variant::I4(1));
  EXPECT_FALSE(Stored(u"other").has_value());
  const auto stored = Stored(u"other", u"Software\\Zerapet\\OtherAssistant\\Settings");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->data, Dword(1));
}

TEST(SettingsStoreTest, WorksOnAnySectionOfTheApplicationKey) {
  Testing::ScopedEnvironment environment;
  const SettingsStore store;
  EXPECT_EQ(store.SectionKeyPath(u"Settings"), kSettingsKey);
  store.WriteString(u"Window", u"ResUrl", u"https://example.cn/page.html");
  store.WriteInteger(u"Window", u"Width", 640);
  EXPECT_EQ(store.ReadString(u"Window", u"ResUrl", u""), u"https://example.cn/page.html");
  EXPECT_EQ(store.ReadInteger(u"Window", u"Width", 0), 640);
  EXPECT_EQ(store.ReadString(u"Settings", u"ResUrl", u"默认"), u"默认");
}

// ---- log, debug_print ---------------------------------------------------------

TEST_F(SettingsCommandTest, LogWritesTheTextUnchanged) {
  Platform::TraceCapture trace;
  EXPECT_TRUE(Run(u"log", Variant::BStr(u"检查开始 no line end")).IsEmpty());
  EXPECT_TRUE(Run(Variant::I4(18), Variant::BStr(u"\r\nsecond")).IsEmpty());
  EXPECT_TRUE(Run(u"log", Variant::I4(5)).IsEmpty());
  EXPECT_EQ(trace.text(), "检查开始 no line end\r\nsecond");
}

TEST_F(SettingsCommandTest, DebugPrintAppendsALineEndOnlyForTrue) {
  Platform::TraceCapture trace;
  Run(u"debug_print", Variant::BStr(u"a"), Variant::Bool(true));
  Run(u"debug_print", Variant::BStr(u"b"), Variant::Bool(false));
  Run(u"debug_print", Variant::BStr(u"c"), Variant::I4(1));
  Run(u"debug_print", Variant::BStr(u"d"));
  Run(u"debug_print", Variant::I4(1), Variant::Bool(true));
  EXPECT_EQ(trace.text(), DebugPrintKept() ? "a\r\nbcd" : "");
  EXPECT_TRUE(boxes().empty());
}

}  // namespace
}  // namespace Zerapet::App
