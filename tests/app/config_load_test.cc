#include "app/config_load.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_table.h"
#include "app/commands/assistant_commands.h"
#include "app/settings_store.h"
#include "common/utf.h"
#include "tests/app/app_test_support.h"
#include "tests/net/net_test_support.h"
#include "tests/support/http_test_server.h"
#include "tests/support/run_process.h"
#include "ui/headless_host.h"
#include "ui/recording_callback.h"

namespace Zerapet::Network {
namespace {

using App::Testing::RecordingPresenter;
using App::Testing::ScopedPresenter;
using Testing::kNoItems;
using Testing::kThreeItems;
using Testing::ScopedMachine;
using Zerapet::Testing::WriteFile;

struct ItemInfo {
  std::uint32_t index;
  std::string name;
  std::string value;
  bool operator==(const ItemInfo&) const = default;
};

void PrintTo(const ItemInfo& info, std::ostream* out) {
  *out << "(" << info.index << ", " << info.name << ", " << info.value << ")";
}

// "get_config" run by the page as it runs it: through asyncallc on a
// headless page, with the commands bound as the program binds them.
class GetConfigTest : public ::testing::Test {
 protected:
  explicit GetConfigTest(std::string profile = {}) : machine_(std::move(profile)) {
    App::AssistantCommandOptions options;
    options.page_items = &page_items_;
    options.quit_application = [this] { ++quit_calls_; };
    App::BindAssistantCommands(bindings_, std::move(options));
  }

  void SetConfigUrl(const std::u16string& source) {
    App::SettingsStore().WriteString(App::kSettingsSection, u"ConfigUrl", source);
  }
  std::u16string WriteDocument(std::string_view bytes) {
    const auto file = machine_.temp() / "item.xml";
    WriteFile(file, bytes);
    return Utf8ToUtf16(file.string());
  }

  std::u16string RunGetConfigOnPage() {
    const auto callback = UI::RecordingCallback::Make();
    host_.Asyncallc(callback->AsVariant(), Variant::BStr(u"get_config"));
    callback->WaitForCalls(1);
    host_.WaitForTasks();
    const Variant result = callback->calls().front().result;
    return result.is(VariantType::kBStr) ? result.bstr() : u"(not a string)";
  }

  std::vector<ItemInfo> PublishedItems() const {
    std::vector<ItemInfo> items;
    for (const UI::PageCall& call : host_.Calls()) {
      if (call.kind != UI::PageCallKind::kCallFunction || call.name != u"setItemInfo") continue;
      items.push_back({call.args.at(0).ui4(), Utf16ToUtf8(call.args.at(1).bstr()),
                       Utf16ToUtf8(call.args.at(2).bstr())});
    }
    return items;
  }

  ScopedMachine machine_;
  std::shared_ptr<RecordingPresenter> presenter_ = std::make_shared<RecordingPresenter>();
  ScopedPresenter installed_{presenter_};
  App::CommandTable table_;
  App::CommandBindings bindings_;
  App::PageItemIndex page_items_;
  std::atomic<int> quit_calls_{0};
  UI::HeadlessHost host_{[this](UI::IBSDialog* dialog, const Variant& command, const Variant& a1,
                                const Variant& a2, const Variant& a3, const Variant& a4) {
    return App::ExecuteCommand(table_, bindings_, dialog, command, a1, a2, a3, a4);
  }};
};

TEST_F(GetConfigTest, PublishesEveryAttributeInMapOrder) {
  SetConfigUrl(WriteDocument(kThreeItems));
  EXPECT_EQ(RunGetConfigOnPage(), u"OutNet");
  const std::vector<ItemInfo> expected = {
      {0, "cls", "ctrl"},
      {0, "name", "密码控件"},
      {0, "type", "pwd_ctrl"},
      {0, "user", "3"},
      {1, "bit", "64"},
      {1, "cls", "ctrl"},
      {1, "name", "签名控件64位"},
      {1, "type", "sign_ctrl64"},
      {2, "cls", "key"},
      {2, "keyid", "096e0201|096e0304"},
      {2, "name", "一代key驱动"},
      {2, "type", "wdc_key"},
  };
  EXPECT_EQ(PublishedItems(), expected);
  EXPECT_EQ(page_items_.Find(1), 1U);
  EXPECT_EQ(page_items_.Find(2), 2U);
  EXPECT_TRUE(presenter_->requests().empty());
  EXPECT_EQ(quit_calls_, 0);
}

TEST_F(GetConfigTest, NoItemsStillLoads) {
  SetConfigUrl(WriteDocument(kNoItems));
  EXPECT_EQ(RunGetConfigOnPage(), u"OutNet");
  EXPECT_TRUE(PublishedItems().empty());
  EXPECT_EQ(page_items_.size(), 0U);
}

struct FailingSource {
  const char* label;
  bool set;  // false: "ConfigUrl" unset, the bank's address
  std::u16string source;
  std::string_view document;  // not empty: a file with these bytes is the source
};

void PrintTo(const FailingSource& source, std::ostream* out) { *out << source.label; }

class GetConfigFailureTest : public GetConfigTest,
                             public ::testing::WithParamInterface<FailingSource> {};

// Both loads fail: one error box over the page's window, the application
// ends once, nothing is published.
TEST_P(GetConfigFailureTest, AnswersNetErrorWithOneBoxAndQuits) {
  if (!GetParam().document.empty()) {
    SetConfigUrl(WriteDocument(GetParam().document));
  } else if (GetParam().set) {
    SetConfigUrl(GetParam().source);
  }
  EXPECT_EQ(RunGetConfigOnPage(), u"NetError");
  ASSERT_EQ(presenter_->requests().size(), 1U);
  const Platform::TaskDialogRequest box = presenter_->requests()[0];
  EXPECT_EQ(box.text, u"获取配置失败，请检查您的网络。");
  EXPECT_EQ(box.instruction, u"错误");
  EXPECT_EQ(box.title, u"Velmora银行网银助手");
  EXPECT_EQ(box.icon, Platform::MessageIcon::kError);
  EXPECT_EQ(box.owner, host_.GetWindowHandle());
  EXPECT_EQ(quit_calls_, 1);
  EXPECT_TRUE(PublishedItems().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, GetConfigFailureTest,
    ::testing::Values(FailingSource{"MissingFile", true, u"/nonexistent/zerapet/item.xml", ""},
                      // A loopback port where nothing listens (the tests send
                      // nothing beyond this machine).
                      FailingSource{"UnreachableServer", true, u"http://127.0.0.1:1/item.xml", ""},
                      FailingSource{"NotADocument", true, u"", "<items/>"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The first load fails (the server drops the connection without an
// answer), the second succeeds: the items are published, with no box.
TEST_F(GetConfigTest, RetryLoadsOverHttpAnswersInNet) {
  const Zerapet::Testing::TempDir files;
  WriteFile(files / "item.xml", kThreeItems);
  const Zerapet::Testing::HttpTestServer server(nullptr, files.path());
  ASSERT_TRUE(server.running());
  SetConfigUrl(server.Url("/failfirst/item.xml"));
  EXPECT_EQ(RunGetConfigOnPage(), u"InNet");
  EXPECT_EQ(PublishedItems().size(), 12U);
  EXPECT_EQ(page_items_.Find(2), 2U);
  EXPECT_TRUE(presenter_->requests().empty());
  EXPECT_EQ(quit_calls_, 0);
}

// Each try is fetched from the server, the first as the second.
TEST_F(GetConfigTest, FirstTryOverHttpAnswersOutNet) {
  const Zerapet::Testing::TempDir files;
  WriteFile(files / "item.xml", kThreeItems);
  const Zerapet::Testing::HttpTestServer server(nullptr, files.path());
  ASSERT_TRUE(server.running());
  SetConfigUrl(server.Url("/files/item.xml"));
  EXPECT_EQ(RunGetConfigOnPage(), u"OutNet");
  EXPECT_EQ(PublishedItems().size(), 12U);
}

class GetConfigOn32BitTest : public GetConfigTest {
 protected:
  GetConfigOn32BitTest() : GetConfigTest("win81-x86-pro") {}
};

// The 64-bit item is left out: the third item becomes page index 1.
TEST_F(GetConfigOn32BitTest, SkipsItemsFor64BitWindows) {
  SetConfigUrl(WriteDocument(kThreeItems));
  EXPECT_EQ(RunGetConfigOnPage(), u"OutNet");
  for (const ItemInfo& info : PublishedItems()) {
    EXPECT_NE(info.value, "sign_ctrl64");
    EXPECT_LE(info.index, 1U);
  }
  EXPECT_EQ(PublishedItems().at(4), (ItemInfo{1, "cls", "key"}));
  EXPECT_EQ(page_items_.Find(0), 0U);
  EXPECT_EQ(page_items_.Find(1), 2U);
  EXPECT_EQ(page_items_.Find(2), std::nullopt);
}

// vlmctl binds the command as the program does.
TEST(GetConfigVlmctlTest, PublishesThroughVlmctl) {
  Zerapet::Testing::TempDir temp;
  const std::string root = (temp / "root").string();
  WriteFile(temp / "item.xml", kThreeItems);
  ASSERT_EQ(Zerapet::Testing::RunVlmctl({"--root", root, "env", "init"}).exit_code, 0);
  const auto add = Zerapet::Testing::RunVlmctl(
      {"--root", root, "reg", "add", "HKCU\\Software\\Zerapet\\VlmAssistant\\Settings", "/v",
       "ConfigUrl", "/t", "REG_SZ", "/d", (temp / "item.xml").string(), "/f"});
  ASSERT_EQ(add.exit_code, 0) << add.err;
  const auto run =
      Zerapet::Testing::RunVlmctl({"--root", root, "command", "--async", "get_config"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "{\"type\":\"bstr\",\"value\":\"OutNet\"}\n");
  EXPECT_NE(run.err.find("page: setItemInfo("), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\"keyid\""), std::string::npos) << run.err;
}

}  // namespace
}  // namespace Zerapet::Network
