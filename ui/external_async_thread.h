// One "asyncallc" or "asyncalld" call: runs the command with owned copies of
// its values, then hands the result to the page callback.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "common/variant.h"
#include "ui/script_host_base.h"
#include "ui/thread_parameter.h"

namespace Zerapet::UI {

// Runs a page command on `dialog` (ExecuteCommand's shape).
using CommandCallback =
    std::function<Variant(IBSDialog* dialog, const Variant& command, const Variant& a1,
                          const Variant& a2, const Variant& a3, const Variant& a4)>;

// Counts the tasks an external object has started and not yet released, so
// that its host can wait for them before it goes away.
class PendingTasks {
 public:
  void Add();
  void Done();
  void WaitUntilNone();

 private:
  std::mutex mutex_;
  std::condition_variable none_;
  std::size_t count_ = 0;
};

struct AsyncCallValues {
  Variant command;
  Variant a1;
  Variant a2;
  Variant a3;
  Variant a4;
};

class ExternalAsyncThread final : public Model::IThreadParameter {
 public:
  // `callback` counts only when it is a script object; `pending` (may be
  // null) is told when the task is released.
  ExternalAsyncThread(bool queued, ScriptHostBase* dialog,
                      std::shared_ptr<const CommandCallback> command_callback,
                      const Variant& callback, AsyncCallValues values,
                      std::shared_ptr<PendingTasks> pending);
  ~ExternalAsyncThread() override;

  bool queued() const { return queued_; }
  void Run() override;

 private:
  bool queued_;  // true: "asyncallc" (the queue), false: "asyncalld"
  ScriptHostBase* dialog_;
  ScriptObjectRef callback_;
  AsyncCallValues values_;
  std::shared_ptr<const CommandCallback> command_callback_;
  std::shared_ptr<PendingTasks> pending_;
};

// Starts the task on a new thread of its own, which runs and releases it.
void StartOnOwnThread(Model::ThreadParameterPtr task);

}  // namespace Zerapet::UI
