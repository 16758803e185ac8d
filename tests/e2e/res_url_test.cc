// "ResUrl" puts a page from the network in the window; such a page gets no way into the
// program's commands.
#include <filesystem>
#include <string>

#include "tests/e2e/fixture.h"

namespace Zerapet::Testing {
namespace {

namespace fs = std::filesystem;

// Serves `folder` on a port of the loopback interface the kernel picks; the port goes to
// `port_file` once the server listens.
constexpr const char* kServer = R"PY(
import functools, http.server, os, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
with open(sys.argv[2] + '.part', 'w') as out:
    out.write(str(server.server_address[1]))
os.rename(sys.argv[2] + '.part', sys.argv[2])
server.serve_forever()
)PY";

constexpr const char* kServedPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>served</title></head>"
    "<body><p id=\"served\">served by the test</p></body></html>";

class ResUrlTest : public AssistantTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AssistantTest::SetUp());
    WriteFile(site_ / "page.html", kServedPage);
    SpawnOptions options;
    options.argv = {"python3", "-c", kServer, site_.path().string(), (temp_ / "port").string()};
    options.silence_output = true;
    server_ = ChildProcess::Start(options);
    ASSERT_TRUE(server_.started());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(temp_ / "port"); }, kDeadline))
        << "the HTTP server did not start";
    page_ = "http://127.0.0.1:" + ReadFile(temp_ / "port") + "/page.html";
    ASSERT_NO_FATAL_FAILURE(SetSetting("ResUrl", "REG_SZ", page_));
    ASSERT_NO_FATAL_FAILURE(StartSession("var e = document.getElementById('served'); return !!e;"));
  }

  TempDir site_;
  ChildProcess server_;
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
  LetQuietPeriodPass();
  EXPECT_EQ(Setting("UserType"), std::nullopt);
  EXPECT_EQ(Setting("KeyType"), std::nullopt);
  EXPECT_EQ(Run("return location.href;"), page_);
}

}  // namespace
}  // namespace Zerapet::Testing
