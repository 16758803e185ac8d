// Key information and the key steps of "get_config", run as the page runs
// them through the dispatcher, on simulated USB trees.
#include "ukey/key_info.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/settings_store.h"
#include "common/utf.h"
#include "tests/app/app_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/usb_test_bed.h"

namespace Zerapet::Testing {
namespace {

using App::Testing::RecordingDialog;

// Compared as a whole, so the spacing and the order of the details count. The maker's name is the
// one detail with a value of its own; the serial number stays empty and the yes/no details read
// "否".
constexpr char16_t kWdcKeyInfo[] =
    u"{ \"plugged\" : true , \"details\" : ["
    u"{ \"key\": \"Key是否锁定：\", \"value\": \"否\"},"
    u"{ \"key\": \"厂商名称：\", \"value\": \"文鼎创\"},"
    u"{ \"key\": \"证书序列号：\", \"value\": \"\"},"
    u"{ \"key\": \"证书是否注册：\", \"value\": \"否\"},"
    u"{ \"key\": \"证书是否过期：\", \"value\": \"否\"},"
    u"{ \"key\": \"证书服务是否启用：\", \"value\": \"否\"}]}";

// pwd_ctrl and wdc_third carry identifiers but have no adapter. The two others cover both
// separators, the bar and the comma.
constexpr char kKeyItems[] = R"(<?xml version="1.0" encoding="utf-8"?>
<checkitems>
  <item type="pwd_ctrl" name="密码控件" cls="ctrl" keyid="096e0304"/>
  <item type="wdc_key" name="一代key驱动" cls="key" keyid="096e0201|096e0304"/>
  <item type="wdc_third" name="三代key驱动" cls="key" keyid="046dc52b"/>
  <item type="wdc_Yjkey" name="二代key驱动" cls="key" keyid="2d4b0a01,2d4b0a02"/>
</checkitems>
)";

class KeyInfoCommandTest : public App::Testing::CommandTest {
 protected:
  KeyInfoCommandTest() : CommandTest(Options()) {}

  // Static because its result is an argument to the base class constructor, which runs before this
  // object's own members exist.
  static App::AssistantCommandOptions Options() {
    App::AssistantCommandOptions options;
    // New adapters for each test, so identifiers loaded by one test cannot make a key count as
    // plugged in another.
    options.key_adapters = std::make_shared<UKey::KeyAdapters>();
    return options;
  }
  // "get_config" from a local document.
  Variant GetConfig() {
    const auto file = temp_ / "item.xml";
    WriteFile(file, kKeyItems);
    // The setting has to name the file before the command runs, since get_config takes no address
    // from its caller here.
    App::SettingsStore().WriteString(App::kSettingsSection, u"ConfigUrl",
                                     Utf8ToUtf16(file.string()));
    return Run(u"get_config");
  }
  std::u16string KeyInfo(const char16_t* type) {
    const Variant result = Run(u"update_key_info", Variant::BStr(type));
    // The marker differs from every expected text, so an answer of the wrong type fails the
    // comparison and bstr() is not called on it.
    return result.is(VariantType::kBStr) ? result.bstr() : u"(not a string)";
  }
  std::vector<std::string> KeyPageCalls() const {
    std::vector<std::string> calls;
    // The dialog's calls pile up over the whole test, so a second look returns the earlier
    // announcements too. Other page calls are skipped, and a kept one becomes a line such as
    // "onKeyPlugged(wdc_key)".
    for (const auto& call : dialog_.calls) {
      if (call.name != u"onKeyPlugged" && call.name != u"onKeyUnplugged") continue;
      std::string line = Utf16ToUtf8(call.name) + "(";
      for (const auto& arg : call.args) line += Utf16ToUtf8(arg.bstr());
      calls.push_back(line + ")");
    }
    return calls;
  }

  TempDir temp_;
  UsbTestBed bed_;
  std::string root_ = bed_.AddController(1);
};

TEST_F(KeyInfoCommandTest, NothingIsPluggedBeforeTheConfiguration) {
  bed_.AddDevice(root_, 1, 0x096e, 0x0304);
  // The key is attached, but its adapter has no identifiers to recognize it by until get_config
  // has run.
  EXPECT_EQ(KeyInfo(u"wdc_key"), u"{}");
}

TEST_F(KeyInfoCommandTest, APluggedKeyTellsWhatItsAdapterKnows) {
  bed_.AddDevice(root_, 1, 0x096e, 0x0304);
  // This must come first: it gives wdc_key the identifier 096e0304, which matches the attached
  // device.
  ASSERT_EQ(GetConfig().bstr(), u"OutNet");
  EXPECT_EQ(KeyInfo(u"wdc_key"), kWdcKeyInfo);
  EXPECT_EQ(KeyInfo(u"wdc_Yjkey"), u"{}");  // not attached
  EXPECT_EQ(KeyInfo(u"wdc_third"), u"{}");  // no adapter
  EXPECT_EQ(KeyInfo(u"WDC_KEY"), u"{}");
  EXPECT_EQ(KeyInfo(u""), u"{}");
  EXPECT_TRUE(boxes().empty());
}

TEST_F(KeyInfoCommandTest, AKeyTypeThatIsNotTextGetsAnErrorBox) {
  EXPECT_TRUE(Run(u"update_key_info", Variant::I4(1)).is(VariantType::kEmpty));
  // A missing argument is treated like a number: an empty answer and one box per call.
  EXPECT_TRUE(Run(u"update_key_info").is(VariantType::kEmpty));
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 2U);
  EXPECT_EQ(shown[0].instruction, u"错误");
  EXPECT_EQ(shown[0].title, u"Velmora银行网银助手");
  EXPECT_EQ(shown[0].icon, Platform::MessageIcon::kError);
}

// get_config hands the key items' identifiers to their adapters (each load
// adds them again) and re-checks at its end: a key plugged before the
// configuration is announced then, once.
TEST_F(KeyInfoCommandTest, GetConfigFeedsTheAdaptersAndRechecks) {
  bed_.AddDevice(root_, 1, 0x096e, 0x0304);
  bed_.AddDevice(root_, 2, 0x046d, 0xc52b);  // a type without adapter
  ASSERT_EQ(GetConfig().bstr(), u"OutNet");
  EXPECT_EQ(KeyPageCalls(), std::vector<std::string>{"onKeyPlugged(wdc_key)"});
  // The identifiers are added a second time, but the key was already announced as plugged, so the
  // list does not grow.
  ASSERT_EQ(GetConfig().bstr(), u"OutNet");
  EXPECT_EQ(KeyPageCalls(), std::vector<std::string>{"onKeyPlugged(wdc_key)"});
  // A second-generation key waits for the next re-check.
  bed_.AddDevice(root_, 3, 0x2d4b, 0x0a01);
  GetConfig();
  EXPECT_EQ(KeyPageCalls(),
            (std::vector<std::string>{"onKeyPlugged(wdc_key)", "onKeyPlugged(wdc_Yjkey)"}));
}

TEST_F(KeyInfoCommandTest, AFailedConfigurationStillRechecks) {
  App::SettingsStore().WriteString(App::kSettingsSection, u"ConfigUrl",
                                   Utf8ToUtf16((temp_ / "missing.xml").string()));
  EXPECT_EQ(Run(u"get_config").bstr(), u"NetError");
  EXPECT_TRUE(KeyPageCalls().empty());  // no identifiers: nothing to tell
}

// --- the text itself --------------------------------------------------------

TEST(KeyInfoJsonTest, WithoutDetailsOnlyPlugged) {
  // Without details the member is left out altogether, not written as an empty array.
  EXPECT_EQ(UKey::WriteKeyInfoJson(true, {}), u"{ \"plugged\" : true}");
  EXPECT_EQ(UKey::WriteKeyInfoJson(false, {}), u"{ \"plugged\" : false}");
}

// A key's texts are outside input: whatever they hold, the text parses and
// gives them back.
TEST(KeyInfoJsonTest, HostileTextsAreEscaped) {
  // Unescaped, the third text would close its value and open another detail. The fifth is built
  // with an explicit length because a NUL would end a plain literal early.
  const std::u16string texts[] = {
      u"\"",
      u"\\",
      u"a\"},{\"key\": \"x",
      u"\r\n\t\b\f",
      std::u16string(1, u'\0') + u"\x1f",
      u"</script>",
      u"证书\u2028",
      u"😀",
  };
  for (const auto& text : texts) {
    // The first detail uses the text as its key as well, so both positions are tested. A text that
    // broke out of its quotes would spoil the parse or change the count of two.
    const UKey::KeyDetails details{{text, text}, {u"厂商名称：", text}};
    const std::string json = Utf16ToUtf8(UKey::WriteKeyInfoJson(true, details));
    // With exceptions turned off, a parse error gives a discarded value, so the failure can print
    // the text that caused it.
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << json;
    EXPECT_EQ(parsed["plugged"], true);
    ASSERT_EQ(parsed["details"].size(), 2U) << json;
    for (const auto& entry : parsed["details"]) {
      EXPECT_EQ(Utf8ToUtf16(entry["value"].get<std::string>()), text) << json;
    }
  }
}

// Lone surrogates cannot pass as they are: they become U+FFFD.
TEST(KeyInfoJsonTest, LoneSurrogatesAreReplaced) {
  // 0xD800 is a high half followed by b, and 0xDC01 a low half with no high half before it. Each
  // becomes one U+FFFD while a and b stay in place.
  const std::u16string text{u'a', char16_t{0xD800}, u'b', char16_t{0xDC01}};
  EXPECT_EQ(UKey::WriteKeyInfoJson(true, {{u"k", text}}),
            u"{ \"plugged\" : true , \"details\" : [{ \"key\": \"k\", \"value\": "
            u"\"a\uFFFDb\uFFFD\"}]}");
}

}  // namespace
}  // namespace Zerapet::Testing
