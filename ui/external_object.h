// The page's window.external: one synchronous and two asynchronous ways to
// run a command, and the creation of the program's script objects.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "common/variant.h"
#include "ui/external_async_thread.h"
#include "ui/script_host_base.h"

namespace Zerapet::UI {

class ExternalObject final : public IScriptObject {
 public:
  // `host` is the dialog the page lives in; commands run through
  // `command_callback` (none: "callc" answers empty and tasks run nothing).
  ExternalObject(ScriptHostBase& host, CommandCallback command_callback);
  // Waits until every task it started has been released.
  ~ExternalObject() override;
  ExternalObject(const ExternalObject&) = delete;
  ExternalObject& operator=(const ExternalObject&) = delete;

  // "getCom": a script object of a class the program provides, or null.
  ScriptObjectRef GetCom(const Variant& name) const;
  // "callc": runs the command at once on the calling (UI) thread.
  Variant Callc(const Variant& command, const Variant& a1, const Variant& a2, const Variant& a3,
                const Variant& a4) const;
  // "asyncallc": puts the command on the process's AsyncCallQueue.
  void Asyncallc(const Variant& callback, const Variant& command, const Variant& a1,
                 const Variant& a2, const Variant& a3, const Variant& a4);
  // "asyncalld": runs the command on a new thread of its own.
  void Asyncalld(const Variant& callback, const Variant& command, const Variant& a1,
                 const Variant& a2, const Variant& a3, const Variant& a4);

  // The methods by their script names; arguments not given arrive as
  // missing. An unknown name answers DISP_E_UNKNOWNNAME.
  HResult Invoke(std::u16string_view name, std::span<const Variant> args, Variant& result) override;

  // Waits until every task started so far has run and been released.
  void WaitForTasks() { pending_->WaitUntilNone(); }

 private:
  Model::ThreadParameterPtr MakeTask(bool queued, const Variant& callback, const Variant& command,
                                     const Variant& a1, const Variant& a2, const Variant& a3,
                                     const Variant& a4);

  ScriptHostBase& host_;
  std::shared_ptr<const CommandCallback> command_callback_;
  std::shared_ptr<PendingTasks> pending_ = std::make_shared<PendingTasks>();
};

}  // namespace Zerapet::UI
