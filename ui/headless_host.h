// A page host without a browser, for vlmctl and tests: its own UI thread
// runs a message loop, page calls are recorded and answered with results
// scripted beforehand, and its external object runs commands exactly as the
// window's does (callc on the UI thread, asyncallc on the queue, asyncalld
// on threads of their own).
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/variant.h"
#include "ui/external_object.h"
#include "ui/script_class_registry.h"
#include "ui/script_host_base.h"

namespace Zerapet::UI {

enum class PageCallKind {
  kCallFunction,
  kInvokeCallback,
  kSetVariable,
  kGetVariable,
  kExecScript,
  kCreateObject,
};

// One request that reached the page.
struct PageCall {
  PageCallKind kind = PageCallKind::kCallFunction;
  std::u16string name;  // function, global or class name; script text
  std::vector<Variant> args;
  std::thread::id sender;  // the thread that made the call
};

class HeadlessHost final : public ScriptHostBase {
 public:
  // The page functions native code calls, known to every headless page:
  // they answer empty unless scripted.
  static const std::vector<std::u16string>& StandardPageFunctions();

  explicit HeadlessHost(CommandCallback command_callback = {});
  // Waits for the tasks its page started, then ends the UI thread.
  ~HeadlessHost() override;
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  WindowHandle GetWindowHandle() override;
  HResult ResizeWindow(std::int32_t width, std::int32_t height) override;

  // --- The page's script, scripted beforehand -----------------------------
  // The function answers `result`.
  void ScriptFunctionResult(std::u16string_view name, Variant result);
  // The function fails (as a throwing page function does) with `error`.
  void ScriptFunctionError(std::u16string_view name, HResult error);
  // The function exists and answers empty. Functions neither scripted nor
  // known answer DISP_E_UNKNOWNNAME, and such calls are not recorded.
  void AddKnownFunction(std::u16string_view name);
  // A page class that CreateScriptObject can construct.
  void AddPageClass(std::u16string_view name, ScriptObjectFactory factory);

  // Every page call so far, in order.
  std::vector<PageCall> Calls() const;
  void ClearCalls();
  // Off: page calls are answered but not kept (long runs, benchmarks).
  void SetRecording(bool on);

  // --- The page's side: calls on window.external, made on the UI thread ---
  // Runs the external method on the UI thread and waits, as the page does.
  HResult PageInvoke(std::u16string_view method, std::span<const Variant> args, Variant& result);
  Variant Callc(const Variant& command, const Variant& a1 = {}, const Variant& a2 = {},
                const Variant& a3 = {}, const Variant& a4 = {});
  void Asyncallc(const Variant& callback, const Variant& command, const Variant& a1 = {},
                 const Variant& a2 = {}, const Variant& a3 = {}, const Variant& a4 = {});
  void Asyncalld(const Variant& callback, const Variant& command, const Variant& a1 = {},
                 const Variant& a2 = {}, const Variant& a3 = {}, const Variant& a4 = {});

  ExternalObject& external() { return external_; }
  std::thread::id ui_thread_id() const { return ui_thread_.get_id(); }
  // Waits until every asynchronous task the page started has been released.
  void WaitForTasks() { external_.WaitForTasks(); }

 protected:
  HResult CallScriptOnUiThread(std::u16string_view name, std::span<const Variant> args,
                               Variant* result) override;
  HResult SetScriptVariableOnUiThread(std::u16string_view name, const Variant& value) override;
  HResult GetScriptVariableOnUiThread(std::u16string_view name, Variant& result) override;
  HResult ExecScriptOnUiThread(std::u16string_view text) override;
  HResult ConstructScriptObjectOnUiThread(std::u16string_view class_name,
                                          ScriptObjectRef& object) override;
  HResult InvokeCallbackOnUiThread(const ScriptObjectRef& callback,
                                   std::span<const Variant> args) override;

 private:
  struct ScriptedAnswer {
    Variant result;
    HResult error = hresult::kOk;
  };

  void Record(PageCallKind kind, std::u16string_view name, std::span<const Variant> args);

  std::thread ui_thread_;
  ExternalObject external_;

  mutable std::mutex mutex_;
  std::map<std::u16string, ScriptedAnswer, std::less<>> scripted_;
  std::set<std::u16string, std::less<>> known_;
  std::map<std::u16string, Variant, std::less<>> globals_;
  std::map<std::u16string, ScriptObjectFactory, std::less<>> classes_;
  std::vector<PageCall> calls_;
  bool recording_ = true;
};

}  // namespace Zerapet::UI
