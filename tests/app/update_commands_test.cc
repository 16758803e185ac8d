// "check_update" as the page runs it: the boxes, the silent flag, the one
// box at a time, and an update installed from a loopback HTTPS server by a
// real setup program, then the restart.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/message_box.h"
#include "app/string_table.h"
#include "common/digest.h"
#include "engine/check_fix.h"
#include "engine/config_document.h"
#include "engine/item_install.h"
#include "tests/app/app_test_support.h"
#include "tests/engine/installer_test_support.h"
#include "tests/support/scoped_variable.h"
#include "ui/current_install_index.h"

namespace Zerapet::App {
namespace {

using Assistant::Testing::kControl;
using Assistant::Testing::ServedFiles;
using Testing::RecordingDialog;

constexpr std::u16string_view kAlreadyLatest = u"您的网银助手已是最新版本";

// A presenter that holds its first box open until released.
class HoldingPresenter final : public Platform::IMessagePresenter {
 public:
  int Show(const Platform::TaskDialogRequest& request) override {
    std::unique_lock lock(mutex_);
    requests_.push_back(request);
    shown_.notify_all();
    released_.wait(lock, [this] { return released; });
    return 1;
  }
  void WaitForBoxes(std::size_t count) {
    std::unique_lock lock(mutex_);
    shown_.wait(lock, [&] { return requests_.size() >= count; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released = true;
    released_.notify_all();
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable shown_;
  std::condition_variable released_;
  bool released = false;
  std::vector<Platform::TaskDialogRequest> requests_;
};

class CheckUpdateTest : public Testing::CommandTest {
 protected:
  CheckUpdateTest()
      : Testing::CommandTest(RestartCounted(this)),
        vlm_root_("VLM_ROOT", Platform::CurrentEnvironment()->directory().string().c_str()) {}
  ~CheckUpdateTest() override { Assistant::ClearConfigDocument(); }

  void Answer(int answer) {
    presenter_ = std::make_shared<Testing::RecordingPresenter>(answer);
    Platform::SetMessagePresenter(presenter_);
  }
  // A document whose application information asks for the control, which
  // its setup program registers; `md5` is the setup program's digest.
  void LoadUpdate(const std::string& imperative, const std::optional<std::string>& md5 = {}) {
    const std::u16string server = *Assistant::DownloadFolderPath("x/control.dll");
    const std::string setup = Assistant::Testing::RegisteringSetup(server);
    ServedFiles::Serve("update_setup.sh", setup);
    const std::string document =
        "<checkitems><appinfo imperative=\"" + imperative + "\"><detect dtype=\"clsid\">" +
        kControl + "</detect><installer md5=\"" + md5.value_or(DigestHex(1, setup)) + "\">" +
        ServedFiles::HttpsUrl("update_setup.sh") + "</installer></appinfo></checkitems>";
    Assistant::ClearConfigDocument();
    ASSERT_TRUE(Assistant::ParseConfigDocument(document));
  }
  bool ControlRegistered() {
    Assistant::CheckItem& app_info = Assistant::TheConfigDocument().AppInfoItem();
    return Assistant::RunItemCheck(app_info, true) == 2;
  }
  std::vector<RecordingDialog::PageCall> PageCalls(std::u16string_view name) const {
    std::vector<RecordingDialog::PageCall> calls;
    for (const auto& call : dialog_.calls) {
      if (call.name == name) calls.push_back(call);
    }
    return calls;
  }

  static AssistantCommandOptions RestartCounted(CheckUpdateTest* test) {
    AssistantCommandOptions options;
    options.restart_application = [test] { ++test->restarts_; };
    return options;
  }

  std::atomic<int> restarts_{0};
  Zerapet::Testing::ScopedVariable vlm_root_;
};

TEST_F(CheckUpdateTest, WithoutUpdateOnlyANonSilentCallSaysSo) {
  struct Case {
    Variant a1;
    bool box;
  };
  const Case cases[] = {
      {Variant::I4(1), false},     {Variant::Bool(true), false}, {Variant::Missing(), false},
      {Variant::BStr(u""), false}, {Variant::I4(0), true},       {Variant::Bool(false), true},
      {Variant(), true},
  };
  std::size_t boxes_expected = 0;
  for (const Case& c : cases) {
    EXPECT_TRUE(Run(u"check_update", c.a1).IsEmpty());
    if (c.box) ++boxes_expected;
    ASSERT_EQ(boxes().size(), boxes_expected);
  }
  const Platform::TaskDialogRequest box = boxes().front();
  EXPECT_EQ(box.text, kAlreadyLatest);
  EXPECT_EQ(box.instruction, u"");
  EXPECT_EQ(box.title, LoadString(string_id::kProductTitle).value_or(u"(none)"));
  EXPECT_EQ(box.icon, Platform::MessageIcon::kInformation);
  EXPECT_EQ(box.owner, RecordingDialog::kWindow);
  EXPECT_EQ(restarts_, 0);
}

TEST_F(CheckUpdateTest, OnlyOneUpToDateBoxAtATime) {
  const auto holding = std::make_shared<HoldingPresenter>();
  Platform::SetMessagePresenter(holding);
  std::thread first([&] { Run(u"check_update", Variant::I4(0)); });
  holding->WaitForBoxes(1);
  Run(u"check_update", Variant::I4(0));  // answers at once, without a box
  holding->Release();
  first.join();
  EXPECT_EQ(holding->count(), 1U);
  Run(u"check_update", Variant::I4(0));  // the first box is closed
  EXPECT_EQ(holding->count(), 2U);
}

TEST_F(CheckUpdateTest, LaterDownloadsNothing) {
  LoadUpdate("false");
  Answer(kAnswerNo);
  EXPECT_TRUE(Run(u"check_update", Variant::I4(1)).IsEmpty());
  ASSERT_EQ(boxes().size(), 1U);
  const Platform::TaskDialogRequest question = boxes().front();
  EXPECT_EQ(question.text, u"应用程序有更新发布\n是否立即应用");
  EXPECT_EQ(question.instruction, u"发现更新");
  const std::vector<std::pair<int, std::u16string>> buttons = {{6, u"立即更新"}, {7, u"稍后更新"}};
  EXPECT_EQ(question.command_buttons, buttons);
  EXPECT_TRUE(PageCalls(u"onUpdateConfirmed").empty());
  EXPECT_FALSE(std::filesystem::exists(*Platform::CurrentEnvironment()->MapPath(
      *Assistant::DownloadFolderPath("x/update_setup.sh"))));
  EXPECT_EQ(restarts_, 0);
}

TEST_F(CheckUpdateTest, ConfirmedUpdateIsInstalledWithProgressThenRestarts) {
  LoadUpdate("false");
  Answer(kAnswerYes);
  UI::CurrentInstallIndex = 4;
  EXPECT_TRUE(Run(u"check_update", Variant::I4(1)).IsEmpty());
  EXPECT_EQ(UI::CurrentInstallIndex, -1);
  ASSERT_EQ(PageCalls(u"onUpdateConfirmed").size(), 1U);
  const auto progress = PageCalls(u"setProgress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().args.at(0).i4(), 100);
  for (const auto& call : progress) EXPECT_EQ(call.args.at(1).i4(), -1);
  EXPECT_TRUE(progress.back().args.at(2).boolean());
  EXPECT_TRUE(ControlRegistered());
  EXPECT_EQ(restarts_, 1);
}

TEST_F(CheckUpdateTest, ImperativeUpdateIsAnnouncedThenInstalled) {
  LoadUpdate("TRUE");
  EXPECT_TRUE(Run(u"check_update", Variant::I4(1)).IsEmpty());
  ASSERT_EQ(boxes().size(), 1U);
  EXPECT_EQ(boxes().front().text, u"应用程序有重要更新\n需要立即应用");
  EXPECT_EQ(boxes().front().instruction, u"发现更新");
  EXPECT_TRUE(boxes().front().command_buttons.empty());
  EXPECT_EQ(PageCalls(u"onUpdateConfirmed").size(), 1U);
  EXPECT_TRUE(ControlRegistered());
  EXPECT_EQ(restarts_, 1);
}

// The new program file comes through the "file" fix, whose download reports
// to the page like an installer's.
TEST_F(CheckUpdateTest, ProgramFileReplacedByItsDetectEntryReportsProgress) {
  const std::string program(200000, 'n');
  ServedFiles::Serve("VlmAssistant.exe", program);
  const std::string document =
      "<checkitems><appinfo imperative=\"true\"><detect dtype=\"file\" md5=\"" +
      DigestHex(1, program) + "\" remote=\"" + ServedFiles::HttpsUrl("VlmAssistant.exe") +
      "\">C:\\ProgramData\\VlmAssistant.exe</detect></appinfo></checkitems>";
  ASSERT_TRUE(Assistant::ParseConfigDocument(document));
  EXPECT_TRUE(Run(u"check_update", Variant::I4(1)).IsEmpty());
  const auto progress = PageCalls(u"setProgress");
  ASSERT_FALSE(progress.empty());
  for (const auto& call : progress) EXPECT_EQ(call.args.at(1).i4(), -1);
  EXPECT_EQ(progress.back().args.at(0).i4(), 100);
  EXPECT_TRUE(Zerapet::Testing::ReadFile(*Platform::CurrentEnvironment()->MapPath(
                  u"C:\\ProgramData\\VlmAssistant.exe")) == program);
  EXPECT_EQ(restarts_, 1);
}

// A detect entry no object can check stays failing after any installation:
// restarting would only offer the same update again.
TEST_F(CheckUpdateTest, AnUpdateStillWantedAfterItsInstallationDoesNotRestart) {
  ServedFiles::Serve("noop_setup.sh", Assistant::Testing::kRecordingSetup);
  const std::string document =
      "<checkitems><appinfo imperative=\"1\"><detect dtype=\"nosuchtype\">x</detect>"
      "<installer>" +
      ServedFiles::HttpsUrl("noop_setup.sh") + "</installer></appinfo></checkitems>";
  ASSERT_TRUE(Assistant::ParseConfigDocument(document));
  EXPECT_TRUE(Run(u"check_update", Variant::I4(1)).IsEmpty());
  EXPECT_EQ(PageCalls(u"onUpdateConfirmed").size(), 1U);
  EXPECT_TRUE(std::filesystem::exists(
      *Platform::CurrentEnvironment()->MapPath(*Assistant::DownloadFolderPath("x/ran.txt"))));
  EXPECT_EQ(restarts_, 0);
}

TEST_F(CheckUpdateTest, AnUpdateWhoseDigestDoesNotMatchChangesNothing) {
  LoadUpdate("1", std::string(32, '0'));
  EXPECT_TRUE(Run(u"check_update", Variant::I4(1)).IsEmpty());
  EXPECT_EQ(PageCalls(u"onUpdateConfirmed").size(), 1U);
  EXPECT_FALSE(ControlRegistered());
  EXPECT_EQ(restarts_, 0);
}

}  // namespace
}  // namespace Zerapet::App
