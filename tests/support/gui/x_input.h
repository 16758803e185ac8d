// Real X input and window facts on a test display, through xdotool, xwininfo and xprop:
// keys and mouse events reach programs exactly as a user's would (through the window's
// own key handlers, unlike WebDriver's key actions).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/gui/child_process.h"
#include "tests/support/gui/geometry.h"

namespace Zerapet::Testing {

using XWindowId = unsigned long;

class XInput {
 public:
  explicit XInput(std::string display) : display_(std::move(display)) {}

  // Presses and releases keys in xdotool's notation, e.g. "F5", "ctrl+p", "alt+F4",
  // "Return"; each argument is one key stroke. They go to the focused window.
  bool Key(const std::vector<std::string>& strokes);
  // Gives `window` the input focus (activating it through the window manager when there
  // is one), then sends the strokes.
  bool KeyToWindow(XWindowId window, const std::vector<std::string>& strokes);
  bool Focus(XWindowId window);
  // Asks the window manager to iconify the window, as its minimize button would.
  bool Minimize(XWindowId window);

  bool MouseMove(int x, int y);
  bool ButtonDown(int x, int y, int button = 1);
  bool ButtonUp(int x, int y, int button = 1);
  bool Click(int x, int y, int button = 1);
  // Presses button 1 at `from`, moves in `steps` steps to `to` and releases there.
  bool Drag(int from_x, int from_y, int to_x, int to_y, int steps = 10);

  // Windows whose _NET_WM_PID is `pid` (only mapped ones when `only_visible`).
  std::vector<XWindowId> FindWindowsByPid(int pid, bool only_visible = true);
  // Windows whose name matches the regular expression `pattern`.
  std::vector<XWindowId> FindWindowsByName(const std::string& pattern, bool only_visible = true);
  // Waits until `pid` shows a window; the first one found.
  std::optional<XWindowId> WaitForWindowOfPid(int pid, std::chrono::milliseconds deadline);
  int WindowCountOfPid(int pid) { return static_cast<int>(FindWindowsByPid(pid).size()); }

  // Position (root coordinates of the client area) and size of a window.
  std::optional<ScreenRect> WindowGeometry(XWindowId window);
  bool IsViewable(XWindowId window);
  // Whether the window manager has iconified (minimized) the window: WM_STATE Iconic.
  bool IsIconified(XWindowId window);
  std::optional<XWindowId> ActiveWindow();
  std::optional<std::string> WindowName(XWindowId window);

 private:
  CommandResult Run(const std::string& program, const std::vector<std::string>& args);
  std::vector<XWindowId> Search(const std::vector<std::string>& criteria, bool only_visible);

  std::string display_;
};

}  // namespace Zerapet::Testing
