/*
 * Runs Xvfb and, on request, openbox as child processes, and builds the environment that points
 * programs at that display. The server has to come first: the number it reports through a pipe
 * becomes the display name that openbox, the xprop probe and the environment all use. A failed
 * start leaves its reason in error_, which is what ok() looks at. Stop() ends the children in
 * reverse order and also serves as the destructor's work.
 */
#include "tests/support/gui/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace Zerapet::Testing {
namespace {

constexpr auto kStartDeadline = std::chrono::milliseconds(15000);

// Reads the display number Xvfb writes to its -displayfd descriptor ("12\n").
std::string ReadDisplayNumber(int fd, std::chrono::milliseconds deadline) {
  // The end is fixed once, so a number arriving in pieces cannot stretch the wait; each round
  // polls only for the time left.
  const auto end = std::chrono::steady_clock::now() + deadline;
  std::string text;
  char buffer[32];
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd watch{fd, POLLIN, 0};
    // A timeout (0) and an error such as an interrupting signal (-1) both return to the loop head,
    // where the clock decides.
    if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return {};
    text.append(buffer, static_cast<std::size_t>(n));
  }
  text.resize(text.find('\n'));
  return text;
}

}  // namespace

XDisplay::XDisplay(bool window_manager) {
  // If the server fails, openbox is not tried, so error_ keeps the server's reason.
  if (StartServer() && window_manager) StartWindowManager();
}

XDisplay::~XDisplay() { Stop(); }

bool XDisplay::StartServer() {
  int fds[2];
  // Close-on-exec keeps the pipe ends from leaking into other programs; Xvfb gets the write end as
  // descriptor 3.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return false;
  }
  SpawnOptions options;
  options.argv = {"Xvfb",         "-displayfd", "3",   "-screen", "0",
                  "1280x1024x24", "-nolisten",  "tcp", "-noreset"};
  options.silence_output = true;
  options.pass_descriptors = {{fds[1], 3}};
  server_ = ChildProcess::Start(options);
  // This copy must be closed before reading: while it is open, the read end sees no end of file
  // when Xvfb dies, and the wait would run its full 15 seconds.
  close(fds[1]);
  const std::string number = server_.started() ? ReadDisplayNumber(fds[0], kStartDeadline) : "";
  close(fds[0]);
  if (number.empty()) {
    error_ = server_.started() ? "Xvfb did not report its display" : "Xvfb could not start";
    server_.Stop();
    return false;
  }
  name_ = ":" + number;
  return true;
}

bool XDisplay::StartWindowManager() {
  SpawnOptions options;
  options.argv = {"openbox", "--sm-disable"};
  options.environment = {{"DISPLAY", name_}};
  options.silence_output = true;
  window_manager_ = ChildProcess::Start(options);
  if (!window_manager_.started()) {
    error_ = "openbox could not start";
    return false;
  }
  // A running process is not yet a working window manager, so this polls until the root window
  // names one.
  if (!WaitUntil([this] { return WindowManagerActive(); }, kStartDeadline)) {
    error_ = "openbox did not start managing windows";
    return false;
  }
  return true;
}

bool XDisplay::WindowManagerActive() const {
  const CommandResult result =
      RunCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, {{"DISPLAY", name_}});
  // The text is checked too, because xprop can succeed while reporting that the property is
  // absent.
  return result.ok() && result.out.find("window id #") != std::string::npos;
}

Environment XDisplay::ProgramEnvironment(Compositing compositing) const {
  Environment environment{
      {"DISPLAY", name_},
      {"GDK_BACKEND", "x11"},
      {"WEBKIT_DISABLE_COMPOSITING_MODE", compositing == Compositing::kOff ? "1" : "0"},
      {"NO_AT_BRIDGE", "1"}};
  // In sanitizer builds, leaks inside GTK's and WebKit's libraries are not ours, and
  // ThreadSanitizer cannot see the synchronisation inside those uninstrumented libraries
  // (it still checks every access our own code makes). A caller's own options win.
  if (std::getenv("LSAN_OPTIONS") == nullptr) {
    environment.emplace_back("LSAN_OPTIONS", "suppressions=" VLM_LSAN_SUPPRESSIONS);
  }
  if (std::getenv("TSAN_OPTIONS") == nullptr) {
    environment.emplace_back("TSAN_OPTIONS", "ignore_noninstrumented_modules=1");
  }
  return environment;
}

bool XDisplay::Stop() {
  // Any normal exit counts, whatever its code, and so does death by SIGTERM; an end by SIGKILL
  // does not.
  const auto ended_by_term = [](const ExitStatus& status) {
    return status.exited || status.signal == SIGTERM;
  };
  bool clean = true;
  // Stop() stands left of && so that it runs even when `clean` is already false.
  if (window_manager_.started()) clean = ended_by_term(window_manager_.Stop()) && clean;
  if (server_.started()) clean = ended_by_term(server_.Stop()) && clean;
  // Empty objects replace the ended children, so a later call, such as the destructor's, has
  // nothing left to stop.
  window_manager_ = ChildProcess();
  server_ = ChildProcess();
  return clean;
}

XDisplay& SharedXDisplay() {
  // Built once, even when threads race for it; a failed start is not retried, and later callers
  // see the same error.
  static const std::unique_ptr<XDisplay> display = std::make_unique<XDisplay>(true);
  return *display;
}

}  // namespace Zerapet::Testing
