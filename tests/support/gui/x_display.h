// A private X display for end-to-end tests: Xvfb, optionally with openbox managing its
// windows (needed to iconify windows and to close them with Alt+F4).
#pragma once

#include <string>

#include "tests/support/gui/child_process.h"

namespace Zerapet::Testing {

// WebKit's accelerated compositing: off saves memory and start-up time, but WebDriver
// screenshots need it (without it the screenshot command never answers).
enum class Compositing { kOff, kOn };

class XDisplay {
 public:
  // Starts Xvfb on a free display number; with `window_manager`, also openbox, and waits
  // until it manages windows. Check ok() afterwards.
  explicit XDisplay(bool window_manager);
  ~XDisplay();  // stops openbox, then Xvfb
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // ":N", the value of DISPLAY for programs on this display.
  const std::string& name() const { return name_; }
  int server_pid() const { return server_.pid(); }
  int window_manager_pid() const { return window_manager_.pid(); }
  bool has_window_manager() const { return window_manager_.started(); }

  // The environment every program shown on this display gets: DISPLAY, the X11 backend,
  // WebKit's compositing mode, no accessibility bus, and sanitizer options for GTK's and
  // WebKit's libraries (lsan_suppressions.txt beside this file; ThreadSanitizer ignores
  // what happens inside uninstrumented libraries).
  Environment ProgramEnvironment(Compositing compositing = Compositing::kOff) const;

  // Whether a window manager has announced itself on the display (_NET_SUPPORTING_WM_CHECK).
  bool WindowManagerActive() const;

  // Ends openbox and Xvfb now; returns whether both ended by themselves on SIGTERM.
  bool Stop();

 private:
  bool StartServer();
  bool StartWindowManager();

  ChildProcess server_;
  ChildProcess window_manager_;
  std::string name_;
  std::string error_;
};

// One display with openbox for the whole test program, made on first use and stopped when
// the program ends. Check ok() before use.
XDisplay& SharedXDisplay();

}  // namespace Zerapet::Testing
