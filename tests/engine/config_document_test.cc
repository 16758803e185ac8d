#include "engine/config_document.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Zerapet::Assistant {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries EntriesOf(const AttributeMap& map) { return Entries(map.begin(), map.end()); }

std::vector<std::string> Texts(const std::vector<ConfigEntry>& entries) {
  std::vector<std::string> texts;
  texts.reserve(entries.size());
  for (const ConfigEntry& entry : entries) texts.push_back(entry.text);
  return texts;
}

std::vector<std::string> ItemTypes(const ConfigDocument& document) {
  std::vector<std::string> types;
  types.reserve(document.items().size());
  for (const CheckItem& item : document.items()) types.push_back(item.GetAttribute("type"));
  return types;
}

constexpr const char* kExample = R"(<?xml version="1.0" encoding="UTF-8"?>
<checkitems version="3" Base="https://cdn.example.cn/assistant/">
  <config type="host">
    <entry>ebank.example.cn</entry>
  </config>
  <config type="url">
    <entry>https://ebank.example.cn/index.html?a=1&amp;b=2</entry>
  </config>
  <config type="cfca"/>
  <data name="url">https://ebank.example.cn/</data>
  <item type="wdc_key" name="&#x9A71;&#x52A8;" cls="key" user="3" keyid="096e0201|096E0202">
    <detect dtype="file" version="1.0.0.5">%SystemRoot%\System32\wdckey.dll</detect>
    <installer md5="00112233445566778899aabbccddeeff" parameter="/S">drivers/wdc_setup.exe</installer>
    <uninstaller type="cmd">wdc_uninstall.exe /S</uninstaller>
  </item>
  <item type="signctl" bit="64">
    <detect DType="clsid" version="2.1.0.0">{11111111-2222-3333-4444-555555555555}</detect>
  </item>
  <appinfo imperative="false">
    <detect dtype="file" version="1.0.0.2">%AppPath%\VlmAssistant.exe</detect>
    <installer>https://cdn.example.cn/assistant/setup.exe</installer>
  </appinfo>
</checkitems>
)";

TEST(ConfigDocumentParse, ReadsTheWholeExample) {
  ConfigDocument document;
  document.SetRootAttribute("base", "https://config.example.cn/assistant/");
  ASSERT_TRUE(document.Parse(kExample));
  EXPECT_TRUE(document.IsLoaded());

  // The document's own base replaces the one the loader set.
  EXPECT_EQ(EntriesOf(document.root_attributes()),
            (Entries{{"base", "https://cdn.example.cn/assistant/"}, {"version", "3"}}));

  ASSERT_EQ(document.check_lists().size(), 3U);
  EXPECT_EQ(document.check_lists()[0].type, "host");
  EXPECT_EQ(document.check_lists()[1].type, "url");
  EXPECT_EQ(document.check_lists()[2].type, "cfca");
  EXPECT_EQ(Texts(document.FindCheckList("url")->entries),
            (std::vector<std::string>{"https://ebank.example.cn/index.html?a=1&b=2"}));
  EXPECT_TRUE(document.FindCheckList("cfca")->entries.empty());

  EXPECT_EQ(document.GetDataText("url"), "https://ebank.example.cn/");

  ASSERT_EQ(document.GetItemCount(), 2U);
  const CheckItem* key = document.GetItemAt(0);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(EntriesOf(key->attributes), (Entries{{"cls", "key"},
                                                 {"keyid", "096e0201|096E0202"},
                                                 {"name", "\xE9\xA9\xB1\xE5\x8A\xA8"},
                                                 {"type", "wdc_key"},
                                                 {"user", "3"}}));
  ASSERT_EQ(key->detect.size(), 1U);
  EXPECT_EQ(key->detect[0].text, "%SystemRoot%\\System32\\wdckey.dll");
  EXPECT_EQ(key->detect[0].GetAttribute("dtype"), "file");
  EXPECT_EQ(key->detect[0].GetAttribute("version"), "1.0.0.5");
  EXPECT_EQ(key->detect[0].status, 0);
  ASSERT_EQ(key->installers.size(), 1U);
  EXPECT_EQ(key->installers[0].GetAttribute("parameter"), "/S");
  EXPECT_EQ(Texts(key->uninstallers), (std::vector<std::string>{"wdc_uninstall.exe /S"}));
  EXPECT_EQ(key->uninstallers[0].GetAttribute("type"), "cmd");

  const CheckItem* control = document.GetItemAt(1);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->GetAttribute("bit"), "64");
  ASSERT_EQ(control->detect.size(), 1U);
  EXPECT_EQ(control->detect[0].GetAttribute("dtype"), "clsid");
  EXPECT_TRUE(control->installers.empty());
  EXPECT_EQ(document.GetItemAt(2), nullptr);

  const CheckItem& app = document.AppInfoItem();
  EXPECT_EQ(app.GetAttribute("imperative"), "false");
  EXPECT_EQ(Texts(app.detect), (std::vector<std::string>{"%AppPath%\\VlmAssistant.exe"}));
  EXPECT_EQ(Texts(app.installers),
            (std::vector<std::string>{"https://cdn.example.cn/assistant/setup.exe"}));
  EXPECT_TRUE(app.uninstallers.empty());
}

TEST(ConfigDocumentParse, ItemsBeforeTheLastDataElementAreNotSeen) {
  ConfigDocument document;
  ASSERT_TRUE(document.Parse(R"(<checkitems>
      <item type="first"/>
      <data name="a">1</data>
      <item type="second"/>
      <data name="b">2</data>
      <item type="third"/>
      <config type="host"><entry>h</entry></config>
      <item type="fourth"/>
    </checkitems>)"));
  EXPECT_EQ(ItemTypes(document), (std::vector<std::string>{"third", "fourth"}));
  EXPECT_EQ(document.GetDataText("a"), "1");
  EXPECT_EQ(document.GetDataText("b"), "2");
  EXPECT_NE(document.FindCheckList("host"), nullptr);
}

TEST(ConfigDocumentParse, WithoutDataEveryItemIsSeen) {
  ConfigDocument document;
  ASSERT_TRUE(
      document.Parse("<checkitems><item type='a'/><appinfo/><item type='b'/></checkitems>"));
  EXPECT_EQ(ItemTypes(document), (std::vector<std::string>{"a", "b"}));
}

TEST(ConfigDocumentParse, ConfigElementsOfOneTypeShareAList) {
  ConfigDocument document;
  ASSERT_TRUE(document.Parse(R"(<checkitems>
      <config type="host"><entry>one</entry><entry>two</entry></config>
      <config type="dns"><entry ip="1.2.3.4">d</entry></config>
      <config type="host"><entry>three</entry></config>
      <config type="Host"><entry>other</entry></config>
    </checkitems>)"));
  ASSERT_EQ(document.check_lists().size(), 3U);
  EXPECT_EQ(document.check_lists()[0].type, "host");
  EXPECT_EQ(document.check_lists()[1].type, "dns");
  EXPECT_EQ(document.check_lists()[2].type, "Host");
  EXPECT_EQ(Texts(document.FindCheckList("host")->entries),
            (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(Texts(document.FindCheckList("Host")->entries), (std::vector<std::string>{"other"}));
  EXPECT_EQ(document.FindCheckList("HOST"), nullptr);
  EXPECT_EQ(document.FindCheckList("dns")->entries[0].GetAttribute("IP"), "1.2.3.4");
}

TEST(ConfigDocumentParse, TypeAndNameAreReadUnderExactLowerCaseNames) {
  ConfigDocument document;
  ASSERT_TRUE(document.Parse(R"(<checkitems>
      <config Type="host"><entry>h</entry></config>
      <config><entry>none</entry></config>
      <data Name="x">capital</data>
    </checkitems>)"));
  ASSERT_EQ(document.check_lists().size(), 1U);
  EXPECT_EQ(document.check_lists()[0].type, "");
  EXPECT_EQ(Texts(document.FindCheckList("")->entries), (std::vector<std::string>{"h", "none"}));
  EXPECT_EQ(document.FindCheckList("host"), nullptr);
  EXPECT_EQ(document.GetDataText("x"), "");
  EXPECT_EQ(document.GetDataText(""), "capital");
}

TEST(ConfigDocumentParse, AttributeNamesAreLowerCasedAndEmptyValuesDropped) {
  ConfigDocument document;
  ASSERT_TRUE(document.Parse(
      "<checkitems><item Type='x' NAME='n' empty='' bit=''>"
      "<detect DType='file' Version='' dtype='registry'>p</detect></item></checkitems>"));
  const CheckItem* item = document.GetItemAt(0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(EntriesOf(item->attributes), (Entries{{"name", "n"}, {"type", "x"}}));
  EXPECT_EQ(item->GetAttribute("empty"), "");
  EXPECT_EQ(item->GetAttribute("missing"), "");
  ASSERT_EQ(item->detect.size(), 1U);
  // The later of two names that lower-case alike wins.
  EXPECT_EQ(EntriesOf(item->detect[0].attributes), (Entries{{"dtype", "registry"}}));
  EXPECT_EQ(item->detect[0].GetAttribute("version"), "");
}

TEST(ConfigDocumentParse, ItemListsAreReadByKindInDocumentOrder) {
  ConfigDocument document;
  ASSERT_TRUE(document.Parse(R"(<checkitems><item type="x">
      <installer>i1</installer>
      <detect>d1</detect>
      <uninstaller>u1</uninstaller>
      <installer>i2</installer>
      <detect>d2</detect>
      <other><detect>nested</detect></other>
    </item></checkitems>)"));
  const CheckItem* item = document.GetItemAt(0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Texts(item->detect), (std::vector<std::string>{"d1", "d2"}));
  EXPECT_EQ(Texts(item->installers), (std::vector<std::string>{"i1", "i2"}));
  EXPECT_EQ(Texts(item->uninstallers), (std::vector<std::string>{"u1"}));
}

TEST(ConfigDocumentParse, EntryTextIsDecodedAndEmptyWithChildElements) {
  ConfigDocument document;
  ASSERT_TRUE(document.Parse(R"(<checkitems><config type="t">
      <entry> a &lt;b&gt; </entry>
      <entry><![CDATA[x&y]]></entry>
      <entry>with<child/>inside</entry>
    </config></checkitems>)"));
  EXPECT_EQ(Texts(document.FindCheckList("t")->entries),
            (std::vector<std::string>{" a <b> ", "x&y", ""}));
}

TEST(ConfigDocumentParse, AppInfoElementsMerge) {
  ConfigDocument document;
  ASSERT_TRUE(document.Parse(R"(<checkitems>
      <appinfo imperative="false" name="first">
        <detect>d1</detect><installer>i1</installer><uninstaller>u</uninstaller>
      </appinfo>
      <item type="x"/>
      <appinfo Imperative="TRUE" extra="e"><detect>d2</detect><installer>i2</installer></appinfo>
    </checkitems>)"));
  const CheckItem& app = document.AppInfoItem();
  EXPECT_EQ(EntriesOf(app.attributes),
            (Entries{{"extra", "e"}, {"imperative", "TRUE"}, {"name", "first"}}));
  EXPECT_EQ(Texts(app.detect), (std::vector<std::string>{"d1", "d2"}));
  EXPECT_EQ(Texts(app.installers), (std::vector<std::string>{"i1", "i2"}));
  EXPECT_TRUE(app.uninstallers.empty());
  EXPECT_EQ(ItemTypes(document), (std::vector<std::string>{"x"}));
}

TEST(ConfigDocumentParse, LaterDataReplacesEarlier) {
  ConfigDocument document;
  ASSERT_TRUE(
      document.Parse("<checkitems><data name='u'>old</data><data name='U'>other</data>"
                     "<data name='u'>new</data></checkitems>"));
  EXPECT_EQ(document.GetDataText("u"), "new");
  EXPECT_EQ(document.GetDataText("U"), "other");
  EXPECT_EQ(document.data().size(), 2U);
}

TEST(ConfigDocumentParse, ParsingAgainAddsToTheModel) {
  ConfigDocument document;
  const char* text =
      "<checkitems><config type='host'><entry>h</entry></config><item type='x'/></checkitems>";
  ASSERT_TRUE(document.Parse(text));
  ASSERT_TRUE(document.Parse(text));
  EXPECT_EQ(document.check_lists().size(), 1U);
  EXPECT_EQ(document.FindCheckList("host")->entries.size(), 2U);
  EXPECT_EQ(document.GetItemCount(), 2U);
  document.Clear();
  EXPECT_FALSE(document.IsLoaded());
  EXPECT_EQ(document.GetItemCount(), 0U);
}

struct RejectedCase {
  const char* label;
  std::string text;
};

std::ostream& operator<<(std::ostream& out, const RejectedCase& test_case) {
  return out << test_case.label;
}

class ConfigDocumentRejectTest : public testing::TestWithParam<RejectedCase> {};

TEST_P(ConfigDocumentRejectTest, AddsNothing) {
  ConfigDocument document;
  document.SetRootAttribute("base", "https://config.example.cn/assistant/");
  EXPECT_FALSE(document.Parse(GetParam().text));
  EXPECT_EQ(EntriesOf(document.root_attributes()),
            (Entries{{"base", "https://config.example.cn/assistant/"}}));
  EXPECT_TRUE(document.check_lists().empty());
  EXPECT_TRUE(document.data().empty());
  EXPECT_EQ(document.GetItemCount(), 0U);
  EXPECT_TRUE(document.AppInfoItem().attributes.empty());
  EXPECT_TRUE(document.AppInfoItem().detect.empty());
  // "base" alone still counts as loaded.
  EXPECT_TRUE(document.IsLoaded());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigDocumentRejectTest,
    testing::Values(
        RejectedCase{"other_root", "<items><item type='x'/><data name='d'>t</data></items>"},
        RejectedCase{"root_in_other_case", "<CheckItems><item type='x'/></CheckItems>"},
        RejectedCase{"empty", ""}, RejectedCase{"not_xml", "HTTP/1.1 404 Not Found"},
        RejectedCase{"html_error_page", "<html><body><p>error<br></body></html>"},
        RejectedCase{"unclosed_item",
                     "<checkitems version='1'><item type='x'><detect>d</item></checkitems>"},
        RejectedCase{"truncated", "<checkitems version='1'><config type='host'><entry>h</en"},
        RejectedCase{"two_roots", "<checkitems version='1'/><checkitems version='2'/>"},
        RejectedCase{"binary", std::string("\x00\xFF<\x01>\x00", 6)}),
    [](const testing::TestParamInfo<RejectedCase>& param_info) {
      return std::string(param_info.param.label);
    });

struct ResolveCase {
  const char* base;
  const char* address;
  const char* resolved;
};

std::ostream& operator<<(std::ostream& out, const ResolveCase& test_case) {
  return out << "[" << test_case.base << "] + [" << test_case.address << "]";
}

class ResolveConfigUrlTest : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveConfigUrlTest, PrefixesRelativeAddresses) {
  ConfigDocument document;
  document.SetRootAttribute("base", GetParam().base);
  EXPECT_EQ(document.ResolveConfigUrl(GetParam().address), GetParam().resolved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveConfigUrlTest,
    testing::Values(ResolveCase{"https://h.example.cn/assistant/", "setup.exe",
                                "https://h.example.cn/assistant/setup.exe"},
                    ResolveCase{"https://h.example.cn/assistant/", "drivers/a.exe",
                                "https://h.example.cn/assistant/drivers/a.exe"},
                    ResolveCase{"https://h.example.cn/assistant", "setup.exe",
                                "https://h.example.cn/assistantsetup.exe"},
                    ResolveCase{"https://h.example.cn/assistant/", "/root.exe",
                                "https://h.example.cn/assistant//root.exe"},
                    ResolveCase{"https://h.example.cn/assistant/", "http://other.example.cn/x.exe",
                                "http://other.example.cn/x.exe"},
                    ResolveCase{"https://h.example.cn/assistant/", "ftp://f/x", "ftp://f/x"},
                    ResolveCase{"https://h.example.cn/assistant/", "", ""},
                    ResolveCase{"", "setup.exe", "setup.exe"}));

TEST(ConfigDocumentIsLoaded, AnyPartCounts) {
  const struct {
    const char* label;
    const char* text;
  } kCases[] = {
      {"root attribute", "<checkitems v='1'/>"},
      {"check list", "<checkitems><config/></checkitems>"},
      {"data text", "<checkitems><data name='a'/></checkitems>"},
      {"item", "<checkitems><item/></checkitems>"},
      {"appinfo attribute", "<checkitems><appinfo a='1'/></checkitems>"},
      {"appinfo detect", "<checkitems><appinfo><detect/></appinfo></checkitems>"},
      {"appinfo installer", "<checkitems><appinfo><installer/></appinfo></checkitems>"},
  };
  for (const auto& test_case : kCases) {
    ConfigDocument document;
    ASSERT_TRUE(document.Parse(test_case.text)) << test_case.label;
    EXPECT_TRUE(document.IsLoaded()) << test_case.label;
  }
  ConfigDocument empty;
  EXPECT_FALSE(empty.IsLoaded());
  ASSERT_TRUE(empty.Parse("<checkitems><appinfo><uninstaller/></appinfo><other/></checkitems>"));
  EXPECT_FALSE(empty.IsLoaded());
}

TEST(ConfigDocumentEntries, StatusAndTransientAttributesCanChange) {
  ConfigDocument document;
  ASSERT_TRUE(
      document.Parse("<checkitems><item type='x'><installer>a</installer></item>"
                     "</checkitems>"));
  ConfigEntry& installer = document.GetItemAt(0)->installers[0];
  installer.status = -2;
  installer.attributes.Set("<downloadnotify>", "0x1234");
  EXPECT_EQ(document.GetItemAt(0)->installers[0].status, -2);
  EXPECT_EQ(document.GetItemAt(0)->installers[0].GetAttribute("<downloadnotify>"), "0x1234");
}

// The process-wide model through the functions the rest of the program uses.
TEST(ProcessConfigDocument, LoaderSequence) {
  ClearConfigDocument();
  EXPECT_FALSE(IsConfigLoaded());
  SetRootAttribute("base", "https://config.example.cn/assistant/");
  ASSERT_TRUE(ParseConfigDocument(
      "<checkitems><config type='host'><entry>h</entry></config><data name='url'>u</data>"
      "<item type='x'><installer>setup.exe</installer></item></checkitems>"));
  EXPECT_TRUE(IsConfigLoaded());
  EXPECT_EQ(&TheConfigDocument(), &TheConfigDocument());
  EXPECT_EQ(GetRootAttribute("BASE"), "https://config.example.cn/assistant/");
  EXPECT_EQ(GetDataText("url"), "u");
  EXPECT_EQ(GetDataText("missing"), "");
  ASSERT_EQ(GetItemCount(), 1U);
  ASSERT_NE(GetItemAt(0), nullptr);
  EXPECT_EQ(GetItemAt(1), nullptr);
  EXPECT_EQ(ResolveConfigUrl(GetItemAt(0)->installers[0].text),
            "https://config.example.cn/assistant/setup.exe");
  ASSERT_NE(FindCheckList("host"), nullptr);
  EXPECT_EQ(FindCheckList("url"), nullptr);

  ClearConfigDocument();
  SetRootAttribute("base", "https://config.example.cn/assistant/");
  EXPECT_FALSE(ParseConfigDocument("<items/>"));
  EXPECT_TRUE(IsConfigLoaded());
  EXPECT_EQ(GetItemCount(), 0U);
  ClearConfigDocument();
  EXPECT_FALSE(IsConfigLoaded());
}

}  // namespace
}  // namespace Zerapet::Assistant
