#include "ui/external_async_thread.h"

#include <system_error>
#include <thread>
#include <utility>

namespace Zerapet::UI {

void PendingTasks::Add() {
  std::lock_guard lock(mutex_);
  ++count_;
}

void PendingTasks::Done() {
  std::lock_guard lock(mutex_);
  --count_;
  // Notified under the lock: the waiter may destroy its reference as soon
  // as it sees zero, and the task's own reference keeps this alive.
  if (count_ == 0) none_.notify_all();
}

void PendingTasks::WaitUntilNone() {
  std::unique_lock lock(mutex_);
  none_.wait(lock, [this] { return count_ == 0; });
}

ExternalAsyncThread::ExternalAsyncThread(bool queued, ScriptHostBase* dialog,
                                         std::shared_ptr<const CommandCallback> command_callback,
                                         const Variant& callback, AsyncCallValues values,
                                         std::shared_ptr<PendingTasks> pending)
    : queued_(queued),
      dialog_(dialog),
      callback_(callback.is(VariantType::kDispatch) ? callback.dispatch() : nullptr),
      values_(std::move(values)),
      command_callback_(std::move(command_callback)),
      pending_(std::move(pending)) {
  if (pending_) pending_->Add();
}

ExternalAsyncThread::~ExternalAsyncThread() {
  callback_.reset();
  values_ = {};
  if (pending_) pending_->Done();
}

void ExternalAsyncThread::Run() {
  Variant result;
  if (command_callback_ && *command_callback_) {
    result = (*command_callback_)(dialog_, values_.command, values_.a1, values_.a2, values_.a3,
                                  values_.a4);
  }
  if (callback_ && dialog_ != nullptr) dialog_->InvokeCallback(callback_, result);
}

void StartOnOwnThread(Model::ThreadParameterPtr task) {
  if (!task) return;
  auto* raw = task.release();
  try {
    std::thread([raw] {
      Model::ThreadParameterPtr owned(raw);
      owned->Run();
    }).detach();
  } catch (const std::system_error&) {
    // No thread could be made: the task is dropped, as a failed thread
    // start drops it.
    Model::ThreadParameterPtr dropped(raw);
  }
}

}  // namespace Zerapet::UI
