#include "ui/external_object.h"

#include <array>
#include <cstddef>

#include "ui/async_call_queue.h"
#include "ui/script_class_registry.h"
#include "ui/script_errors.h"

namespace Zerapet::UI {
namespace {

// Argument `index`, or the missing value when the caller left it out.
Variant ArgumentOrMissing(std::span<const Variant> args, std::size_t index) {
  return index < args.size() ? args[index] : Variant::Missing();
}

}  // namespace

ExternalObject::ExternalObject(ScriptHostBase& host, CommandCallback command_callback)
    : host_(host),
      command_callback_(std::make_shared<const CommandCallback>(std::move(command_callback))) {}

ExternalObject::~ExternalObject() { pending_->WaitUntilNone(); }

ScriptObjectRef ExternalObject::GetCom(const Variant& name) const {
  if (!name.is(VariantType::kBStr)) return nullptr;
  return ScriptClassRegistry::Instance().Create(name.bstr());
}

Variant ExternalObject::Callc(const Variant& command, const Variant& a1, const Variant& a2,
                              const Variant& a3, const Variant& a4) const {
  if (!*command_callback_) return {};
  return (*command_callback_)(&host_, command, a1, a2, a3, a4);
}

Model::ThreadParameterPtr ExternalObject::MakeTask(bool queued, const Variant& callback,
                                                   const Variant& command, const Variant& a1,
                                                   const Variant& a2, const Variant& a3,
                                                   const Variant& a4) {
  return Model::ThreadParameterPtr(
      new ExternalAsyncThread(queued, &host_, command_callback_, callback,
                              AsyncCallValues{command, a1, a2, a3, a4}, pending_));
}

void ExternalObject::Asyncallc(const Variant& callback, const Variant& command, const Variant& a1,
                               const Variant& a2, const Variant& a3, const Variant& a4) {
  AsyncCallQueue::Instance().Put(MakeTask(true, callback, command, a1, a2, a3, a4));
}

void ExternalObject::Asyncalld(const Variant& callback, const Variant& command, const Variant& a1,
                               const Variant& a2, const Variant& a3, const Variant& a4) {
  StartOnOwnThread(MakeTask(false, callback, command, a1, a2, a3, a4));
}

HResult ExternalObject::Invoke(std::u16string_view name, std::span<const Variant> args,
                               Variant& result) {
  std::array<Variant, 6> a;
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = ArgumentOrMissing(args, i);
  if (name == u"getCom") {
    const ScriptObjectRef object = GetCom(a[0]);
    result = object ? Variant::Dispatch(object) : Variant::Null();
  } else if (name == u"callc") {
    result = Callc(a[0], a[1], a[2], a[3], a[4]);
  } else if (name == u"asyncallc") {
    Asyncallc(a[0], a[1], a[2], a[3], a[4], a[5]);
    result = {};
  } else if (name == u"asyncalld") {
    Asyncalld(a[0], a[1], a[2], a[3], a[4], a[5]);
    result = {};
  } else {
    return kDispUnknownName;
  }
  return hresult::kOk;
}

}  // namespace Zerapet::UI
