// A WebDriver client for programs built on WebKitGTK: starts WebKitWebDriver on a free
// port, opens a session that starts the program with "--automation", and offers the
// commands end-to-end tests use. Failures come back as values, never as exceptions.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/gui/child_process.h"
#include "tests/support/gui/geometry.h"

namespace Zerapet::Testing {

using Json = nlohmann::json;

// A command's answer: a value, or the reason there is none.
template <typename T>
struct WdResult {
  std::optional<T> value;
  std::string error;  // "<WebDriver error code>: <message>" or a transport failure

  bool ok() const { return value.has_value(); }
  explicit operator bool() const { return ok(); }
  const T& operator*() const { return *value; }
  const T* operator->() const { return &*value; }
};

struct WebDriverOptions {
  std::string binary;             // the program, an absolute path
  std::vector<std::string> args;  // passed after "--automation"
  // Environment of WebKitWebDriver, which starts the program with its own environment:
  // DISPLAY, VLM_ROOT and the like go here.
  Environment environment;
  std::chrono::milliseconds start_deadline{60000};
};

class WebDriverSession {
 public:
  explicit WebDriverSession(const WebDriverOptions& options);
  ~WebDriverSession();  // deletes the session (closing the program), then stops the driver
  WebDriverSession(const WebDriverSession&) = delete;
  WebDriverSession& operator=(const WebDriverSession&) = delete;

  bool ok() const { return !session_id_.empty(); }
  const std::string& error() const { return error_; }
  int driver_pid() const { return driver_.pid(); }
  // The program the driver started (found among the driver's descendants); 0 if none.
  int ProgramPid() const;

  // Any command: `method` "GET", "POST" or "DELETE", `path` below /session/{id}.
  WdResult<Json> Command(const std::string& method, const std::string& path,
                         const Json& body = Json::object());

  // Runs a function body in the page; `arguments` are its arguments. The async form
  // finishes when the script calls its last argument (the callback).
  WdResult<Json> Execute(const std::string& script, const Json& arguments = Json::array());
  WdResult<Json> ExecuteAsync(const std::string& script, const Json& arguments = Json::array());
  // Polls a script until it returns a truthy value or the deadline passes; the last answer.
  WdResult<Json> WaitUntil(const std::string& script, std::chrono::milliseconds deadline,
                           std::chrono::milliseconds interval = std::chrono::milliseconds(50));

  // Elements by CSS selector; an element is its WebDriver reference.
  WdResult<std::string> FindElement(const std::string& css);
  WdResult<std::vector<std::string>> FindElements(const std::string& css);
  WdResult<Json> Click(const std::string& element);
  WdResult<std::string> ElementText(const std::string& element);
  WdResult<Json> ElementAttribute(const std::string& element, const std::string& name);
  WdResult<Json> ElementProperty(const std::string& element, const std::string& name);
  WdResult<ScreenRect> ElementRect(const std::string& element);
  WdResult<bool> IsDisplayed(const std::string& element);

  WdResult<ScreenRect> WindowRect();
  // PNG bytes of the page's viewport. Needs the program started with Compositing::kOn.
  WdResult<std::string> Screenshot();
  WdResult<std::string> Title();
  WdResult<std::string> Url();
  WdResult<Json> Navigate(const std::string& url);
  WdResult<Json> SetTimeouts(std::chrono::milliseconds script, std::chrono::milliseconds page_load);

  // Ends the session (the driver closes the program's view); done by the destructor too.
  WdResult<Json> DeleteSession();

 private:
  bool StartDriver(const WebDriverOptions& options);
  bool CreateSession(const WebDriverOptions& options);
  WdResult<Json> Send(const std::string& method, const std::string& path, const Json& body,
                      std::chrono::milliseconds timeout);

  ChildProcess driver_;
  std::string base_url_;
  std::string session_id_;
  std::string binary_;
  std::string error_;
};

// Whether a script's answer counts as true the way JavaScript would see it.
bool Truthy(const Json& value);

}  // namespace Zerapet::Testing
