// A fresh VlmAssistant for each end-to-end test: its own environment root with the demo
// configuration, its own runtime folder (so single-instance locks never meet), a recording
// xdg-open first in PATH, and the real program driven by WebDriver on the shared display.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/gui/child_process.h"
#include "tests/support/gui/webdriver_session.h"
#include "tests/support/gui/x_display.h"
#include "tests/support/gui/x_input.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {

// Generous: two cores may be busy with other builds and tests.
inline constexpr std::chrono::milliseconds kDeadline{30000};
// How long LetQuietPeriodPass() waits.
inline constexpr std::chrono::milliseconds kQuietPeriod{500};

inline constexpr const char* kSettingsKey = "HKCU\\Software\\Zerapet\\VlmAssistant\\Settings";

// The built-in page has bound its buttons and started once jQuery's ready handlers have run.
inline constexpr const char* kPageReady =
    "return document.readyState === 'complete' && !!window.jQuery && jQuery.isReady === true;";

// Gives something that must NOT happen the chance to happen anyway.
void LetQuietPeriodPass();

class AssistantTest : public ::testing::Test {
 protected:
  AssistantTest();

  // A fresh root whose "ConfigUrl" is the demo document without its update offer; with
  // `make_root_` false the root is left unmade, for a test that makes its own.
  void SetUp() override;
  // Ends the program (deleting the session) and checks that it is gone.
  void TearDown() override;

  std::string Root() const { return (temp_ / "root").string(); }

  // `type` is "REG_SZ" or "REG_DWORD".
  void SetSetting(const std::string& name, const std::string& type, const std::string& data);
  // "REG_SZ    text" or "REG_DWORD    0x2" as vlmctl lists the value; nothing when missing.
  std::optional<std::string> Setting(const std::string& name);
  // The settings of a check that needs no guide: not the first start, "other" user.
  void PresetOtherUser();

  // What the program is started with: the display's environment, the runtime folder and
  // PATH with the recording xdg-open first.
  Environment ProgramEnvironment() const;

  // Starts VlmAssistant under WebDriver, finds its window and waits until `ready` (a script)
  // holds; by default until the built-in page is ready. Check with ASSERT_NO_FATAL_FAILURE.
  void StartSession(const std::string& ready = kPageReady);
  WebDriverSession& session() { return *session_; }
  XWindowId window() const { return window_; }
  int program_pid() const { return program_pid_; }
  // Deletes the session and waits until the program has ended.
  void EndSession();

  // Runs `script` (a function body) and answers its value; a failed call fails the test
  // and answers null.
  Json Run(const std::string& script, const Json& arguments = Json::array());
  // Waits until `script` answers a truthy value.
  bool WaitFor(const std::string& script, std::chrono::milliseconds deadline = kDeadline);
  // The text of the element with the id; empty when there is none.
  std::string TextOf(const std::string& id);
  bool WaitForText(const std::string& id, const std::string& text);
  // The state text of a result row (its "span2").
  std::string StateOf(const std::string& row);
  // Whether "do_check" for the item answers anything; a row whose check answers nothing
  // stays "未检测".
  bool ItemCheckAnswers(int index);
  // Where the first element matching the CSS selector is on the screen.
  std::optional<ScreenRect> ScreenRectOf(const std::string& selector);
  // A real click (xdotool) at the centre of the first element matching the selector.
  bool ClickForReal(const std::string& selector, int button = 1);
  // Waits until the full check has ended ("检测完成" in status_check).
  bool WaitForCheckEnd();

  // The addresses the recording xdg-open was given, one a line.
  std::string OpenedAddresses() const;

  XDisplay& display_;
  XInput input_;
  TempDir temp_;
  bool make_root_ = true;

 private:
  std::unique_ptr<WebDriverSession> session_;
  XWindowId window_ = 0;
  int program_pid_ = 0;
};

// Whether the process is gone (ended or a zombie).
bool ProcessGone(int pid);

// A folder served over HTTP on the loopback interface (Python's http.server), for pages
// and frames from "the network".
struct StaticServer {
  ChildProcess process;
  std::string address;  // "http://127.0.0.1:PORT/"
};

// How the server sends a file: in `pieces` parts of about equal size, with `pause`
// after each part but the last, so that a download's progress can be watched.
struct ServePace {
  int pieces = 1;
  std::chrono::milliseconds pause{0};
};

// Serves `folder`; `scratch` is a folder of the test where the port is handed over.
// Nothing when the server does not start.
std::optional<StaticServer> ServeFolder(const std::filesystem::path& folder,
                                        const std::filesystem::path& scratch, ServePace pace = {});

}  // namespace Zerapet::Testing
