// A frameless top-level window holding one web view (GTK 3 and WebKitGTK
// underneath, none of their types here). Everything in this header is used on
// the process's main thread, the one that runs GLib's default context.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zerapet::Platform {

// Keys the window reports; other keys come as kOther or as a character.
enum class WindowKey { kOther, kCharacter, kEscape, kReturn, kF1, kF5, kLeft, kRight };

struct KeyPress {
  WindowKey key = WindowKey::kOther;
  char32_t character = 0;  // kCharacter: the key's character, lower-case
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
};

enum class NavigationKind { kLinkClicked, kFormSubmitted, kBackForward, kReload, kOther };

struct NavigationRequest {
  std::string uri;
  NavigationKind kind = NavigationKind::kOther;
  bool main_frame = true;
};

// A request of the custom scheme sent by this window's view.
struct SchemeRequest {
  std::string uri;
  std::string path;      // the address' path, percent-decoded
  std::string method;    // "GET", "POST", ...
  std::string body;      // the request body (POST)
  std::string page_uri;  // the view's current page address
};

struct SchemeResponse {
  int status = 200;  // anything but 200 finishes the request with an error
  std::string mime_type;
  std::string body;
};

// The result of running script in the page: the value as text (JSON when the
// script answers a string of JSON), or the error message.
struct ScriptResult {
  bool ok = false;
  std::string value;  // the string value of the script's answer
  std::string error;  // when not ok
};

struct WebViewWindowEvents {
  // Answers true to let the navigation proceed.
  std::function<bool(const NavigationRequest&)> on_navigation;
  // A request for a new window (link target, window.open); always refused.
  std::function<void(const std::string& uri)> on_new_window;
  std::function<void(const std::string& uri)> on_load_finished;
  // Key-down before the page sees it: true swallows the key.
  std::function<bool(const KeyPress&)> on_key_down;
  // True: show the engine's menu cut to Copy; false: no menu.
  std::function<bool(bool over_selection)> on_context_menu;
  // The user asked to close the window (Alt+F4, the window manager).
  std::function<void()> on_close_request;
  // The window has been destroyed (by anyone).
  std::function<void()> on_destroyed;
  // A script message (handler name, the message's string value).
  std::function<void(const std::string& handler, const std::string& message)> on_script_message;
  // Requests of the custom scheme coming from this window's view.
  std::function<SchemeResponse(const SchemeRequest&)> on_scheme_request;
};

struct WebViewWindowOptions {
  std::uintptr_t owner = 0;  // NativeHandle() of the owner window, or 0
  std::string title;
  bool decorated = false;
  bool resizable = true;
  int width = 0;
  int height = 0;
};

struct PopupMenuItem {
  std::uint32_t id = 0;
  std::string label;
};

class WebViewWindow {
 public:
  // The custom scheme every window's view serves through on_scheme_request.
  static constexpr std::string_view kScheme = "res";

  // Before the first window: allow remote control (WebDriver). The view of
  // the newest window is handed to an automation session.
  static void EnableAutomation(bool enabled);
  // False when no display can be opened.
  static bool InitializeToolkit();
  // Waits for the next event of the main thread's context and dispatches it,
  // whatever quit request is pending (a nested loop that must take sent
  // tasks). Main thread only.
  static void IterateMainContext();

  // Null when the toolkit cannot be initialised.
  static std::unique_ptr<WebViewWindow> Create(const WebViewWindowOptions& options,
                                               WebViewWindowEvents events);
  virtual ~WebViewWindow() = default;

  virtual void LoadUri(const std::string& uri) = 0;
  virtual std::string Uri() const = 0;
  // Script injected at document start into the main frame of pages whose
  // address matches `allow_list` (patterns such as "file:///*"; empty: all).
  virtual void AddUserScript(const std::string& source,
                             const std::vector<std::string>& allow_list) = 0;
  virtual void AddScriptMessageHandler(const std::string& name) = 0;
  // Runs `script` in the page; `done` gets its answer (not called when the
  // window is gone first).
  virtual void EvaluateScript(const std::string& script,
                              std::function<void(const ScriptResult&)> done) = 0;
  // Runs `script` and pumps the main context until the answer is there.
  virtual ScriptResult EvaluateScriptAndWait(const std::string& script) = 0;

  // Starts moving the window with the last mouse press on the view.
  virtual void BeginMoveDrag() = 0;
  virtual void Minimize() = 0;
  virtual void Maximize() = 0;
  virtual void Restore() = 0;
  virtual bool Resize(int width, int height) = 0;
  virtual std::pair<int, int> Size() const = 0;
  virtual void Centre() = 0;
  virtual void Show() = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // PNG (or other picture) bytes.
  virtual bool SetIcon(std::string_view picture) = 0;
  // Shows a menu at the pointer; `chosen` gets the id of the item chosen.
  virtual void PopupMenu(const std::vector<PopupMenuItem>& items,
                         std::function<void(std::uint32_t id)> chosen) = 0;
  virtual void Destroy() = 0;
  virtual bool IsDestroyed() const = 0;
  // The window's identity: the address of its GtkWindow, which code of
  // platform/ may use as such (an owner for dialogs); 0 never. Any thread.
  virtual std::uintptr_t NativeHandle() const = 0;
};

}  // namespace Zerapet::Platform
