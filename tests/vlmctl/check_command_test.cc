// vlmctl check on a prepared root: the rows in the page's order with the
// page's texts, a document served by a loopback server or read from a file,
// repairs that change the root and are checked again, the items the page
// checks for the user, and the exit statuses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/http_test_server.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

constexpr const char* kSettingsKey = "HKCU\\Software\\Zerapet\\VlmAssistant\\Settings";
constexpr const char* kPolicyKey =
    "HKCU\\Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel";

constexpr const char* kDocument = R"(<checkitems>
  <config type="registry">
    <entry type="reg_dword" name="Marker" value="1">HKEY_CURRENT_USER\Software\CheckTest</entry>
  </config>
  <item name="控件" cls="ctl"><detect dtype="clsid">{0D5C7E21-3A6B-4F0C-9E1D-7A2B3C4D5E6F}</detect></item>
  <item name="驱动" cls="key" type="wdc_key"><detect dtype="clsid">{11111111-2222-3333-4444-555555555555}</detect></item>
</checkitems>
)";

class VlmctlCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(temp_ / "files" / "doc.xml", kDocument);
    ASSERT_EQ(Vlmctl({"env", "init"}).exit_code, 0);
    ASSERT_TRUE(server_.running());
    // The connection row asks this server, so nothing leaves the machine.
    AddValue(kSettingsKey, "PublicSiteUrl", "REG_SZ", server_.base() + "/status/404");
  }
  ProcessResult Vlmctl(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", root_});
    return RunVlmctl(args);
  }
  void AddValue(const char* key, const char* name, const char* type, const std::string& data) {
    const auto add = Vlmctl({"reg", "add", key, "/v", name, "/t", type, "/d", data, "/f"});
    ASSERT_EQ(add.exit_code, 0) << add.err;
  }
  // The rows of a JSON run, by name, in their order.
  static nlohmann::json Rows(const ProcessResult& result) {
    return nlohmann::json::parse(result.out, nullptr, false);
  }
  static const nlohmann::json* Row(const nlohmann::json& rows, const std::string& name) {
    for (const auto& row : rows) {
      if (row.value("name", "") == name) return &row;
    }
    return nullptr;
  }
  std::string File() const { return (temp_ / "files" / "doc.xml").string(); }

  TempDir temp_;
  std::string root_ = (temp_ / "root").string();
  HttpTestServer server_{nullptr, temp_ / "files"};
};

TEST_F(VlmctlCheckTest, RowsInThePageOrderFromAServedDocument) {
  AddValue(kSettingsKey, "ConfigUrl", "REG_SZ", server_.base() + "/files/doc.xml");
  AddValue(kSettingsKey, "other", "REG_DWORD", "1");
  AddValue(kPolicyKey, "HomePage", "REG_DWORD", "1");

  const auto result = Vlmctl({"check", "--json"});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  const nlohmann::json rows = Rows(result);
  ASSERT_TRUE(rows.is_array()) << result.out;
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row["name"].get<std::string>());
  // The key driver is not a row for a user without a key.
  EXPECT_EQ(names, (std::vector<std::string>{"registry", "host", "cfca", "connection", "dns", "url",
                                             "level", "trust", "home_page", "compatibility",
                                             "antisoftware", "item 0"}));
  const auto* home_page = Row(rows, "home_page");
  ASSERT_NE(home_page, nullptr);
  EXPECT_FALSE((*home_page)["passed"].get<bool>());
  EXPECT_EQ((*home_page)["text"], "锁定");
  EXPECT_EQ((*Row(rows, "level"))["text"], "正常");
  EXPECT_EQ((*Row(rows, "antisoftware"))["text"], "未发现杀毒软件");
  EXPECT_EQ((*Row(rows, "item 0"))["text"], "未安装");
  EXPECT_EQ((*Row(rows, "item 0"))["caption"], "控件");
  // Without a "cfca" list there is nothing that could pass.
  EXPECT_FALSE((*Row(rows, "cfca"))["passed"].get<bool>());
}

constexpr const char* kKeyDocument = R"(<checkitems>
  <item name="控件一" cls="ctrl"><detect dtype="clsid">{0D5C7E21-3A6B-4F0C-9E1D-7A2B3C4D5E60}</detect></item>
  <item name="控件二" cls="ctrl"><detect dtype="clsid">{0D5C7E21-3A6B-4F0C-9E1D-7A2B3C4D5E61}</detect></item>
  <item name="一代驱动" cls="key" type="wdc_key"><detect dtype="clsid">{0D5C7E21-3A6B-4F0C-9E1D-7A2B3C4D5E62}</detect></item>
  <item name="二代驱动" cls="key" type="wdc_Yjkey"><detect dtype="clsid">{0D5C7E21-3A6B-4F0C-9E1D-7A2B3C4D5E63}</detect></item>
</checkitems>
)";

struct KeyUserCase {
  const char* key_type;
  std::vector<std::string> item_rows;  // after the named checks
  const char* certificate_caption;     // nullptr: no certificate row
};

class VlmctlKeyUserTest : public VlmctlCheckTest,
                          public ::testing::WithParamInterface<KeyUserCase> {};

// A user with a key sees the rows the page shows: the controls, the driver of
// the key's generation (the page hides the other one's row) and the key
// certificate's row; a key type the page does not know shows no item.
TEST_P(VlmctlKeyUserTest, RowsAreThoseThePageShows) {
  WriteFile(temp_ / "files" / "keys.xml", kKeyDocument);
  AddValue(kSettingsKey, "other", "REG_DWORD", "2");
  AddValue(kSettingsKey, "KeyType", "REG_SZ", GetParam().key_type);
  const auto result =
      Vlmctl({"check", "--json", "--config", (temp_ / "files" / "keys.xml").string()});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  const nlohmann::json rows = Rows(result);
  ASSERT_TRUE(rows.is_array()) << result.out;
  std::vector<std::string> items;
  for (const auto& row : rows) {
    const std::string name = row["name"].get<std::string>();
    if (name.rfind("item ", 0) == 0 || name == "certificate") items.push_back(name);
  }
  std::vector<std::string> expected = GetParam().item_rows;
  if (GetParam().certificate_caption != nullptr) expected.emplace_back("certificate");
  EXPECT_EQ(items, expected);
  if (GetParam().certificate_caption == nullptr) return;
  const auto* certificate = Row(rows, "certificate");
  ASSERT_NE(certificate, nullptr);
  EXPECT_EQ((*certificate)["caption"], GetParam().certificate_caption);
  // No key is plugged in: the row fails with the library's own text.
  EXPECT_FALSE((*certificate)["passed"].get<bool>());
  EXPECT_NE((*certificate)["text"], "未过期");
  EXPECT_NE((*certificate)["text"], "");
}

INSTANTIATE_TEST_SUITE_P(
    KeyTypes, VlmctlKeyUserTest,
    ::testing::Values(KeyUserCase{"wdc_key", {"item 0", "item 1", "item 2"}, "一代USB-Key证书"},
                      KeyUserCase{"wdc_Yjkey", {"item 0", "item 1", "item 3"}, "二代USB-Key证书"},
                      KeyUserCase{"other_key", {}, nullptr}),
    [](const auto& param_info) { return std::string(param_info.param.key_type); });

// The page shows the certificate's row from its item steps: without items a key user
// sees no such row, and the check passes or fails on the named rows alone.
TEST_F(VlmctlCheckTest, KeyUserWithoutItemsHasNoCertificateRow) {
  WriteFile(temp_ / "files" / "no-items.xml", "<checkitems><config type=\"cfca\"/></checkitems>\n");
  AddValue(kSettingsKey, "other", "REG_DWORD", "2");
  AddValue(kSettingsKey, "KeyType", "REG_SZ", "wdc_key");
  const auto result =
      Vlmctl({"check", "--json", "--config", (temp_ / "files" / "no-items.xml").string()});
  const nlohmann::json rows = Rows(result);
  ASSERT_TRUE(rows.is_array()) << result.out << result.err;
  EXPECT_EQ(Row(rows, "certificate"), nullptr) << result.out;
  EXPECT_NE(Row(rows, "cfca"), nullptr) << result.out;
}

TEST_F(VlmctlCheckTest, RepairsChangeTheRootAndAreCheckedAgain) {
  AddValue(kPolicyKey, "HomePage", "REG_DWORD", "1");
  const auto before = Vlmctl({"check", "--config", File()});
  EXPECT_EQ(before.exit_code, 1) << before.err;
  EXPECT_NE(before.out.find("registry        FAIL    注册表: 异常\n"), std::string::npos)
      << before.out;
  EXPECT_NE(before.out.find("home_page       FAIL    ie 首页: 锁定\n"), std::string::npos)
      << before.out;

  const auto fixed = Vlmctl({"check", "--fix", "--json", "--config", File()});
  EXPECT_EQ(fixed.exit_code, 1) << fixed.err;
  const nlohmann::json rows = Rows(fixed);
  ASSERT_TRUE(rows.is_array()) << fixed.out;
  EXPECT_TRUE((*Row(rows, "registry"))["passed"].get<bool>()) << fixed.out;
  EXPECT_EQ((*Row(rows, "home_page"))["text"], "未锁定");

  const auto marker = Vlmctl({"reg", "query", "HKCU\\Software\\CheckTest", "/v", "Marker"});
  EXPECT_NE(marker.out.find("0x1"), std::string::npos) << marker.out << marker.err;
  const auto policy = Vlmctl({"reg", "query", kPolicyKey, "/v", "HomePage"});
  EXPECT_NE(policy.out.find("0x0"), std::string::npos) << policy.out << policy.err;

  // What was repaired stays repaired.
  const auto after = Vlmctl({"check", "--config", File()});
  EXPECT_NE(after.out.find("registry        pass    注册表: 正常\n"), std::string::npos)
      << after.out;
}

TEST_F(VlmctlCheckTest, PageCommandsOfTheChecks) {
  const auto unlocked = Vlmctl({"command", "check_ie_home_page"});
  EXPECT_EQ(unlocked.out, "{\"type\":\"bool\",\"value\":false}\n") << unlocked.err;
  AddValue(kPolicyKey, "HomePage", "REG_DWORD", "1");
  const auto locked = Vlmctl({"command", "check_ie_home_page"});
  EXPECT_EQ(locked.out, "{\"type\":\"bool\",\"value\":true}\n") << locked.err;

  // The cache buttons tell the page's status line before and after, with a
  // box between.
  const auto ssl = Vlmctl({"command", "do_fix", "\"sslcache\""});
  EXPECT_EQ(ssl.out, "{\"type\":\"bool\",\"value\":true}\n") << ssl.err;
  const auto cleaning = ssl.err.find(
      "setHtmlItemText({\"type\":\"bstr\",\"value\":\"status_check\"}, "
      "{\"type\":\"bstr\",\"value\":\"正在清理\"})");
  const auto cleaned = ssl.err.find(
      "setHtmlItemText({\"type\":\"bstr\",\"value\":\"status_check\"}, "
      "{\"type\":\"bstr\",\"value\":\"清理完成\"})");
  EXPECT_NE(cleaning, std::string::npos) << ssl.err;
  EXPECT_NE(cleaned, std::string::npos) << ssl.err;
  EXPECT_LT(cleaning, cleaned);
  EXPECT_NE(ssl.err.find("text: ssl 缓存清理成功\n"), std::string::npos) << ssl.err;
  const auto check_only = Vlmctl({"command", "do_check", "\"sslcache\""});
  EXPECT_EQ(check_only.out, "{\"type\":\"bool\",\"value\":false}\n") << check_only.err;
  // The IE cache button empties the cache, cookies and history included;
  // its check leaves it.
  for (const char* kind : {"normal", "cookie", "history"}) {
    const auto add = Vlmctl({"ie-cache", "add", kind, std::string("http://a.example/") + kind});
    ASSERT_EQ(add.exit_code, 0) << add.err;
  }
  EXPECT_EQ(Vlmctl({"command", "do_check", "\"iecache\""}).out,
            "{\"type\":\"bool\",\"value\":false}\n");
  EXPECT_NE(Vlmctl({"ie-cache", "list"}).out.find("cookie"), std::string::npos);
  const auto ie = Vlmctl({"command", "do_fix", "\"iecache\""});
  EXPECT_EQ(ie.out, "{\"type\":\"bool\",\"value\":true}\n") << ie.err;
  EXPECT_NE(ie.err.find("text: IE  缓存清理成功\n"), std::string::npos) << ie.err;
  EXPECT_EQ(Vlmctl({"ie-cache", "list"}).out, "");
  // Any argument but a name or an index answers nothing.
  const auto other = Vlmctl({"command", "do_check", "1.5"});
  EXPECT_EQ(other.out, "{\"type\":\"empty\"}\n") << other.err;
}

TEST_F(VlmctlCheckTest, FailuresBeforeAnyRow) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"check", "--now"}, {"check", "--config"}, {"check", "extra"}}) {
    const auto result = Vlmctl(args);
    EXPECT_EQ(result.exit_code, 2) << args.back();
    EXPECT_NE(result.err.find("usage: vlmctl check"), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
  WriteFile(temp_ / "not.xml", "<html/>");
  const auto foreign = Vlmctl({"check", "--config", (temp_ / "not.xml").string()});
  EXPECT_EQ(foreign.exit_code, 1);
  EXPECT_NE(foreign.err.find("is not a configuration document"), std::string::npos) << foreign.err;
  EXPECT_TRUE(foreign.out.empty()) << foreign.out;
  // A configuration server where nothing listens.
  AddValue(kSettingsKey, "ConfigUrl", "REG_SZ", "http://127.0.0.1:1/doc.xml");
  const auto unreachable = Vlmctl({"check"});
  EXPECT_EQ(unreachable.exit_code, 1);
  EXPECT_NE(unreachable.err.find("could not be loaded"), std::string::npos) << unreachable.err;
  EXPECT_TRUE(unreachable.out.empty()) << unreachable.out;
}

}  // namespace
}  // namespace Zerapet::Testing
