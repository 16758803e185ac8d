// The page's script in the real engine, against a scripted window.external.
#include <string>
#include <vector>

#include "tests/page/page_fixture.h"
#include "ui/program_resources.h"

namespace Zerapet::Tests {
namespace {

// ---- resources ----

struct ResourceCase {
  const char* type;
  const char* name;
  const char* contains;  // nullptr: must be missing
};

// Looks up the same resources with type and name in different case and searches for a marker in
// the bytes. The byte order mark and the PNG signature show that the content arrives unconverted.
// An unknown name, an empty name and an empty type must each give no value.
TEST(PageResources, FoundByTypeAndNameInAnyCase) {
  const std::vector<ResourceCase> cases = {
      {"HTML", "129", "\xEF\xBB\xBF<!DOCTYPE html>"},
      {"html", "129", "id=\"ui_title\""},
      {"CSS", "CSS.CSS", "progress_track"},
      {"css", "css.css", "progress_track"},
      {"JS", "JQUERY-1.8.3.MIN.JS", "jQuery JavaScript Library v1.8.3"},
      {"js", "jquery.json.js", "toJSON"},
      {"JS", "Main.js", "function drawProgress"},
      {"JS", "ZERAPET.JS", "function setProgress"},
      {"IMAGES", "QR_APP.SVG", "<svg"},
      {"images", "qr_wechat.svg", "<svg"},
      {"IMAGES", "RIGHT.SVG", "<svg"},
      {"ICON", "133", "\x89PNG"},
      {"JS", "MISSING.JS", nullptr},
      {"CSS", "", nullptr},
      {"", "129", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.name);
    auto data = UI::FindProgramResource(c.type, c.name);
    if (!c.contains) {
      EXPECT_FALSE(data.has_value());
      continue;
    }
    // Fatal on purpose of the next line: an empty optional must not be dereferenced. It ends the
    // whole test, so later cases are not tried.
    ASSERT_TRUE(data.has_value());
    EXPECT_NE(data->find(c.contains), std::string_view::npos);
  }
}

// ---- page functions and rows, one page per test ----

// A page that does not start a check (no configuration loaded), for calling
// page functions directly.
PageScenario IdlePage() {
  // The default settings stay, with IsFirstTime false, so the guide stays closed as well.
  // get_config still runs and publishes the items, which is why tests that use item rows wait for
  // it first.
  PageScenario scenario;
  scenario.answers = "F.answers.is_config_loaded = false;";
  return scenario;
}

// The cases share one page and run in order, so an expected status may be left over from the case
// before.
struct ProgressCase {
  const char* call;
  const char* label;
  const char* fill_width;
  const char* status;
};

// The full bar is 320px wide, so 40% gives 128px and 30% gives 96px. Values are clamped: 250 shows
// as 100% and -20 as 0%. A failed download fills the bar whatever its percentage. The calls with
// only a percentage leave the status alone, so setProgress(120) still shows the text set by the
// case before it.
TEST_F(PageTest, SetProgressDrawsBarAndStatus) {
  Load(IdlePage());
  // The download text for item 2 contains the item's name, which exists only after get_config has
  // published the items.
  ASSERT_TRUE(WaitFor("F.idle() && F.find('get_config').length === 1"));
  const std::vector<ProgressCase> cases = {
      {"setProgress(50)", "50%", "160px", "准备检测配置..."},
      {"setProgress(40, -1, true)", "40%", "128px", "正在更新助手"},
      {"setProgress(100, -1, true)", "100%", "320px", "文件下载完成"},
      {"setProgress(30, 2, true)", "30%", "96px", "正在下载一代驱动"},
      {"setProgress(100, 2, true)", "100%", "320px", "下载完成"},
      {"setProgress(10, 2, false)", "100%", "320px", "下载失败"},
      {"setProgress(250, 1, true)", "100%", "320px", "下载完成"},
      {"setProgress(-20, -1, true)", "0%", "0px", "正在更新助手"},
      {"setProgress(120)", "100%", "320px", "正在更新助手"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    Run(std::string(c.call) + ";");
    EXPECT_EQ(Text("$('#progress_text').text()"), c.label);
    EXPECT_EQ(Text("document.getElementById('progress_bar').style.width"), c.fill_width);
    EXPECT_EQ(Text("$('#status_check').text()"), c.status);
  }
}

// The answer is pasted into a script as it stands, so a string must carry its own quotes. The
// version tests leave row_class empty because they do not compare it.
struct TextCase {
  const char* answer;  // a JS literal
  const char* text;
  const char* row_class;
};

// An answer starts with "ok" and the end date, optionally followed by a time. A bare "ok" means
// that no certificate was found, and other text is shown unchanged as a failure. The years 2001
// and 2099 keep the outcome independent of the day the test runs.
TEST_F(PageTest, CertificateRowReadsEndDate) {
  Load(IdlePage());
  const std::vector<TextCase> cases = {
      {"'ok'", "未检测到证书", "wrong"},
      {"'ok2099-12-31'", "未过期", "right"},
      {"'ok2099-01-05 23:59:59'", "未过期", "right"},
      {"'ok2001-01-01'", "已过期", "wrong"},
      {"'未检测到USB-Key'", "未检测到USB-Key", "wrong"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Run(std::string("showCertificate(") + c.answer + ");");
    EXPECT_EQ(Text("$('#item_4 .span2').text()"), c.text);
    // The row keeps its keyrow class; only right or wrong changes with the result.
    EXPECT_EQ(Text("$('#item_4').attr('class')"), std::string("keyrow ") + c.row_class);
  }
}

// The browser row reduces a version to its major number, so 11.0.9600.19036 becomes "IE 11" and
// 4.01 becomes "IE 4". The tested versions outside that range, 3.0 and 12.0.1, are shown as they
// came, and an empty answer gives an empty cell.
TEST_F(PageTest, VersionRowsNameTheBrowserAndSystem) {
  Load(IdlePage());
  const std::vector<TextCase> ie_cases = {
      {"'9.0.8112.16421'", "IE 9", ""}, {"'11.0.9600.19036'", "IE 11", ""},
      {"'4.01'", "IE 4", ""},           {"'3.0'", "3.0", ""},
      {"'12.0.1'", "12.0.1", ""},       {"''", "", ""},
  };
  for (const auto& c : ie_cases) {
    SCOPED_TRACE(c.answer);
    Run(std::string("F.answers['get_version:ieversion'] = ") + c.answer + "; fillVersionRows();");
    EXPECT_EQ(Text("$('#item_ieversion .span2').text()"), c.text);
  }
  // "Windows 8.1" also contains "Windows 8", so the more specific name has to win. Server names
  // lose "Server" and "R2", and a system that is not recognised gets one general text.
  const std::vector<TextCase> system_cases = {
      {"'Microsoft Windows 8.1 Pro'", "Windows 8.1", ""},
      {"'Windows 8 Enterprise'", "Windows 8", ""},
      {"'Microsoft Windows 7 Service Pack 1'", "Windows 7", ""},
      {"'Windows Vista Business'", "Windows Vista", ""},
      {"'Windows Server 2008 R2'", "Windows 2008", ""},
      {"'Windows Server 2003'", "Windows 2003", ""},
      {"'Windows XP Professional'", "Windows XP", ""},
      {"'Windows 2000'", "Windows 2000", ""},
      {"'Windows 10 Pro'", "Windows 10", ""},
      {"'Debian GNU/Linux'", "其它系统", ""},
  };
  for (const auto& c : system_cases) {
    SCOPED_TRACE(c.answer);
    Run(std::string("F.answers['get_version:sysversion'] = ") + c.answer + "; fillVersionRows();");
    EXPECT_EQ(Text("$('#item_sysversion .span2').text()"), c.text);
  }
}

// The state is the number that do_check answers for an item, as opposed to the true or false of
// the named checks.
struct ItemStateCase {
  int state;
  const char* text;
  const char* row_class;
  const char* button;  // empty: no button
};

TEST_F(PageTest, ItemStatesShowTextAndButton) {
  Load(IdlePage());
  ASSERT_TRUE(WaitFor("F.idle() && F.find('get_config').length === 1"));
  const std::vector<ItemStateCase> cases = {
      {0, "已安装最新版本", "right", ""},
      {1, "已禁用", "wrong", "修复"},
      {2, "未安装最新版本", "wrong", "升级"},
      {3, "未安装", "wrong", "安装"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // State 0 first clears the row, so a text or button left by the previous case cannot satisfy
    // this one. It also shows that a button is added again after being removed.
    Run("showItemState(1, 0); showItemState(1, " + std::to_string(c.state) + ");");
    EXPECT_EQ(Text("$('#item_1 .span2').text()"), c.text);
    EXPECT_EQ(Text("$('#item_1').attr('class')"), c.row_class);
    // jQuery gives an empty text for an empty selection, so the empty string in the table matches
    // a row with no button.
    EXPECT_EQ(Text("$('#item_1 .span3').text()"), c.button);
    if (*c.button) {
      EXPECT_EQ(Text("$('#item_1 .span2').next().attr('id')"), "install_1");
    }
  }
}

// The fake answers for item 1 share F.installed: do_check gives 3 (not installed) until do_install
// has run, then 0. The final row text therefore proves that the page asked again after the install
// and did not just assume success.
TEST_F(PageTest, InstallButtonInstallsAndRechecksItsItem) {
  PageScenario scenario;
  scenario.answers =
      "F.answers['do_check:1'] = function () { return F.installed ? 0 : 3; };"
      "F.answers['do_install:1'] = function () { F.installed = true; return true; };";
  Load(scenario);
  ASSERT_TRUE(WaitForCheckDone());
  EXPECT_EQ(Text("$('#item_1 .span2').text()"), "未安装");
  // Emptying the record drops the calls of the full check, so the list compared below holds only
  // what the click caused.
  Run("F.calls = []; $('#install_1').click();");
  ASSERT_TRUE(WaitFor("$('#status_check').text() === '安装成功' && F.idle()"));
  EXPECT_EQ(Run("return F.async();"), R"(["do_install 1","do_check 1"])");
  EXPECT_EQ(Text("$('#item_1 .span2').text()"), "已安装最新版本");
  EXPECT_EQ(Text("$('#install_1').length"), "0");
}

// None of these functions may touch the status line: after all four calls it still shows the text
// the page started with.
TEST_F(PageTest, PageFunctionsForProgramTexts) {
  Load(IdlePage());
  Run("setHtmlItemText('item_url', '自定义'); hide_update();");
  EXPECT_EQ(Text("$('#item_url').text()"), "自定义");
  EXPECT_EQ(Text("$('#update').is(':visible')"), "false");
  Run("show_update(); onUpdateConfirmed();");
  EXPECT_EQ(Text("$('#update').is(':visible')"), "true");
  EXPECT_EQ(Text("$('#status_check').text()"), "准备检测配置...");
}

// ---- start and the full check ----

TEST_F(PageTest, FirstStartShowsGuideAndStartsNoCheck) {
  PageScenario scenario;
  // With no stored settings the fake returns the default that the page passes to load_settings, so
  // the page takes this for a first start.
  scenario.settings = "{}";
  Load(scenario);
  // check_update is the last queued call of the start sequence, so once it is recorded and the
  // queue is idle, a check that was going to start would already show.
  ASSERT_TRUE(WaitFor("F.idle() && F.find('check_update').length === 1"));
  EXPECT_EQ(Text("$('#guide').is(':visible') && $('#mask').is(':visible')"), "true");
  // The flag is stored while the guide is still open, so it does not depend on the user finishing
  // it.
  EXPECT_EQ(Text("F.settings.IsFirstTime"), "false");
  EXPECT_EQ(Text("F.find('do_check').length"), "0");
  EXPECT_EQ(Run("return F.async();"), R"(["get_config","check_update 1"])");
  EXPECT_EQ(Text("$('#status_check').text()"), "准备检测配置...");
}

// Walks through the guide: forward to the user type, back with btn1, forward again, then btn2
// without a choice, which must only produce a message box and keep the popup open. Choosing the
// first-generation key then closes the popups and starts the full check.
TEST_F(PageTest, GuideChoosingFirstGenerationKeyChecksWithKeyRows) {
  PageScenario scenario;
  scenario.settings = "{}";
  Load(scenario);
  ASSERT_TRUE(WaitFor("$('#guide').is(':visible')"));
  Run("$('#usbbtn').click();");
  EXPECT_EQ(Text("$('#usertype').is(':visible') && !$('#guide').is(':visible')"), "true");
  Run("$('#btn1').click();");
  EXPECT_EQ(Text("$('#guide').is(':visible') && !$('#usertype').is(':visible')"), "true");
  Run("$('#usbbtn').click(); $('#btn2').click();");
  EXPECT_EQ(Run("return F.find('messagebox').map(function (c) { return c.args; });"),
            R"([["请选择用户类型"]])");
  EXPECT_EQ(Text("$('#usertype').is(':visible')"), "true");

  Run("$('#radio_qzkey').prop('checked', true); $('#btn2').click();");
  EXPECT_EQ(Text("$('#mask').is(':visible') || $('.popup').is(':visible')"), "false");
  // The key type comes with the user type: in the published items wdc_key is the one whose user is
  // qzkey. The value 2 in other goes with having a key; closing the guide without a choice stores
  // 1.
  EXPECT_EQ(Run("return [F.settings.UserType, F.settings.KeyType, F.settings.other];"),
            R"(["qzkey","wdc_key",2])");
  ASSERT_TRUE(WaitForCheckDone());
  EXPECT_EQ(Text("$('#item_2').is(':visible') && $('#item_4').is(':visible')"), "true");
  EXPECT_EQ(Text("$('#item_3').is(':visible')"), "false");
  EXPECT_EQ(Text("$('#item_4 .span2').text()"), "未过期");
  EXPECT_EQ(Text("$('#key12').text()"), "一代USB-Key驱动：");
  EXPECT_EQ(Text("$('#key14').text()"), "一代USB-Key证书：");
  // With a key all four items are checked, including item 3, whose row stays hidden.
  EXPECT_EQ(Run("return F.async().filter(function (c) { return /^do_check \\d/.test(c); });"),
            R"(["do_check 0","do_check 1","do_check 2","do_check 3"])");
}

// Closing the guide counts as an answer: it stores other as 1 and starts the check by itself. The
// three key rows, two drivers and the certificate, stay hidden.
TEST_F(PageTest, ClosingGuideWithoutChoiceChecksAsOtherUser) {
  PageScenario scenario;
  scenario.settings = "{}";
  Load(scenario);
  ASSERT_TRUE(WaitFor("$('#guide').is(':visible')"));
  Run("$('#guide_close').click();");
  EXPECT_EQ(Text("F.settings.other"), "1");
  ASSERT_TRUE(WaitForCheckDone());
  // Without a key only the controls are checked.
  EXPECT_EQ(Run("return F.async().filter(function (c) { return /^do_check \\d/.test(c); });"),
            R"(["do_check 0","do_check 1"])");
  EXPECT_EQ(Text("$('#item_2, #item_3, #item_4').filter(':visible').length"), "0");
}

// The fake looks up "do_check:dns" before plain "do_check", so only dns fails and the other named
// checks get true. Percentages are rounded down: the first of 15 steps is 6.67 and shows 6%, dns
// as the fifth shows 33%, and item 1 as the thirteenth shows 86%. The bar still ends at 100%
// because the two skipped key items count as steps.
TEST_F(PageTest, FullCheckFillsEveryRowStepByStep) {
  PageScenario scenario;
  scenario.answers = "F.answers['do_check:dns'] = false;";
  Load(scenario);
  ASSERT_TRUE(WaitForCheckDone());

  struct Row {
    const char* id;
    const char* text;
  };
  const std::vector<Row> rows = {
      {"item_registry", "正常"},
      {"item_host", "正常"},
      {"item_cfca", "正常"},
      {"item_connection", "已联网"},
      {"item_dns", "异常"},
      {"item_url", "正常"},
      {"item_level", "正常"},
      {"item_trust", "正常"},
      {"item_home_page", "未锁定"},
      {"item_compatibility", "正常"},
      {"item_antisoftware", "已安装杀毒软件"},
      {"item_ieversion", "IE 11"},
      {"item_sysversion", "Windows 7"},
      {"item_user", "zhangsan"},
      {"item_userip", "192.168.1.20"},
      {"item_usermask", "255.255.255.0"},
      {"item_0", "已安装最新版本"},
      {"item_1", "已安装最新版本"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Text(std::string("$('#") + row.id + " .span2').text()"), row.text) << row.id;
  }
  // The row shows the current time, so only its format can be compared.
  EXPECT_EQ(Text("/^\\d\\d:\\d\\d:\\d\\d$/.test($('#item_systemtime .span2').text())"), "true");
  // A failed dns check has no repair button; the failed host check in a later test does get one.
  EXPECT_EQ(Text("$('#item_dns').attr('class') + ' ' + $('#item_dns .span3').length"), "wrong 0");
  EXPECT_EQ(Text("$('#item_registry').attr('class')"), "right");
  EXPECT_EQ(Text("$('#net').text() + ' ' + $('#net').attr('class')"), "已联网 isWeb");
  EXPECT_EQ(Text("$('#aa').text() + ' ' + $('#progress_text').text()"), "重新检测 100%");
  // The mask is requested for the address that get_pc_ip answered, so the address must be known
  // first.
  EXPECT_EQ(Run("return F.find('get_pc_mask')[0].args;"), R"(["192.168.1.20"])");

  // 11 named checks and 4 items are 15 steps; items 2 and 3 (keys) run
  // nothing for a user without a key. The bar shows the steps started.
  EXPECT_EQ(Run("return F.find('do_check').map(function (c) { return c.args[0] + '@' + c.bar; });"),
            R"(["registry@6%","host@13%","cfca@20%","connection@26%","dns@33%","url@40%",)"
            R"("level@46%","trust@53%","home_page@60%","compatibility@66%","antisoftware@73%",)"
            R"("0@80%","1@86%"])");
  EXPECT_EQ(Text("F.find('do_check').every(function (c) { return c.status === '正在检测'; })"),
            "true");
  // Each step starts at least 100 ms after the previous answer was shown.
  EXPECT_EQ(Run("var d = F.find('do_check'); var gaps = [];"
                "for (var i = 1; i < d.length; i++) gaps.push(d[i].t - d[i - 1].t);"
                "return gaps.filter(function (g) { return g < 99; });"),
            "[]");
}

TEST_F(PageTest, FullCheckIgnoredWhileRunningOrWithoutConfiguration) {
  Load();
  // Waiting for the first do_check makes sure that the calls below arrive in the middle of a
  // running check.
  ASSERT_TRUE(WaitFor("F.find('do_check').length >= 1"));
  Run("do_check_all(); do_fix_all();");
  ASSERT_TRUE(WaitForCheckDone());
  // One undisturbed run makes 13 calls: 11 named checks plus items 0 and 1. A second run let
  // through would raise the number.
  EXPECT_EQ(Text("F.find('do_check').length"), "13");
  EXPECT_EQ(Text("F.find('do_fix').length"), "0");
  // With the configuration reported as not loaded, the button must start nothing and leave the old
  // status text in place.
  Run("F.answers.is_config_loaded = false; F.calls = []; $('#aa').click();");
  EXPECT_EQ(Text("F.find('do_check').length + ' ' + $('#status_check').text()"), "0 检测完成");
}

// The host check fails until do_fix has set F.hostFixed; the double negation turns the unset value
// into false. The row can therefore turn right only through a repair followed by a new check.
TEST_F(PageTest, FailedHostRepairsAndRechecksOnlyItsRow) {
  PageScenario scenario;
  scenario.answers =
      "F.answers['do_check:host'] = function () { return !!F.hostFixed; };"
      "F.answers['do_fix:host'] = function () { F.hostFixed = true; return true; };";
  Load(scenario);
  ASSERT_TRUE(WaitForCheckDone());
  EXPECT_EQ(Text("$('#item_host .span2').text() + ' ' + $('#item_host').attr('class')"),
            "异常 wrong");
  EXPECT_EQ(Text("$('#item_host .span2').next().attr('id') + ' ' + $('#fix_host').text()"),
            "fix_host 修复");

  Run("F.calls = []; $('#fix_host').click();");
  ASSERT_TRUE(WaitFor("$('#item_host .span2').text() === '正常' && F.idle()"));
  EXPECT_EQ(Run("return F.async();"), R"(["do_fix host","do_check host"])");
  EXPECT_EQ(Text("$('#fix_host').length + ' ' + $('#item_host').attr('class')"), "0 right");
  // Repairing a single row leaves the status text of the finished full check alone.
  EXPECT_EQ(Text("$('#status_check').text()"), "检测完成");
}

// These answers never change, so host and item 1 fail again after the repair. The test is about
// which commands run and in what order, not about the rows turning right.
TEST_F(PageTest, FullRepairFixesFailuresAndInstallsMissingItems) {
  PageScenario scenario;
  scenario.answers =
      "F.answers['do_check:host'] = false;"
      "F.answers['do_check:dns'] = false;"
      "F.answers['do_check:1'] = 3;";
  Load(scenario);
  ASSERT_TRUE(WaitForCheckDone());
  Run("F.calls = []; $('#fixall').click();");
  // Read directly after the click: the status has to change before the queued repairs have
  // finished.
  EXPECT_EQ(Text("$('#status_check').text()"), "正在设置...");
  // The idle queue alone would not be enough, since the rechecks are queued only after the
  // repairs. Three are expected: host, antisoftware and item 1.
  ASSERT_TRUE(WaitFor("F.idle() && F.find('do_check').length === 3"));
  // This command is in the full record but not in the asyncallc list below, so it runs outside the
  // queue.
  EXPECT_EQ(Text("F.find('reset_ie_security_level').length"), "1");
  // dns failed but is never repaired; antisoftware always is; the empty
  // command answers after everything queued before it.
  EXPECT_EQ(Run("return F.async();"), R"(["do_fix host","do_fix antisoftware","do_install 1","",)"
                                      R"("do_check host","do_check antisoftware","do_check 1"])");
  EXPECT_EQ(Text("F.find('do_check')[0].status"), "设置完成");
}

// Starts as a user of the second-generation key, so item 3 is visible, and then reports the
// first-generation one. The new key type and the user type that belongs to it must be stored, the
// selection must move from item 3 to item 2, and a new full check must start without a click.
TEST_F(PageTest, KeyPluggedSwitchesKeyTypeAndChecksAgain) {
  PageScenario scenario;
  scenario.settings = "{IsFirstTime: false, other: 2, UserType: 'lgkey', KeyType: 'wdc_Yjkey'}";
  Load(scenario);
  ASSERT_TRUE(WaitForCheckDone());
  EXPECT_EQ(Text("$('#item_3').is(':visible') && !$('#item_2').is(':visible')"), "true");
  EXPECT_EQ(Text("$('#item_4 .span2').text() + ' ' + $('#key13').text()"),
            "未过期 二代USB-Key驱动：");

  Run("F.calls = []; onKeyPlugged('wdc_key');");
  EXPECT_EQ(Run("return [F.settings.KeyType, F.settings.UserType, F.settings.other];"),
            R"(["wdc_key","qzkey",2])");
  EXPECT_EQ(Text("$('#xdao').is(':visible')"), "false");
  EXPECT_EQ(Run("return [g_items[2].selected, g_items[3].selected, g_items[0].selected];"),
            "[true,false,true]");
  ASSERT_TRUE(WaitForCheckDone());
  // With a key all 15 steps run, the 11 named checks and four items, against 13 calls for a user
  // without one.
  EXPECT_EQ(Text("F.find('do_check').length"), "15");
  EXPECT_EQ(Text("$('#item_2').is(':visible') && !$('#item_3').is(':visible')"), "true");
  EXPECT_EQ(Text("F.find('get_qz_endtime').length"), "4");

  Run("onKeyUnplugged();");
  EXPECT_EQ(Text("$('#xdao').is(':visible')"), "true");
}

// The scenario runs after the defaults, so it can keep the default get_config and wrap it. The
// wrapper publishes the items and reports a key before its own answer reaches the page. Although
// the settings are empty, the page must then take the user type from the key, mark the first start
// as done and check without showing the guide.
TEST_F(PageTest, KeyReportedBeforeConfigurationSkipsGuide) {
  PageScenario scenario;
  scenario.settings = "{}";
  scenario.answers =
      "var load = F.answers.get_config;"
      "F.answers.get_config = function () { load(); onKeyPlugged('wdc_Yjkey'); return 'OutNet'; };";
  Load(scenario);
  ASSERT_TRUE(WaitForCheckDone());
  EXPECT_EQ(Text("$('#guide').is(':visible')"), "false");
  EXPECT_EQ(Run("return [F.settings.KeyType, F.settings.UserType, F.settings.IsFirstTime];"),
            R"(["wdc_Yjkey","lgkey",false])");
  EXPECT_EQ(Text("$('#item_3').is(':visible')"), "true");
}

// ---- links, buttons, help ----

struct ClickCase {
  // An element id without the leading #, which the loop adds.
  const char* element;
  const char* calls;  // JSON of the recorded commands and arguments
};

TEST_F(PageTest, ButtonsAndLinksRunTheirCommands) {
  PageScenario scenario = IdlePage();
  // Appending keeps the answer that IdlePage set, so no check mixes its calls into the record. The
  // answer contains the requested name, so the comparison shows that open_ie receives exactly what
  // get_data returned.
  scenario.answers +=
      "F.answers.get_data = function (name) { return 'https://bank.test/' + name; };";
  Load(scenario);
  // The start sequence has to be over first, or its late calls would land in the list of the first
  // click.
  ASSERT_TRUE(WaitFor("F.idle() && F.find('check_update').length === 1"));
  const std::vector<ClickCase> cases = {
      {"link_bank", R"([["get_data","bank_url"],["open_ie","https://bank.test/bank_url"]])"},
      {"link_per", R"([["get_data","per_url"],["open_ie","https://bank.test/per_url"]])"},
      {"link_corp", R"([["get_data","corp_url"],["open_ie","https://bank.test/corp_url"]])"},
      {"link_app",
       R"([["get_data","bank_charge_url"],["open_ie","https://bank.test/bank_charge_url"]])"},
      {"question_ie",
       R"([["get_data","question_ie_url"],["open_ie","https://bank.test/question_ie_url"]])"},
      {"quit", R"([["shut_down"]])"},
      {"ui_minimize", R"([["minimize"]])"},
      {"update", R"([["check_update",0]])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    Run(std::string("F.calls = []; $('#") + c.element + "').click();");
    ASSERT_TRUE(WaitFor("F.idle()"));
    // Calls of all kinds are compared in order, and JSON keeps the argument types: the update link
    // passes the number 0, whereas the start sequence passes 1.
    EXPECT_EQ(Run("return F.calls.map(function (c) { return [c.cmd].concat(c.args); });"), c.calls);
  }
}

TEST_F(PageTest, TabsSwitchPagesAndQuestionsExpand) {
  Load(IdlePage());
  Run("$('#tab_help').click();");
  EXPECT_EQ(Text("$('#page_help').is(':visible') && !$('#page_check').is(':visible')"), "true");
  EXPECT_EQ(Text("$('#q2').next().is(':visible')"), "false");
  Run("$('#q2').click();");
  // The answer opens with an animation and counts as visible from its start, so the test also
  // waits for the animation to end.
  EXPECT_TRUE(WaitFor("$('#q2').next().is(':visible') && !$('#q2').next().is(':animated')"));
  Run("$('#tab_links').click();");
  EXPECT_EQ(Text("$('#page_links').is(':visible') && !$('#page_help').is(':visible')"), "true");
  EXPECT_EQ(Text("$('#page_links img').length"), "2");
}

TEST_F(PageTest, WheelIsIgnoredAndPageHasItsSize) {
  Load(IdlePage());
  // dispatchEvent returns false only if a handler cancelled a cancelable event, so the negated
  // result is true when the page suppresses the wheel.
  EXPECT_EQ(Text("!document.body.dispatchEvent(new WheelEvent('wheel', "
                 "{deltaY: 120, bubbles: true, cancelable: true}))"),
            "true");
  // The page fills exactly the 830 by 565 window that Load creates.
  EXPECT_EQ(Text("$('#ui_title').outerWidth() + 'x' + $('#ui_title').outerHeight()"), "830x565");
  EXPECT_EQ(Text("$('#progress').width() + 'x' + $('#progress').height()"), "320x12");
  EXPECT_EQ(Text("$('#guide').outerWidth() + 'x' + $('#guide').outerHeight()"), "496x308");
  // Every picture the page uses is served.
  ASSERT_TRUE(
      WaitFor("Array.prototype.every.call(document.images, function (i) {"
              " return i.complete; })"));
  // A picture that failed to load also counts as complete, but its natural width is 0. Joining the
  // addresses makes a failure name the pictures concerned.
  EXPECT_EQ(Text("Array.prototype.filter.call(document.images, function (i) {"
                 " return i.naturalWidth === 0; }).map(function (i) { return i.src; }).join()"),
            "");
}

}  // namespace
}  // namespace Zerapet::Tests
