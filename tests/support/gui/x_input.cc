/*
 * Drives a display by running xdotool, xwininfo and xprop, one process per request, and picks the
 * answers out of their text. Requests go through Run, which sets DISPLAY and a time limit. The
 * object remembers only the display's name: focus, pointer position and held buttons live in the X
 * server, so one call's effect carries over to the next. Failures come back as false, an empty
 * optional or an empty list.
 */
#include "tests/support/gui/x_input.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace Zerapet::Testing {
namespace {

// Window 27262979 becomes "0x1a00003".
std::string HexId(XWindowId window) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", window);
  return text;
}

// Reads the decimal number at the start and ignores what follows, so "830\n" gives 830. Negative
// numbers parse; empty text, other text or a value too large for long gives nullopt.
std::optional<long> ParseNumber(std::string_view text) {
  long value = 0;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// The value after "label" on its line in xwininfo's report, e.g. "  Width: 830".
std::optional<long> FieldAfter(const std::string& report, const std::string& label) {
  const auto at = report.find(label);
  if (at == std::string::npos) return std::nullopt;
  const auto start = at + label.size();
  // On a last line without a newline, find returns npos; the length is then larger than what
  // remains, and substr cuts it to the end.
  return ParseNumber(std::string_view(report).substr(start, report.find('\n', start) - start));
}

}  // namespace

CommandResult XInput::Run(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  // The ten-second limit also bounds the --sync calls, which otherwise wait for the window to
  // react.
  return RunCommand(argv, {{"DISPLAY", display_}}, std::chrono::milliseconds(10000));
}

bool XInput::Key(const std::vector<std::string>& strokes) {
  // All strokes go in one xdotool call, in order, with a 30 ms delay.
  std::vector<std::string> args{"key", "--delay", "30"};
  args.insert(args.end(), strokes.begin(), strokes.end());
  return Run("xdotool", args).ok();
}

bool XInput::Focus(XWindowId window) {
  // windowactivate needs a window manager; windowfocus works on a bare server.
  if (Run("xdotool", {"windowactivate", "--sync", HexId(window)}).ok()) return true;
  return Run("xdotool", {"windowfocus", "--sync", HexId(window)}).ok();
}

bool XInput::Minimize(XWindowId window) {
  return Run("xdotool", {"windowminimize", "--sync", HexId(window)}).ok();
}

bool XInput::KeyToWindow(XWindowId window, const std::vector<std::string>& strokes) {
  // Without focus no key is sent, since it would land in whichever window has it.
  return Focus(window) && Key(strokes);
}

bool XInput::MouseMove(int x, int y) {
  // No --sync: it waits for a motion event, which never comes when the pointer is there
  // already. Later requests still reach the server after this one.
  return Run("xdotool", {"mousemove", std::to_string(x), std::to_string(y)}).ok();
}

bool XInput::ButtonDown(int x, int y, int button) {
  // mousedown takes no position and acts where the pointer is, so the move comes first and a
  // failed move prevents the press.
  return MouseMove(x, y) && Run("xdotool", {"mousedown", std::to_string(button)}).ok();
}

bool XInput::ButtonUp(int x, int y, int button) {
  return MouseMove(x, y) && Run("xdotool", {"mouseup", std::to_string(button)}).ok();
}

bool XInput::Click(int x, int y, int button) {
  return MouseMove(x, y) && Run("xdotool", {"click", std::to_string(button)}).ok();
}

bool XInput::Drag(int from_x, int from_y, int to_x, int to_y, int steps) {
  // Zero or a negative count becomes one move straight to the target.
  if (steps < 1) steps = 1;
  if (!ButtonDown(from_x, from_y)) return false;
  bool moved = true;
  for (int step = 1; step <= steps && moved; ++step) {
    // Each point is computed from the start, multiplying before dividing, so rounding does not add
    // up and the last step hits the target exactly: from 10 to 15 in two steps visits 12, then 15.
    moved =
        MouseMove(from_x + (to_x - from_x) * step / steps, from_y + (to_y - from_y) * step / steps);
  }
  // Release even after a failed move so that no button stays held on the display.
  return ButtonUp(to_x, to_y) && moved;
}

std::vector<XWindowId> XInput::Search(const std::vector<std::string>& criteria, bool only_visible) {
  std::vector<std::string> args{"search"};
  if (only_visible) args.push_back("--onlyvisible");
  args.insert(args.end(), criteria.begin(), criteria.end());
  // The exit status is not checked, because xdotool also reports failure when nothing matches; no
  // match and a failed run both give an empty list.
  const CommandResult result = Run("xdotool", args);
  std::vector<XWindowId> windows;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) {
    // xdotool prints one decimal id per line; lines that are not a positive number are skipped.
    if (const auto id = ParseNumber(line); id && *id > 0) {
      windows.push_back(static_cast<XWindowId>(*id));
    }
  }
  return windows;
}

std::vector<XWindowId> XInput::FindWindowsByPid(int pid, bool only_visible) {
  return Search({"--pid", std::to_string(pid)}, only_visible);
}

std::vector<XWindowId> XInput::FindWindowsByName(const std::string& pattern, bool only_visible) {
  return Search({"--name", pattern}, only_visible);
}

std::optional<XWindowId> XInput::WaitForWindowOfPid(int pid, std::chrono::milliseconds deadline) {
  std::optional<XWindowId> found;
  // The return value is not needed: `found` is filled by the lambda and stays empty if the
  // deadline passes. The search covers visible windows only, so one that exists but is not yet
  // mapped keeps the wait going.
  WaitUntil(
      [&] {
        const auto windows = FindWindowsByPid(pid);
        if (!windows.empty()) found = windows.front();
        return found.has_value();
      },
      deadline, std::chrono::milliseconds(50));
  return found;
}

std::optional<ScreenRect> XInput::WindowGeometry(XWindowId window) {
  const CommandResult result = Run("xwininfo", {"-id", HexId(window)});
  if (!result.ok()) return std::nullopt;
  // These can be negative when a window reaches past the left or top edge of the screen.
  const auto x = FieldAfter(result.out, "Absolute upper-left X:");
  const auto y = FieldAfter(result.out, "Absolute upper-left Y:");
  const auto width = FieldAfter(result.out, "Width:");
  const auto height = FieldAfter(result.out, "Height:");
  // One missing field discards the whole answer, so callers never get a partly filled rectangle.
  if (!x || !y || !width || !height) return std::nullopt;
  return ScreenRect{static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(*width),
                    static_cast<int>(*height)};
}

bool XInput::IsViewable(XWindowId window) {
  const CommandResult result = Run("xwininfo", {"-id", HexId(window)});
  // Viewable means that the window and its ancestors are mapped; a window covered by others still
  // counts.
  return result.ok() && result.out.find("Map State: IsViewable") != std::string::npos;
}

bool XInput::IsIconified(XWindowId window) {
  const CommandResult result = Run("xprop", {"-id", HexId(window), "WM_STATE"});
  // WM_STATE is written by the window manager, so without one this is false.
  return result.ok() && result.out.find("window state: Iconic") != std::string::npos;
}

std::optional<XWindowId> XInput::ActiveWindow() {
  const CommandResult result = Run("xdotool", {"getactivewindow"});
  if (!result.ok()) return std::nullopt;
  const auto id = ParseNumber(result.out);
  if (!id || *id <= 0) return std::nullopt;
  return static_cast<XWindowId>(*id);
}

std::optional<std::string> XInput::WindowName(XWindowId window) {
  const CommandResult result = Run("xdotool", {"getwindowname", HexId(window)});
  if (!result.ok()) return std::nullopt;
  std::string name = result.out;
  // Removes just the newline xdotool adds after the name.
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

}  // namespace Zerapet::Testing
