#include "ui/script_host_base.h"

#include <array>
#include <utility>

namespace Zerapet::UI {

HResult ScriptHostBase::SendCrossThreadCall(std::uint32_t code, CrossThreadCall* record) {
  const std::thread::id sender = std::this_thread::get_id();
  if (OnUiThread()) return HandleFrom(sender, nullptr, code, record);
  HResult answer = hresult::kFail;
  std::future<void> held_back;
  ui_loop_->Send([&] { answer = HandleFrom(sender, &held_back, code, record); });
  // The operation answered, but part of it waits for the page: the sender
  // goes on once that has run.
  if (held_back.valid()) held_back.wait();
  return answer;
}

HResult ScriptHostBase::HandleFrom(std::thread::id sender, std::future<void>* held_back,
                                   std::uint32_t code, CrossThreadCall* record) {
  // Requests nest (a page call made while one is carried out): the outer
  // sender is restored afterwards.
  const std::thread::id outer = std::exchange(request_sender_, sender);
  std::future<void>* const outer_slot = std::exchange(held_back_, held_back);
  const HResult answer = HandleCrossThreadCall(code, record);
  request_sender_ = outer;
  held_back_ = outer_slot;
  return answer;
}

HResult ScriptHostBase::HandleCrossThreadCall(std::uint32_t code, CrossThreadCall* record) {
  if (record == nullptr) return hresult::kFail;
  switch (static_cast<CrossThreadOperation>(code)) {
    case CrossThreadOperation::kCallScript:
      return CallScriptOnUiThread(record->name, record->args, record->value);
    case CrossThreadOperation::kInvokeCallback:
      return InvokeCallbackOnUiThread(record->target, record->args);
    case CrossThreadOperation::kSetScriptVariable:
      if (record->value == nullptr) return hresult::kPointer;
      return SetScriptVariableOnUiThread(record->name, *record->value);
    case CrossThreadOperation::kGetScriptVariable:
      if (record->value == nullptr) return hresult::kPointer;
      return GetScriptVariableOnUiThread(record->name, *record->value);
    case CrossThreadOperation::kExecScript:
      return ExecScriptOnUiThread(record->name);
    case CrossThreadOperation::kCreateScriptObject:
      return CreateScriptObjectOnUiThread(record->name, record->object, record->fill);
  }
  return hresult::kFail;
}

HResult ScriptHostBase::CallScript(std::u16string_view name, std::span<const Variant> args,
                                   Variant* result) {
  CrossThreadCall record;
  record.name = name;
  record.args = args;
  record.value = result;
  return SendCrossThreadCall(static_cast<std::uint32_t>(CrossThreadOperation::kCallScript),
                             &record);
}

HResult ScriptHostBase::SetScriptVariable(std::u16string_view name, const Variant& value) {
  Variant stored = value;  // the record carries one mutable value slot
  CrossThreadCall record;
  record.name = name;
  record.value = &stored;
  return SendCrossThreadCall(static_cast<std::uint32_t>(CrossThreadOperation::kSetScriptVariable),
                             &record);
}

HResult ScriptHostBase::GetScriptVariable(std::u16string_view name, Variant& result) {
  CrossThreadCall record;
  record.name = name;
  record.value = &result;
  return SendCrossThreadCall(static_cast<std::uint32_t>(CrossThreadOperation::kGetScriptVariable),
                             &record);
}

HResult ScriptHostBase::ExecScript(std::u16string_view text) {
  CrossThreadCall record;
  record.name = text;
  return SendCrossThreadCall(static_cast<std::uint32_t>(CrossThreadOperation::kExecScript),
                             &record);
}

HResult ScriptHostBase::CreateScriptObject(std::u16string_view class_name, ScriptObjectRef& object,
                                           const ScriptObjectFiller& fill) {
  CrossThreadCall record;
  record.name = class_name;
  record.object = &object;
  record.fill = &fill;
  return SendCrossThreadCall(static_cast<std::uint32_t>(CrossThreadOperation::kCreateScriptObject),
                             &record);
}

HResult ScriptHostBase::InvokeCallback(const ScriptObjectRef& callback, const Variant& result) {
  if (!callback) return hresult::kPointer;
  const std::array<Variant, 2> args{Variant::Dispatch(callback), result};
  CrossThreadCall record;
  record.target = callback;
  record.args = args;
  return SendCrossThreadCall(static_cast<std::uint32_t>(CrossThreadOperation::kInvokeCallback),
                             &record);
}

HResult ScriptHostBase::InvokeCallbackOnUiThread(const ScriptObjectRef& callback,
                                                 std::span<const Variant> args) {
  if (!callback) return hresult::kPointer;
  Variant ignored;
  return callback->Invoke(u"call", args, ignored);
}

HResult ScriptHostBase::CreateScriptObjectOnUiThread(std::u16string_view class_name,
                                                     ScriptObjectRef* object,
                                                     const ScriptObjectFiller* fill) {
  // A missing place for the object or a missing filling callback is a
  // programming error of the caller and fails the call.
  if (object == nullptr || fill == nullptr || !*fill) return hresult::kPointer;
  ScriptObjectRef created;
  const HResult hr = ConstructScriptObjectOnUiThread(class_name, created);
  if (Failed(hr)) return hr;
  *object = created;
  return (*fill)(created);
}

}  // namespace Zerapet::UI
