// The full check, a repair of one row and the progress bar, on the real page.
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"

namespace Zerapet::Testing {
namespace {

class CheckFlowTest : public AssistantTest {
 protected:
  void StartCheckedPage() {
    ASSERT_NO_FATAL_FAILURE(PresetOtherUser());
    ASSERT_NO_FATAL_FAILURE(StartSession());
    ASSERT_TRUE(WaitForCheckEnd()) << "status: " << TextOf("status_check");
  }
};

TEST_F(CheckFlowTest, FullCheckFillsEveryRowItRuns) {
  ASSERT_NO_FATAL_FAILURE(StartCheckedPage());
  EXPECT_EQ(TextOf("progress_text"), "100%");
  EXPECT_EQ(TextOf("aa"), "重新检测");
  EXPECT_EQ(StateOf("item_sysversion"), "Windows 7");
  EXPECT_EQ(StateOf("item_ieversion"), "IE 11");
  const Json user = Run("return callc('get_pc_user');");
  ASSERT_TRUE(user.is_string());
  EXPECT_FALSE(user.get<std::string>().empty());
  EXPECT_EQ(StateOf("item_user"), user.get<std::string>());

  // Rows still "未检测" among the shown ones. The two cache rows have no check of their
  // own; the item rows show their "do_check" answer, and stay unchecked when it is empty.
  const Json unchecked =
      Run("return jQuery('p[id^=item_]:visible').filter(function () {"
          "  return !/^item_([0-9]+|ssl|iecache)$/.test(this.id) &&"
          "         jQuery(this).children('.span2').text() === '未检测';"
          "}).map(function () { return this.id; }).get();");
  EXPECT_EQ(unchecked, Json::array());
  // Without a key type the key rows stay hidden; the two control rows ran.
  EXPECT_EQ(Run("return jQuery('#item_2:visible, #item_3:visible, #item_4:visible').length;"), 0);
  for (const int item : {0, 1}) {
    SCOPED_TRACE("item_" + std::to_string(item));
    EXPECT_EQ(StateOf("item_" + std::to_string(item)) == "未检测", !ItemCheckAnswers(item));
  }
}

TEST_F(CheckFlowTest, RepairRechecksOnlyItsRow) {
  // The emulated machine's hosts file redirects one of the bank's hosts: the
  // host row fails and offers its repair, which must change the real file.
  const std::string hosts = Root() + "/drive_c/Windows/System32/drivers/etc/hosts";
  WriteFile(hosts, "127.0.0.1 localhost\r\n10.9.8.7 ebank.velmorabank.com.cn\r\n::1 localhost\r\n");
  ASSERT_NO_FATAL_FAILURE(StartCheckedPage());
  ASSERT_EQ(Run("return jQuery('#fix_host').length;"), 1)
      << "the host row offers no repair; its state: " << StateOf("item_host");

  // Records every result row a change touches, and whether the check's end was shown again.
  Run("window.e2eRows = []; window.e2eEnded = false;"
      "new MutationObserver(function (records) {"
      "  records.forEach(function (record) {"
      "    var node = record.target.nodeType === 1 ? record.target : record.target.parentNode;"
      "    var row = node && node.closest ? node.closest('p[id^=item_]') : null;"
      "    if (row && e2eRows.indexOf(row.id) < 0) e2eRows.push(row.id);"
      "    if (node && node.id === 'status_check') e2eEnded = true;"
      "  });"
      "}).observe(document.body, {subtree: true, childList: true, characterData: true,"
      "                           attributes: true});");
  const auto fix = session().FindElement("#fix_host");
  ASSERT_TRUE(fix) << fix.error;
  ASSERT_TRUE(session().Click(*fix));

  ASSERT_TRUE(WaitFor("return e2eRows.indexOf('item_host') >= 0 && e2eEnded;"))
      << Run("return e2eRows;").dump();
  LetQuietPeriodPass();
  EXPECT_EQ(Run("return e2eRows;"), Json::array({"item_host"}));
  EXPECT_EQ(TextOf("status_check"), "检测完成");
  // Repaired: the row passes and no longer offers its repair.
  EXPECT_EQ(StateOf("item_host"), "正常");
  EXPECT_EQ(Run("return jQuery('#item_host .span3').length;"), 0);
  EXPECT_EQ(ReadFile(hosts), "127.0.0.1 localhost\r\n::1 localhost\r\n");
}

struct ProgressCase {
  const char* call;  // arguments of setProgress
  int fill_width;    // pixels of the 320-pixel track
  const char* label;
  const char* status;  // nullptr: status_check unchanged
};

using ProgressBarTest = AssistantTest;

TEST_F(ProgressBarTest, FillAndLabelFollowSetProgress) {
  // The first start's guide keeps any check from drawing on the bar meanwhile.
  ASSERT_NO_FATAL_FAILURE(StartSession());
  ASSERT_TRUE(WaitFor("return jQuery('#guide').is(':visible');"));
  const std::string item_name = "一代USB-Key驱动";
  ASSERT_EQ(Run("return g_items[2] && g_items[2].name;"), item_name);

  const std::vector<ProgressCase> cases = {
      {"50", 160, "50%", nullptr},
      {"0", 0, "0%", nullptr},
      {"150", 320, "100%", nullptr},
      {"-20", 0, "0%", nullptr},
      {"'abc'", 0, "0%", nullptr},
      {"33.7", 108, "33%", nullptr},
      {"40, -1", 128, "40%", "正在更新助手"},
      {"100, -1", 320, "100%", "文件下载完成"},
      {"120, -1", 320, "100%", "文件下载完成"},
      {"25, 2, true", 80, "25%", "正在下载一代USB-Key驱动"},
      {"100, 2, true", 320, "100%", "下载完成"},
      {"10, 2, false", 320, "100%", "下载失败"},
  };
  const auto bar = session().FindElement("#progress_bar");
  ASSERT_TRUE(bar) << bar.error;
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(std::string("setProgress(") + c.call + ")");
    Run("jQuery('#status_check').text('unchanged'); setProgress(" + std::string(c.call) + ");");
    const auto rect = session().ElementRect(*bar);
    ASSERT_TRUE(rect) << rect.error;
    EXPECT_NEAR(rect->width, c.fill_width, 1);
    EXPECT_EQ(TextOf("progress_text"), c.label);
    EXPECT_EQ(TextOf("status_check"), c.status != nullptr ? c.status : "unchanged");
  }
}

}  // namespace
}  // namespace Zerapet::Testing
