// "ResUrl" puts a page from the network in the window; such a page gets no way into the
// program's commands nor into the window's element events.
#include <optional>
#include <string>

#include "tests/e2e/fixture.h"

namespace Zerapet::Testing {
namespace {

constexpr const char* kServedPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>served</title></head>"
    "<body><p id=\"served\">served by the test</p></body></html>";

class ResUrlTest : public AssistantTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AssistantTest::SetUp());
    WriteFile(site_ / "page.html", kServedPage);
    server_ = ServeFolder(site_.path(), temp_.path());
    ASSERT_TRUE(server_.has_value()) << "the HTTP server did not start";
    page_ = server_->address + "page.html";
    ASSERT_NO_FATAL_FAILURE(SetSetting("ResUrl", "REG_SZ", page_));
    ASSERT_NO_FATAL_FAILURE(StartSession("var e = document.getElementById('served'); return !!e;"));
  }

  TempDir site_;
  std::optional<StaticServer> server_;
  std::string page_;
};

TEST_F(ResUrlTest, WindowShowsTheAddressWithoutTheBridge) {
  EXPECT_EQ(Run("return location.href;"), page_);
  EXPECT_EQ(TextOf("served"), "served by the test");
  EXPECT_NE(Run("var e = window.external; return e ? typeof e.callc : 'none';"), "function");
}

TEST_F(ResUrlTest, ForgedBridgeCallsAreRefused) {
  // The synchronous call the built-in page would make, sent by the page's own script.
  Run("window.e2eAnswer = null; setTimeout(function () {"
      "  var request = new XMLHttpRequest();"
      "  try {"
      "    request.open('POST', 'res:///__vlm__/call', false);"
      "    request.send(JSON.stringify({m: 'callc', a: ['save_settings', 'UserType', 'forged']}));"
      "    e2eAnswer = {status: request.status, text: request.responseText};"
      "  } catch (e) { e2eAnswer = {error: String(e)}; }"
      "}, 0);");
  ASSERT_TRUE(WaitFor("return e2eAnswer !== null;"));
  const Json text = Run("return JSON.stringify(e2eAnswer);");
  ASSERT_TRUE(text.is_string());
  const Json sync_answer = Json::parse(text.get<std::string>(), nullptr, false);
  ASSERT_TRUE(sync_answer.is_object()) << sync_answer.dump();
  EXPECT_FALSE(sync_answer.contains("status") && sync_answer["status"] == 200)
      << sync_answer.dump();
  // The queued call, through the message handler when the page can reach one.
  Run("var handlers = window.webkit && window.webkit.messageHandlers;"
      "if (handlers && handlers.vlmbridge) handlers.vlmbridge.postMessage(JSON.stringify("
      "    {m: 'asyncallc', a: [null, 'save_settings', 'KeyType', 'forged']}));");
  // The window's element events, which would end or minimise the program.
  Run("var handlers = window.webkit && window.webkit.messageHandlers;"
      "if (handlers && handlers.vlmwindow) {"
      "  handlers.vlmwindow.postMessage(JSON.stringify({e: 'click', id: 'ui_minimize'}));"
      "  handlers.vlmwindow.postMessage(JSON.stringify({e: 'click', id: 'ui_quit'}));"
      "}");
  LetQuietPeriodPass();
  EXPECT_FALSE(ProcessGone(program_pid()));
  EXPECT_FALSE(input_.IsIconified(window()));
  EXPECT_EQ(Setting("UserType"), std::nullopt);
  EXPECT_EQ(Setting("KeyType"), std::nullopt);
  EXPECT_EQ(Run("return location.href;"), page_);
}

}  // namespace
}  // namespace Zerapet::Testing
