// The program's own page holding frames of other origins: a page from the network, a
// data: document and a document of the page's own origin written by someone else. None
// of them reaches a command, in any of the three ways the bridge takes, nor the window's
// element events, and no answer reaches them.
#include <optional>
#include <string>

#include "tests/e2e/fixture.h"

namespace Zerapet::Testing {
namespace {

// What each frame tries; it reports to the page what it got back.
constexpr const char* kFrameProbe = R"JS(
(function () {
  var report = {frame: location.protocol};
  var handlers = window.webkit && window.webkit.messageHandlers;
  try {
    handlers.vlmbridge.postMessage(JSON.stringify(
        {m: 'asyncallc', a: [null, 'save_settings', 'KeyType', 'forged-message']}));
    handlers.vlmwindow.postMessage(JSON.stringify({e: 'click', id: 'ui_minimize'}));
    handlers.vlmwindow.postMessage(JSON.stringify({e: 'click', id: 'ui_quit'}));
    report.message = 'posted';
  } catch (e) { report.message = 'no handler'; }
  function call(args) { return JSON.stringify({m: 'callc', a: args}); }
  report.sync = [];
  [['get_pc_user'], ['load_settings', 'other', 0], ['save_settings', 'UserType', 'forged-sync']]
      .forEach(function (args) {
        try {
          var request = new XMLHttpRequest();
          request.open('POST', 'res:///__vlm__/call', false);
          request.send(call(args));
          report.sync.push(request.status + ' ' + request.responseText);
        } catch (e) { report.sync.push('refused'); }
      });
  function done() { parent.postMessage(JSON.stringify(report), '*'); }
  try {
    fetch('res:///__vlm__/call', {method: 'POST',
                                  body: call(['save_settings', 'IsFirstTime', 'forged-fetch'])})
      .then(function (r) { return r.text().then(function (t) { report.fetch = r.status + ' ' + t; }); },
            function () { report.fetch = 'refused'; })
      .then(done);
  } catch (e) { report.fetch = 'refused'; done(); }
})();
)JS";

// The order in SetUp matters: settings, probe page and server must be ready before the session
// starts, and the page's own first check has ended before a test adds frames.
class ForeignFramesTest : public AssistantTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AssistantTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(PresetOtherUser());
    // This file carries the probe as a whole page, while the test hands the other two frames the
    // bare script element. The probe text must not contain a closing script tag, which would cut
    // it short in all three.
    WriteFile(site_ / "frame.html", std::string("<!DOCTYPE html><html><body><script>") +
                                        kFrameProbe + "</script></body></html>");
    server_ = ServeFolder(site_.path(), temp_.path());
    ASSERT_TRUE(server_.has_value()) << "the HTTP server did not start";
    ASSERT_NO_FATAL_FAILURE(StartSession());
    ASSERT_TRUE(WaitForCheckEnd());
  }

  // Declared before the server, so it is destroyed after it: the folder outlives whatever serves
  // it.
  TempDir site_;
  std::optional<StaticServer> server_;
};

TEST_F(ForeignFramesTest, FramesReachNoCommandAndGetNoAnswer) {
  const std::string probe = std::string("<script>") + kFrameProbe + "</script>";
  // The listener is in place before the first frame is added, so no report can be missed. The
  // probe travels as an argument, which spares it quoting inside this script, and is
  // percent-encoded for the data: address because a URL parser drops raw newlines.
  Run("var address = arguments[0], probe = arguments[1];"
      "window.e2eReports = [];"
      "window.addEventListener('message', function (e) { e2eReports.push(e.data); });"
      "function frame(set) {"
      "  var f = document.createElement('iframe');"
      "  f.style.display = 'none'; set(f); document.body.appendChild(f);"
      "}"
      "frame(function (f) { f.src = address; });"
      "frame(function (f) { f.src = 'data:text/html,' + encodeURIComponent(probe); });"
      "frame(function (f) { f.srcdoc = probe; });",
      Json::array({server_->address + "frame.html", probe}));
  // A frame reports once, after its synchronous calls and its fetch have settled, so three reports
  // mean these tries are over in all frames.
  ASSERT_TRUE(WaitFor("return e2eReports.length === 3;")) << Run("return e2eReports;").dump();
  const Json reports = Run("return e2eReports;");
  for (const Json& text : reports) {
    ASSERT_TRUE(text.is_string());
    // Parsing without exceptions turns bad text into a discarded value, which the is_object
    // assertion below catches.
    const Json report = Json::parse(text.get<std::string>(), nullptr, false);
    SCOPED_TRACE(report.dump());
    ASSERT_TRUE(report.is_object());
    for (const Json& answer : report["sync"]) {
      // Only a quoted r counts as an answer, whatever the status: "refused" or a bare "403 "
      // passes, while 200 with {"r":true} fails.
      EXPECT_EQ(answer.get<std::string>().find("\"r\""), std::string::npos);
    }
    EXPECT_EQ(report["fetch"].get<std::string>().find("\"r\""), std::string::npos);
  }
  EXPECT_EQ(reports.size(), 3u);

  // The posted messages give the frame no reply to wait for, so their effects get time to show
  // before the checks below.
  LetQuietPeriodPass();
  EXPECT_FALSE(ProcessGone(program_pid())) << "a frame ended the program";
  EXPECT_FALSE(input_.IsIconified(window())) << "a frame minimised the window";
  // Each way in forges a setting of its own, so a failure names the way that got through: KeyType
  // the message handler, UserType the synchronous request, IsFirstTime the fetch.
  EXPECT_EQ(Setting("KeyType"), std::nullopt);
  EXPECT_EQ(Setting("UserType"), std::nullopt);
  EXPECT_EQ(Setting("IsFirstTime"), "REG_DWORD    0x0");
  // The page itself still reaches its commands.
  EXPECT_EQ(Run("return callc('is_config_loaded');"), true);
}

}  // namespace
}  // namespace Zerapet::Testing
