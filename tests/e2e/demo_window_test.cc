// The README's run command in the window, kept from rotting: the real demonstration server
// (examples/demo/server.py, with its own CA) and the real set-up script (examples/demo/prepare)
// make the root; the real program then walks a newcomer's flow on it: the update offer
// first, declined; the full check with the rows the demonstration means to fail; "一键设置",
// which mends them and installs the two controls from the server with a moving bar.
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/page_rows.h"
#include "tests/support/demo_server.h"
#include "tests/support/run_process.h"
#include "tests/support/scoped_variable.h"

namespace Zerapet::Testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "Velmora银行网银助手";
constexpr const char* kAssistantFile =
    "C:\\Program Files (x86)\\Zerapet\\VlmAssistant\\VlmAssistant.exe";
// About a third of a second for each 300 KiB installer: quick, yet each download
// reports its progress many times.
constexpr const char* kRate = "1000000";

fs::path DemoFolder() { return fs::path(VLM_DEMO_DOCUMENT).parent_path(); }

class DemoWindowTest : public AssistantTest {
 protected:
  DemoWindowTest() { make_root_ = false; }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AssistantTest::SetUp());
    server_.emplace(DemoFolder(), temp_ / "tls", kRate);
    ASSERT_FALSE(server_->address().empty()) << "the demonstration server did not start";
    // prepare makes the root itself (and refuses one that exists).
    const auto prepared =
        RunProcess((DemoFolder() / "prepare").string(),
                   {VlmctlPath(), Root(), server_->address(), server_->ca_file().string()});
    ASSERT_EQ(prepared.exit_code, 0) << prepared.err;
  }
  void TearDown() override {
    AssistantTest::TearDown();
    server_.reset();
  }

  std::string AssistantVersion() {
    const auto read = RunVlmctl({"--root", Root(), "pe-version", kAssistantFile});
    return read.exit_code == 0 ? read.out.substr(0, read.out.find('\n')) : read.err;
  }
  // The boxes the program shows beside its window.
  std::vector<XWindowId> Boxes() {
    std::vector<XWindowId> boxes;
    for (const XWindowId window : input_.FindWindowsByPid(program_pid())) {
      if (window != this->window()) boxes.push_back(window);
    }
    return boxes;
  }

  // Starts the program, declines the update it offers first and waits for the full
  // check's end.
  void StartAndDeclineTheUpdate() {
    ASSERT_NO_FATAL_FAILURE(StartSession());
    std::optional<XWindowId> box;
    ASSERT_TRUE(WaitUntil(
        [&] {
          const auto boxes = Boxes();
          if (!boxes.empty()) box = boxes.front();
          return box.has_value();
        },
        kDeadline))
        << "no update box";
    EXPECT_EQ(input_.WindowName(*box), kTitle);
    // The check waits behind the question.
    EXPECT_EQ(TextOf("status_check"), "正在检测");
    // "立即更新" is the default button and has the focus; Tab moves it to "稍后更新",
    // which the space bar presses.
    ASSERT_TRUE(input_.KeyToWindow(*box, {"Tab", "space"}));
    ASSERT_TRUE(WaitUntil([&] { return Boxes().empty(); }, kDeadline)) << "the box stayed";
    ASSERT_TRUE(WaitForCheckEnd()) << "status: " << TextOf("status_check");
    // Declined: nothing was installed and the program did not start again.
    EXPECT_EQ(AssistantVersion(), "file version:    1.0.0.2");
    EXPECT_FALSE(ProcessGone(program_pid()));
  }

  // Whether the machine has a route out: the network rows pass only then.
  bool Online() {
    return RunVlmctl({"--root", Root(), "probe", "connected"}).out.starts_with("connected: yes");
  }

  std::optional<DemoServer> server_;
  // The demonstration's setup programs find the root through $VLM_ROOT ($VLMCTL is set by
  // CTest); the program passes its environment on to them.
  ScopedVariable root_variable_{"VLM_ROOT", Root().c_str()};
};

TEST_F(DemoWindowTest, NewcomerDeclinesTheUpdateThenRepairAllMendsTheMachine) {
  ASSERT_NO_FATAL_FAILURE(StartAndDeclineTheUpdate());
  const bool online = Online();
  const CheckedRows checked = ShownCheckRows(session());
  std::map<std::string, bool> verdicts;
  for (const auto& [id, row] : checked) verdicts[id] = row.passed;
  const std::map<std::string, bool> expected = {{"item_registry", false},
                                                {"item_host", false},
                                                {"item_cfca", false},
                                                {"item_connection", online},
                                                {"item_dns", online},
                                                {"item_url", online},
                                                {"item_level", true},
                                                {"item_trust", false},
                                                {"item_home_page", true},
                                                {"item_compatibility", false},
                                                {"item_antisoftware", true},
                                                {"item_0", false},
                                                {"item_1", false}};
  EXPECT_EQ(verdicts, expected);
  EXPECT_EQ(checked, HeadlessCheckRows(Root()));

  // "一键设置": the CFCA import asks before each root, answered with the default "是".
  Run(kRecordProgress);
  Run(kRecordStatus);
  const auto fix_all = session().FindElement("#fixall");
  ASSERT_TRUE(fix_all) << fix_all.error;
  ASSERT_TRUE(session().Click(*fix_all));
  std::set<XWindowId> boxes;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const XWindowId box : Boxes()) {
          boxes.insert(box);
          input_.KeyToWindow(box, {"Return"});
        }
        return Run("return e2eStatus.indexOf('设置完成') >= 0 &&"
                   "       jQuery('#item_0').hasClass('right') &&"
                   "       jQuery('#item_1').hasClass('right') &&"
                   "       jQuery('#item_cfca').hasClass('right');") == true &&
               Boxes().empty();
      },
      std::chrono::milliseconds(60000), std::chrono::milliseconds(200)))
      << Run("return e2eStatus;").dump() << " after " << boxes.size() << " boxes";
  LetQuietPeriodPass();
  EXPECT_EQ(boxes.size(), 2U);
  EXPECT_TRUE(Boxes().empty());

  // Every row with a repair passes now; the network rows are as before.
  const CheckedRows repaired = ShownCheckRows(session());
  for (const auto& [id, row] : repaired) {
    const bool network = id == "item_connection" || id == "item_dns" || id == "item_url";
    EXPECT_EQ(row.passed, network ? online : true) << id << ": " << row.text;
  }
  EXPECT_EQ(repaired.at("item_0").text, "已安装最新版本");
  EXPECT_EQ(repaired.at("item_1").text, "已安装最新版本");
  EXPECT_EQ(repaired, HeadlessCheckRows(Root()));

  // Each control's download moved the bar, in its own row's calls, in steps below 100.
  const Json calls = Run("return e2eProgress;");
  ASSERT_TRUE(calls.is_array());
  std::map<int, std::vector<int>> percents;
  for (const Json& call : calls) {
    EXPECT_EQ(call[2], true) << call.dump();
    percents[call[1].get<int>()].push_back(call[0].get<int>());
  }
  for (const int index : {0, 1}) {
    SCOPED_TRACE(index);
    const std::vector<int>& steps = percents[index];
    ASSERT_FALSE(steps.empty()) << calls.dump();
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end())) << calls.dump();
    EXPECT_GE(std::count_if(steps.begin(), steps.end(), [](int p) { return p > 0 && p < 100; }), 3)
        << calls.dump();
    EXPECT_EQ(steps.back(), 100) << calls.dump();
  }
  EXPECT_EQ(percents.size(), 2U) << calls.dump();
  // The update stays declined.
  EXPECT_EQ(AssistantVersion(), "file version:    1.0.0.2");
}

}  // namespace
}  // namespace Zerapet::Testing
