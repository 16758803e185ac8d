#include "ui/headless_host.h"

#include <array>
#include <cstddef>
#include <future>
#include <utility>

#include "platform/message_loop.h"
#include "ui/script_errors.h"

namespace Zerapet::UI {

const std::vector<std::u16string>& HeadlessHost::StandardPageFunctions() {
  static const std::vector<std::u16string> kFunctions{
      u"setItemInfo",    u"setProgress",       u"setHtmlItemText", u"onKeyPlugged",
      u"onKeyUnplugged", u"onUpdateConfirmed", u"show_update",     u"hide_update"};
  return kFunctions;
}

HeadlessHost::HeadlessHost(CommandCallback command_callback)
    : external_(*this, std::move(command_callback)),
      known_(StandardPageFunctions().begin(), StandardPageFunctions().end()) {
  std::promise<Platform::MessageLoop*> loop_ready;
  auto loop_future = loop_ready.get_future();
  ui_thread_ = std::thread([&loop_ready] {
    Platform::MessageLoop& loop = Platform::MessageLoop::Current();
    loop_ready.set_value(&loop);
    loop.Run();
  });
  SetUiLoop(loop_future.get());
}

HeadlessHost::~HeadlessHost() {
  external_.WaitForTasks();
  ui_loop().PostQuit(0);
  ui_thread_.join();
}

WindowHandle HeadlessHost::GetWindowHandle() { return reinterpret_cast<WindowHandle>(this); }

HResult HeadlessHost::ResizeWindow(std::int32_t /*width*/, std::int32_t /*height*/) {
  return hresult::kOk;
}

void HeadlessHost::ScriptFunctionResult(std::u16string_view name, Variant result) {
  std::lock_guard lock(mutex_);
  scripted_.insert_or_assign(std::u16string(name), ScriptedAnswer{std::move(result)});
}

void HeadlessHost::ScriptFunctionError(std::u16string_view name, HResult error) {
  std::lock_guard lock(mutex_);
  scripted_.insert_or_assign(std::u16string(name), ScriptedAnswer{Variant(), error});
}

void HeadlessHost::AddKnownFunction(std::u16string_view name) {
  std::lock_guard lock(mutex_);
  known_.emplace(name);
}

void HeadlessHost::AddPageClass(std::u16string_view name, ScriptObjectFactory factory) {
  std::lock_guard lock(mutex_);
  classes_.insert_or_assign(std::u16string(name), std::move(factory));
}

std::vector<PageCall> HeadlessHost::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void HeadlessHost::ClearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

void HeadlessHost::SetRecording(bool on) {
  std::lock_guard lock(mutex_);
  recording_ = on;
}

void HeadlessHost::Record(PageCallKind kind, std::u16string_view name,
                          std::span<const Variant> args) {
  std::lock_guard lock(mutex_);
  if (!recording_) return;
  calls_.push_back(
      PageCall{kind, std::u16string(name), {args.begin(), args.end()}, request_sender()});
}

HResult HeadlessHost::PageInvoke(std::u16string_view method, std::span<const Variant> args,
                                 Variant& result) {
  HResult hr = hresult::kFail;
  ui_loop().Send([&] { hr = external_.Invoke(method, args, result); });
  return hr;
}

Variant HeadlessHost::Callc(const Variant& command, const Variant& a1, const Variant& a2,
                            const Variant& a3, const Variant& a4) {
  const std::array<Variant, 5> args{command, a1, a2, a3, a4};
  Variant result;
  PageInvoke(u"callc", args, result);
  return result;
}

void HeadlessHost::Asyncallc(const Variant& callback, const Variant& command, const Variant& a1,
                             const Variant& a2, const Variant& a3, const Variant& a4) {
  const std::array<Variant, 6> args{callback, command, a1, a2, a3, a4};
  Variant ignored;
  PageInvoke(u"asyncallc", args, ignored);
}

void HeadlessHost::Asyncalld(const Variant& callback, const Variant& command, const Variant& a1,
                             const Variant& a2, const Variant& a3, const Variant& a4) {
  const std::array<Variant, 6> args{callback, command, a1, a2, a3, a4};
  Variant ignored;
  PageInvoke(u"asyncalld", args, ignored);
}

HResult HeadlessHost::CallScriptOnUiThread(std::u16string_view name, std::span<const Variant> args,
                                           Variant* result) {
  ScriptedAnswer answer;
  {
    std::lock_guard lock(mutex_);
    const auto scripted = scripted_.find(name);
    if (scripted != scripted_.end()) {
      answer = scripted->second;
    } else if (!known_.contains(name)) {
      return kDispUnknownName;
    }
  }
  Record(PageCallKind::kCallFunction, name, args);
  if (Failed(answer.error)) return answer.error;
  if (result != nullptr) *result = std::move(answer.result);
  return hresult::kOk;
}

HResult HeadlessHost::SetScriptVariableOnUiThread(std::u16string_view name, const Variant& value) {
  Record(PageCallKind::kSetVariable, name, std::span<const Variant>(&value, 1));
  std::lock_guard lock(mutex_);
  globals_.insert_or_assign(std::u16string(name), value);
  return hresult::kOk;
}

HResult HeadlessHost::GetScriptVariableOnUiThread(std::u16string_view name, Variant& result) {
  {
    std::lock_guard lock(mutex_);
    const auto global = globals_.find(name);
    if (global == globals_.end()) return kDispUnknownName;
    result = global->second;
  }
  Record(PageCallKind::kGetVariable, name, {});
  return hresult::kOk;
}

HResult HeadlessHost::ExecScriptOnUiThread(std::u16string_view text) {
  Record(PageCallKind::kExecScript, text, {});
  return hresult::kOk;
}

HResult HeadlessHost::ConstructScriptObjectOnUiThread(std::u16string_view class_name,
                                                      ScriptObjectRef& object) {
  ScriptObjectFactory factory;
  {
    std::lock_guard lock(mutex_);
    const auto found = classes_.find(class_name);
    if (found == classes_.end()) return kDispUnknownName;
    factory = found->second;
  }
  Record(PageCallKind::kCreateObject, class_name, {});
  object = factory ? factory() : nullptr;
  return object ? hresult::kOk : kDispTypeMismatch;
}

HResult HeadlessHost::InvokeCallbackOnUiThread(const ScriptObjectRef& callback,
                                               std::span<const Variant> args) {
  // The callback itself is left out of the record (it is the first
  // argument); the record keeps only the values the page function sees.
  Record(PageCallKind::kInvokeCallback, u"call", args.empty() ? args : args.subspan(1));
  return ScriptHostBase::InvokeCallbackOnUiThread(callback, args);
}

}  // namespace Zerapet::UI
