/*
 * Drives a program through a WebKitWebDriver process started on a free loopback port. The
 * constructor starts the driver, polls /status until it answers and then opens one session; if a
 * step fails, the session id stays empty, error_ holds the reason, and later commands fail at once
 * with that text. Commands pass through Send, which turns transport failures, unreadable answers
 * and WebDriver errors into failed results, and the typed methods convert the value it unwraps.
 */
#include "tests/support/gui/webdriver_session.h"

#include <openssl/evp.h>

#include <cmath>
#include <filesystem>

#include "tests/support/gui/http_client.h"
#include "tests/support/gui/process_tree.h"
#include "tests/support/run_process.h"

namespace Zerapet::Testing {
namespace {

// Member name the WebDriver standard fixes for element references; FindElement and FindElements
// read the reference under it.
constexpr char kElementKey[] = "element-6066-11e4-a52e-4f735466cecf";
constexpr auto kCommandTimeout = std::chrono::milliseconds(60000);
// A screenshot takes under 2 s; without compositing the engine never answers.
constexpr auto kScreenshotTimeout = std::chrono::milliseconds(15000);

// Every 4 characters decode to 3 bytes, padding included, so the padding is cut off afterwards:
// "TWE=" decodes to 3 bytes, less 1 for the "=", leaving "Ma". Text whose length is not a multiple
// of 4 is refused before decoding.
std::optional<std::string> DecodeBase64(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t padding = 0;
  for (auto it = text.rbegin(); it != text.rend() && *it == '=' && padding < 2; ++it) ++padding;
  bytes.resize(static_cast<std::size_t>(length) - padding);
  return bytes;
}

template <typename T>
WdResult<T> Failure(std::string error) {
  return WdResult<T>{std::nullopt, std::move(error)};
}

// All four members must be numbers, or there is no rectangle at all. They may be fractional and
// are rounded to the nearest integer, halves away from zero: 10.5 becomes 11.
std::optional<ScreenRect> RectFromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  for (const char* key : {"x", "y", "width", "height"}) {
    if (!value.contains(key) || !value[key].is_number()) return std::nullopt;
  }
  const auto round = [&](const char* key) {
    return static_cast<int>(std::lround(value[key].get<double>()));
  };
  return ScreenRect{round("x"), round("y"), round("width"), round("height")};
}

// A failed answer keeps its own error text. get<T> throws when the JSON type does not fit, for
// instance null where a string is wanted; that becomes a failure quoting the answer.
template <typename T>
WdResult<T> Convert(const WdResult<Json>& answer) {
  if (!answer) return Failure<T>(answer.error);
  try {
    return WdResult<T>{answer->get<T>(), {}};
  } catch (const Json::exception&) {
    return Failure<T>(std::string("unexpected answer: ") + answer->dump());
  }
}

}  // namespace

// Follows JavaScript's idea of truth for JSON values: null, false, 0, NaN and "" are false. Arrays
// and objects are true even when empty, so a WaitUntil script that returns [] ends the wait.
bool Truthy(const Json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) {
    const double number = value.get<double>();
    return number != 0 && !std::isnan(number);
  }
  if (value.is_string()) return !value.get<std::string>().empty();
  return true;
}

WebDriverSession::WebDriverSession(const WebDriverOptions& options) : binary_(options.binary) {
  if (StartDriver(options)) CreateSession(options);
}

// The session goes first, because deleting it needs a driver that still answers. When no session
// was opened, DeleteSession sends nothing and only the driver is stopped.
WebDriverSession::~WebDriverSession() {
  DeleteSession();
  driver_.Stop();
}

bool WebDriverSession::StartDriver(const WebDriverOptions& options) {
  const int port = FreeLoopbackPort();
  if (port == 0) {
    error_ = "no free port";
    return false;
  }
  SpawnOptions spawn;
  spawn.argv = {"WebKitWebDriver", "--port=" + std::to_string(port)};
  spawn.environment = options.environment;
  driver_ = ChildProcess::Start(spawn);
  if (!driver_.started()) {
    error_ = "WebKitWebDriver could not start";
    return false;
  }
  base_url_ = "http://127.0.0.1:" + std::to_string(port);
  // The qualified name is needed because the member WaitUntil hides the free function. Each probe
  // has its own limit of 2 seconds, so one hanging request cannot use up the whole 15. A driver
  // that never gets ready is left for the destructor to stop.
  const bool ready = Testing::WaitUntil(
      [&] {
        const HttpReply reply =
            HttpRequest("GET", base_url_ + "/status", {}, std::chrono::milliseconds(2000));
        return reply.delivered && reply.status == 200;
      },
      std::chrono::milliseconds(15000));
  if (!ready) error_ = "WebKitWebDriver did not answer /status";
  return ready;
}

bool WebDriverSession::CreateSession(const WebDriverOptions& options) {
  Json args = Json::array({"--automation"});
  for (const auto& arg : options.args) args.push_back(arg);
  // The JSON library makes an object of a braced list when every element is a pair starting with a
  // string, and an array otherwise. The doubled braces are therefore significant: dropping a pair
  // turns an object into an array.
  const Json capabilities = {
      {"capabilities",
       {{"alwaysMatch",
         {{"webkitgtk:browserOptions", {{"binary", options.binary}, {"args", args}}}}}}}};
  const HttpReply reply =
      HttpRequest("POST", base_url_ + "/session", capabilities.dump(), options.start_deadline);
  // The process list is taken before anything is stopped, so it shows what the driver and its
  // children were waiting in when the request failed.
  if (!reply.delivered) {
    error_ = "session request failed: " + reply.transport_error +
             "; the driver's processes then:\n" + DescribeProcessTree(driver_.pid());
    return false;
  }
  // With exceptions turned off, a malformed body gives a discarded value, which fails the
  // is_object test below and is reported as a refusal with the raw body.
  const Json answer = Json::parse(reply.body, nullptr, false);
  const Json* id = nullptr;
  if (reply.status == 200 && answer.is_object() && answer.contains("value") &&
      answer["value"].is_object() && answer["value"].contains("sessionId")) {
    id = &answer["value"]["sessionId"];
  }
  if (id == nullptr || !id->is_string()) {
    error_ = "session refused: " + reply.body;
    return false;
  }
  session_id_ = id->get<std::string>();
  return true;
}

// Looks for the program among the driver's descendants by executable path, since the driver starts
// it and its pid is not reported here. Returns the first match, the one nearest the driver in the
// tree, or 0 when none is found.
int WebDriverSession::ProgramPid() const {
  if (!driver_.started()) return 0;
  std::error_code ec;
  // The exe links in /proc hold resolved paths, so symbolic links in the configured path must be
  // resolved before comparing.
  const auto wanted = std::filesystem::weakly_canonical(binary_, ec);
  for (const int pid : ProcessTree(driver_.pid())) {
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    // A process that has ended, or whose link may not be read, sets `ec` and is passed over.
    if (!ec && exe == wanted) return pid;
  }
  return 0;
}

// Only a POST carries `body`; other methods ignore it. `path` is appended to the session's URL,
// and an empty one addresses the session itself, as DeleteSession needs.
WdResult<Json> WebDriverSession::Send(const std::string& method, const std::string& path,
                                      const Json& body, std::chrono::milliseconds timeout) {
  if (session_id_.empty()) return Failure<Json>("no session: " + error_);
  const HttpReply reply = HttpRequest(method, base_url_ + "/session/" + session_id_ + path,
                                      method == "POST" ? body.dump() : std::string(), timeout);
  if (!reply.delivered) return Failure<Json>("no answer: " + reply.transport_error);
  const Json answer = Json::parse(reply.body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object() || !answer.contains("value")) {
    return Failure<Json>("unreadable answer (HTTP " + std::to_string(reply.status) +
                         "): " + reply.body);
  }
  const Json& value = answer["value"];
  if (reply.status != 200 || (value.is_object() && value.contains("error"))) {
    // Falls back when the member is missing or not a string. An HTTP 404 with error "no such
    // element" and message "x" reads "no such element: x"; with neither member it reads "HTTP 404:
    // ".
    const auto text = [&](const char* key, std::string fallback) {
      const bool present = value.is_object() && value.contains(key) && value[key].is_string();
      return present ? value[key].get<std::string>() : fallback;
    };
    return Failure<Json>(text("error", "HTTP " + std::to_string(reply.status)) + ": " +
                         text("message", ""));
  }
  return WdResult<Json>{value, {}};
}

// Applies the common 60-second limit. Screenshot and DeleteSession call Send directly because they
// use shorter ones.
WdResult<Json> WebDriverSession::Command(const std::string& method, const std::string& path,
                                         const Json& body) {
  return Send(method, path, body, kCommandTimeout);
}

// WebDriver runs the script as a function body, so it must use `return` to give a value;
// `arguments` reach it as arguments[0], arguments[1] and so on.
WdResult<Json> WebDriverSession::Execute(const std::string& script, const Json& arguments) {
  return Command("POST", "/execute/sync", {{"script", script}, {"args", arguments}});
}

// The driver adds a callback as the script's last argument and answers when the script calls it,
// or with an error once the script timeout runs out.
WdResult<Json> WebDriverSession::ExecuteAsync(const std::string& script, const Json& arguments) {
  return Command("POST", "/execute/async", {{"script", script}, {"args", arguments}});
}

// A script error does not end the wait; the script is simply run again at the next poll. Success
// returns the true value itself. At the deadline, a last run that gave a false value becomes a
// failure quoting that value, while a last run that failed is returned with its own error.
WdResult<Json> WebDriverSession::WaitUntil(const std::string& script,
                                           std::chrono::milliseconds deadline,
                                           std::chrono::milliseconds interval) {
  WdResult<Json> last = Failure<Json>("not run");
  const bool held = Testing::WaitUntil(
      [&] {
        last = Execute(script);
        return last.ok() && Truthy(*last);
      },
      deadline, interval);
  if (!held && last.ok()) return Failure<Json>("condition still false: " + last->dump());
  return last;
}

WdResult<std::string> WebDriverSession::FindElement(const std::string& css) {
  const auto answer = Command("POST", "/element", {{"using", "css selector"}, {"value", css}});
  if (!answer) return Failure<std::string>(answer.error);
  if (!answer->is_object() || !answer->contains(kElementKey) ||
      !(*answer)[kElementKey].is_string()) {
    return Failure<std::string>("no element reference: " + answer->dump());
  }
  return WdResult<std::string>{(*answer)[kElementKey].get<std::string>(), {}};
}

// No match is a success with an empty list, whereas FindElement fails in that case. Items without
// a string reference are skipped.
WdResult<std::vector<std::string>> WebDriverSession::FindElements(const std::string& css) {
  const auto answer = Command("POST", "/elements", {{"using", "css selector"}, {"value", css}});
  if (!answer) return Failure<std::vector<std::string>>(answer.error);
  std::vector<std::string> elements;
  for (const Json& item : *answer) {
    if (item.is_object() && item.contains(kElementKey) && item[kElementKey].is_string()) {
      elements.push_back(item[kElementKey].get<std::string>());
    }
  }
  return WdResult<std::vector<std::string>>{std::move(elements), {}};
}

// `element` is a reference from FindElement or FindElements, here and in the methods below. It
// belongs to the loaded document, so look elements up again after navigating.
WdResult<Json> WebDriverSession::Click(const std::string& element) {
  return Command("POST", "/element/" + element + "/click");
}

WdResult<std::string> WebDriverSession::ElementText(const std::string& element) {
  return Convert<std::string>(Command("GET", "/element/" + element + "/text"));
}

// Reads the attribute from the markup, with null when it is absent. ElementProperty reads the live
// DOM property instead, such as text typed into an input since the page loaded.
WdResult<Json> WebDriverSession::ElementAttribute(const std::string& element,
                                                  const std::string& name) {
  return Command("GET", "/element/" + element + "/attribute/" + name);
}

WdResult<Json> WebDriverSession::ElementProperty(const std::string& element,
                                                 const std::string& name) {
  return Command("GET", "/element/" + element + "/property/" + name);
}

// By the WebDriver standard these are CSS pixels relative to the document, not screen positions,
// although the result type is ScreenRect. WindowRect gives the window's place on the screen.
WdResult<ScreenRect> WebDriverSession::ElementRect(const std::string& element) {
  const auto answer = Command("GET", "/element/" + element + "/rect");
  if (!answer) return Failure<ScreenRect>(answer.error);
  const auto rect = RectFromJson(*answer);
  if (!rect) return Failure<ScreenRect>("unexpected answer: " + answer->dump());
  return WdResult<ScreenRect>{*rect, {}};
}

WdResult<bool> WebDriverSession::IsDisplayed(const std::string& element) {
  return Convert<bool>(Command("GET", "/element/" + element + "/displayed"));
}

WdResult<ScreenRect> WebDriverSession::WindowRect() {
  const auto answer = Command("GET", "/window/rect");
  if (!answer) return Failure<ScreenRect>(answer.error);
  const auto rect = RectFromJson(*answer);
  if (!rect) return Failure<ScreenRect>("unexpected answer: " + answer->dump());
  return WdResult<ScreenRect>{*rect, {}};
}

// The compositing hint is added to every failure, because a request that simply times out gives no
// clue of its own.
WdResult<std::string> WebDriverSession::Screenshot() {
  const auto encoded =
      Convert<std::string>(Send("GET", "/screenshot", Json::object(), kScreenshotTimeout));
  if (!encoded) {
    return Failure<std::string>(encoded.error +
                                " (screenshots need the program started with compositing on)");
  }
  auto bytes = DecodeBase64(*encoded);
  if (!bytes) return Failure<std::string>("screenshot is not base64");
  return WdResult<std::string>{std::move(*bytes), {}};
}

WdResult<std::string> WebDriverSession::Title() {
  return Convert<std::string>(Command("GET", "/title"));
}

WdResult<std::string> WebDriverSession::Url() {
  return Convert<std::string>(Command("GET", "/url"));
}

WdResult<Json> WebDriverSession::Navigate(const std::string& url) {
  return Command("POST", "/url", {{"url", url}});
}

// Both limits are sent in milliseconds. The HTTP request behind a script or page load still gives
// up after kCommandTimeout, so a limit above 60 seconds gains nothing.
WdResult<Json> WebDriverSession::SetTimeouts(std::chrono::milliseconds script,
                                             std::chrono::milliseconds page_load) {
  return Command("POST", "/timeouts",
                 {{"script", script.count()}, {"pageLoad", page_load.count()}});
}

WdResult<Json> WebDriverSession::DeleteSession() {
  if (session_id_.empty()) return Failure<Json>("no session");
  auto answer = Send("DELETE", "", Json::object(), std::chrono::milliseconds(15000));
  // Cleared whatever the answer was, so later commands fail at once and the destructor does not
  // send a second request.
  session_id_.clear();
  return answer;
}

}  // namespace Zerapet::Testing
