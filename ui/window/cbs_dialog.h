// The browser dialog: a frameless window holding one web view that shows the
// program's page, with the page's window.external (ExternalObject) and the
// native side of the script bridge (bridge_script.h describes the bridge).
// Made by CreateBSDialog (ui/bs_dialog_factory.h); used on the UI thread (the
// process's main thread, which runs GTK), except the page operations, which
// ScriptHostBase carries over from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/webview/web_view_window.h"
#include "ui/bs_dialog_factory.h"
#include "ui/external_object.h"
#include "ui/script_host_base.h"
#include "ui/window/bridge_script.h"

namespace Zerapet::UI {

// E_PENDING: a page call that wants an answer was made while the page is
// blocked in a synchronous call; it cannot be answered (see CBSDialog).
inline constexpr HResult kPagePending = static_cast<HResult>(0x8000000Au);

// Opens the address of a refused new-window request (default:
// System::OpenUrlInIE).
using NewWindowOpener = std::function<void(std::u16string_view url)>;
void SetNewWindowOpener(NewWindowOpener opener);

// Before the first dialog: let WebDriver sessions drive the window.
void EnableWebAutomation(bool enabled);

// The registered message "AssistantNotify": there are no window messages
// here, so the notice is posted to the dialog's UI thread and handed to its
// message callback (kNoticeAssistantNotify, word, value) there. Any thread;
// nothing happens for dialogs not made by CreateBSDialog.
void PostAssistantNotify(IBSDialog& dialog, std::uintptr_t word, std::intptr_t value);

// Minimizes, maximizes or restores the window of an open dialog (for
// commands such as "minimize"); false when no open dialog has that window.
// UI thread.
enum class WindowState { kMinimized, kMaximized, kRestored };
bool SetDialogWindowState(WindowHandle window, WindowState state);

class CBSDialog final : public ScriptHostBase {
 public:
  // Builds the window and starts loading the page; IsCreated() tells
  // whether the window could be made.
  explicit CBSDialog(const DialogCreateParams& params);
  ~CBSDialog() override;
  CBSDialog(const CBSDialog&) = delete;
  CBSDialog& operator=(const CBSDialog&) = delete;

  bool IsCreated() const { return window_ != nullptr; }

  WindowHandle GetWindowHandle() override;
  HResult ResizeWindow(std::int32_t width, std::int32_t height) override;

  // Destroys the window (if not yet) as a close does not: no notice.
  void DestroyWindow();
  void SetWindowState(WindowState state);
  void PostNotice(std::uint32_t message, std::uintptr_t word, std::intptr_t value);

  // The remembered (normalised) address of the current page.
  const std::string& page_address() const { return page_address_; }

 protected:
  HResult CallScriptOnUiThread(std::u16string_view name, std::span<const Variant> args,
                               Variant* result) override;
  HResult SetScriptVariableOnUiThread(std::u16string_view name, const Variant& value) override;
  HResult GetScriptVariableOnUiThread(std::u16string_view name, Variant& result) override;
  HResult ExecScriptOnUiThread(std::u16string_view text) override;
  HResult ConstructScriptObjectOnUiThread(std::u16string_view class_name,
                                          ScriptObjectRef& object) override;

 private:
  friend class PageObject;

  // --- page calls ---------------------------------------------------------
  // Runs one page operation and decodes its answer. While the page is
  // blocked in a synchronous call (callc) no answer can come: the call is
  // queued to run right after the synchronous call returns, and the caller
  // gets E_PENDING when it wanted an answer, S_OK otherwise.
  // `ran_later` (may be null): when a call that wants no answer is held
  // back, it gets a future that becomes ready once the call has run in the
  // page (or can run no more: the window is gone).
  HResult RunPageOperation(PageOperation operation, std::u16string_view name, long long target,
                           std::span<const Variant> args, Variant* result, bool wants_answer,
                           std::future<void>* ran_later = nullptr);
  void FlushDeferredScripts();
  // Runs one page call and waits for its answer: through the document's
  // page-call function, and self-contained where the document has none.
  Platform::ScriptResult EvaluatePageCall(PageOperation operation, std::string_view name,
                                          long long target, const std::string& args_json);
  std::string EncodeArguments(std::span<const Variant> args);
  Variant DecodeValue(const nlohmann::json& value);
  void ReleasePageObject(long long id);

  // --- the bridge ---------------------------------------------------------
  Platform::SchemeResponse OnSchemeRequest(const Platform::SchemeRequest& request);
  Platform::SchemeResponse ServeResource(const Platform::SchemeRequest& request) const;
  Platform::SchemeResponse AnswerBridgeCall(const Platform::SchemeRequest& request);
  void OnBridgeMessage(const std::string& message);
  void OnWindowMessage(const std::string& message);
  // The message or request comes from the trusted top-level document: the
  // page shown is trusted and `key` is this window's bridge key.
  bool FromTrustedDocument(std::string_view key) const;

  // --- window events ------------------------------------------------------
  bool OnNavigation(const Platform::NavigationRequest& request);
  void OnNewWindow(const std::string& uri);
  void OnLoadFinished(const std::string& uri);
  void OnCloseRequest();
  void OnDestroyed();
  void OnElementClick(const std::string& id);
  void ShowMenu();

  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // weak in proxies and posts
  WindowHandle window_handle_ = 0;                         // set once; read from any thread
  Platform::MessageLoop* loop_;
  CommandCallback command_callback_;
  std::function<void(IBSDialog&, std::uint32_t, std::uintptr_t, std::intptr_t)> message_callback_;
  std::function<const PopupMenu*(IBSDialog&)> menu_callback_;
  const PopupMenu* menu_ = nullptr;
  ResourceFinder resources_;
  std::int32_t max_width_ = 0;
  std::int32_t max_height_ = 0;
  std::int32_t sizing_mode_ = kSizingResizable;
  bool framed_ = false;

  std::string page_address_;
  std::unique_ptr<ExternalObject> external_;
  std::unique_ptr<Platform::WebViewWindow> window_;
  const std::string bridge_key_ = MakeBridgeKey();
  int sync_depth_ = 0;  // synchronous page calls in progress
  // Page calls made during a synchronous call; run when it has returned.
  // `ran` (may be null) is set once the call has run; dropped unset when the
  // window goes, which wakes whoever waits for it.
  struct DeferredScript {
    std::string script;
    std::shared_ptr<std::promise<void>> ran;
  };
  std::deque<DeferredScript> deferred_scripts_;
  std::map<long long, ScriptObjectRef> native_objects_;  // handed to the page
  long long next_native_id_ = 1;
  bool left_list_ = false;
};

}  // namespace Zerapet::UI
