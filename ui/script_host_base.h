// The part every page host shares: the page operations of the dialog
// interface (slots 4 to 8) and script callback invocation, acting at once on
// the host's UI thread and carried there with a synchronous CrossThreadCall
// from any other thread. A host supplies the "...OnUiThread" operations.
#pragma once

#include <cstdint>
#include <future>
#include <span>
#include <string_view>
#include <thread>

#include "common/variant.h"
#include "platform/message_loop.h"
#include "ui/bs_dialog.h"
#include "ui/cross_thread_call.h"

namespace Zerapet::UI {

class ScriptHostBase : public IBSDialog {
 public:
  HResult CallScript(std::u16string_view name, std::span<const Variant> args,
                     Variant* result) final;
  HResult SetScriptVariable(std::u16string_view name, const Variant& value) final;
  HResult GetScriptVariable(std::u16string_view name, Variant& result) final;
  HResult ExecScript(std::u16string_view text) final;
  HResult CreateScriptObject(std::u16string_view class_name, ScriptObjectRef& object,
                             const ScriptObjectFiller& fill) final;

  // Invokes `callback` as the page expects a callback to be invoked: its
  // member "call" with the callback itself and `result`, so that the page
  // function runs as callback(result). Waits until it has returned.
  HResult InvokeCallback(const ScriptObjectRef& callback, const Variant& result);

  // Sends the request to the UI thread (or carries it out at once there)
  // and answers its result code.
  HResult SendCrossThreadCall(std::uint32_t code, CrossThreadCall* record);
  // The UI thread's handler of the request: E_FAIL for a missing record or
  // a code outside 1 to 6.
  HResult HandleCrossThreadCall(std::uint32_t code, CrossThreadCall* record);

  bool OnUiThread() const { return ui_loop_->BelongsToCurrentThread(); }
  Platform::MessageLoop& ui_loop() const { return *ui_loop_; }

 protected:
  // `ui_loop` is the message loop of the thread the page lives on; a host
  // that makes its UI thread itself passes it with SetUiLoop before the
  // host is used.
  explicit ScriptHostBase(Platform::MessageLoop* ui_loop = nullptr) : ui_loop_(ui_loop) {}
  void SetUiLoop(Platform::MessageLoop* ui_loop) { ui_loop_ = ui_loop; }

  // The operations themselves, always called on the UI thread.
  virtual HResult CallScriptOnUiThread(std::u16string_view name, std::span<const Variant> args,
                                       Variant* result) = 0;
  virtual HResult SetScriptVariableOnUiThread(std::u16string_view name, const Variant& value) = 0;
  virtual HResult GetScriptVariableOnUiThread(std::u16string_view name, Variant& result) = 0;
  virtual HResult ExecScriptOnUiThread(std::u16string_view text) = 0;
  // Constructs the page class and hands the object out (with `object`);
  // the base calls the filling callback.
  virtual HResult ConstructScriptObjectOnUiThread(std::u16string_view class_name,
                                                  ScriptObjectRef& object) = 0;
  virtual HResult InvokeCallbackOnUiThread(const ScriptObjectRef& callback,
                                           std::span<const Variant> args);

  // During an operation on the UI thread: the thread that asked for it.
  std::thread::id request_sender() const { return request_sender_; }
  // During an operation asked for by another thread: where the host may put
  // a future of work it has held back, for which the sender then waits
  // after the operation has answered (a page call the page cannot take
  // yet). Null when the UI thread itself asked.
  std::future<void>* held_back_slot() const { return held_back_; }

 private:
  HResult CreateScriptObjectOnUiThread(std::u16string_view class_name, ScriptObjectRef* object,
                                       const ScriptObjectFiller* fill);

  HResult HandleFrom(std::thread::id sender, std::future<void>* held_back, std::uint32_t code,
                     CrossThreadCall* record);

  Platform::MessageLoop* ui_loop_;
  std::thread::id request_sender_;          // touched on the UI thread only
  std::future<void>* held_back_ = nullptr;  // the same
};

}  // namespace Zerapet::UI
