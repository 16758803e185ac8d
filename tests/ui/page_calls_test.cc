// Native calls of page functions and the download progress reporters.
#include "ui/page_calls.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/trace.h"
#include "tests/ui/environment_fixture.h"
#include "ui/current_install_index.h"
#include "ui/download_progress.h"
#include "ui/headless_host.h"
#include "ui/script_errors.h"

namespace Zerapet::UI {
namespace {

class PageCallsTest : public Testing::CurrentEnvironmentFixture {
 protected:
  // The one recorded call of `function`, or fails.
  PageCall OnlyCall() {
    const auto calls = host_.Calls();
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? PageCall{} : calls[0];
  }

  HeadlessHost host_;
};

TEST_F(PageCallsTest, SetItemInfoConvertsTheNameFromTheSystemCodePageAndTraces) {
  ASSERT_EQ(root().settings().ansi_code_page, 936u);
  Platform::TraceCapture trace;
  // "名称" in code page 936.
  EXPECT_EQ(SetItemInfo(host_, 4, "\xC3\xFB\xB3\xC6", u"值"), hresult::kOk);
  const PageCall call = OnlyCall();
  EXPECT_EQ(call.name, u"setItemInfo");
  EXPECT_EQ(call.args,
            (std::vector<Variant>{Variant::UI4(4), Variant::BStr(u"名称"), Variant::BStr(u"值")}));
  EXPECT_NE(trace.text().find("CAssistantApp::SetItemInfo( 00000000"), std::string::npos);
}

TEST_F(PageCallsTest, SetItemInfoAnswersAndTracesThePageError) {
  host_.ScriptFunctionError(u"setItemInfo", hresult::kFail);
  Platform::TraceCapture trace;
  EXPECT_EQ(SetItemInfo(host_, 0, "name", u"v"), hresult::kFail);
  EXPECT_NE(trace.text().find("CAssistantApp::SetItemInfo( 80004005"), std::string::npos);
}

TEST_F(PageCallsTest, FunctionsWithoutTextArgumentsPassTheirKinds) {
  struct Case {
    std::u16string function;
    std::function<HResult(IBSDialog&)> call;
    std::vector<Variant> args;
  };
  const std::vector<Case> cases{
      {u"setProgress",
       [](IBSDialog& d) { return SetProgress(d, 50, -1, true); },
       {Variant::Int(50), Variant::Int(-1), Variant::Bool(true)}},
      {u"onKeyPlugged",
       [](IBSDialog& d) { return OnKeyPlugged(d, u"wdc_key"); },
       {Variant::BStr(u"wdc_key")}},
      {u"onKeyUnplugged", [](IBSDialog& d) { return OnKeyUnplugged(d); }, {}},
      {u"onUpdateConfirmed", [](IBSDialog& d) { return OnUpdateConfirmed(d); }, {}},
      {u"show_update", [](IBSDialog& d) { return ShowUpdate(d); }, {}},
      {u"hide_update", [](IBSDialog& d) { return HideUpdate(d); }, {}},
  };
  for (const Case& c : cases) {
    host_.ClearCalls();
    EXPECT_EQ(c.call(host_), hresult::kOk);
    const PageCall call = OnlyCall();
    EXPECT_EQ(call.name, c.function);
    EXPECT_EQ(call.args, c.args);
  }
}

// setHtmlItemText: two string-table texts, each cut to 255 characters; the
// page is not called when either is missing.
struct HtmlTextCase {
  const char* name;
  std::uint32_t element_id;
  std::uint32_t text_id;
  HResult answer;
  bool page_called;
};

class SetHtmlItemTextTest : public PageCallsTest,
                            public ::testing::WithParamInterface<HtmlTextCase> {};

TEST_P(SetHtmlItemTextTest, LoadsBothTextsOrAnswersOne) {
  const std::map<std::uint32_t, std::u16string> table{
      {10, u"update_text"}, {11, u"有新版本"}, {12, std::u16string(300, u'x')}, {13, u""}};
  const StringTableLoader load = [&table](std::uint32_t id) -> std::optional<std::u16string> {
    const auto found = table.find(id);
    if (found == table.end()) return std::nullopt;
    return found->second;
  };
  const HtmlTextCase& c = GetParam();
  EXPECT_EQ(SetHtmlItemText(host_, c.element_id, c.text_id, load), c.answer);
  const auto calls = host_.Calls();
  ASSERT_EQ(calls.size(), c.page_called ? 1u : 0u);
  if (!c.page_called) return;
  EXPECT_EQ(calls[0].name, u"setHtmlItemText");
  std::u16string expected_text = table.at(c.text_id).substr(0, 255);
  EXPECT_EQ(calls[0].args, (std::vector<Variant>{Variant::BStr(table.at(c.element_id)),
                                                 Variant::BStr(expected_text)}));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SetHtmlItemTextTest,
    ::testing::Values(HtmlTextCase{"BothLoaded", 10, 11, hresult::kOk, true},
                      HtmlTextCase{"LongTextCut", 10, 12, hresult::kOk, true},
                      HtmlTextCase{"ElementMissing", 99, 11, hresult::kFalse, false},
                      HtmlTextCase{"TextMissing", 10, 99, hresult::kFalse, false},
                      HtmlTextCase{"TextEmpty", 10, 13, hresult::kFalse, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PageCallsTest, SetHtmlItemTextWithoutLoaderAnswersOne) {
  EXPECT_EQ(SetHtmlItemText(host_, 1, 2, {}), hresult::kFalse);
  EXPECT_TRUE(host_.Calls().empty());
}

// Progress: only moves of more than 1, or 0, reach the page.
struct ProgressCase {
  const char* name;
  std::vector<std::int32_t> reported;
  std::vector<std::int32_t> reaching_page;
};

class ProgressReporterTest : public PageCallsTest,
                             public ::testing::WithParamInterface<ProgressCase> {
 protected:
  void TearDown() override {
    CurrentInstallIndex = -1;
    PageCallsTest::TearDown();
  }
};

TEST_P(ProgressReporterTest, ItemReporterPassesTheCurrentIndex) {
  CurrentInstallIndex = 3;
  ItemDownloadProgressReporter reporter(host_);
  for (const std::int32_t percent : GetParam().reported) {
    DownloadProgress progress;
    progress.percent = percent;
    progress.success = percent == 100;
    EXPECT_EQ(reporter.Report(progress), DownloadDecision::kContinue);
  }
  std::vector<Variant> expected;
  for (const std::int32_t percent : GetParam().reaching_page) {
    expected.insert(expected.end(),
                    {Variant::Int(percent), Variant::Int(3), Variant::Bool(percent == 100)});
  }
  std::vector<Variant> seen;
  for (const auto& call : host_.Calls()) {
    EXPECT_EQ(call.name, u"setProgress");
    seen.insert(seen.end(), call.args.begin(), call.args.end());
  }
  EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Percentages, ProgressReporterTest,
    ::testing::Values(ProgressCase{"Steps", {0, 1, 2, 3, 4}, {0, 2, 4}},
                      ProgressCase{"ZeroAlways", {0, 0, 1, 0}, {0, 0, 0}},
                      ProgressCase{"Jumps", {1, 50, 51, 52, 100, 100}, {50, 52, 100}},
                      ProgressCase{"Backwards", {60, 59, 57}, {60, 57}},
                      ProgressCase{"EndOneAfter99", {97, 99, 100, 100}, {97, 99, 100}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PageCallsTest, UpdateReporterPassesMinusOne) {
  CurrentInstallIndex = 8;
  UpdateDownloadProgressReporter reporter(host_);
  DownloadProgress progress;
  progress.percent = 10;
  EXPECT_EQ(reporter.Report(progress), DownloadDecision::kContinue);
  CurrentInstallIndex = -1;
  EXPECT_EQ(OnlyCall().args,
            (std::vector<Variant>{Variant::Int(10), Variant::Int(-1), Variant::Bool(false)}));
}

}  // namespace
}  // namespace Zerapet::UI
