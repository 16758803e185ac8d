#include "ui/recording_callback.h"

#include "ui/script_errors.h"

namespace Zerapet::UI {

std::shared_ptr<RecordingCallback> RecordingCallback::Make(
    std::function<void(const Variant&)> on_call) {
  return std::shared_ptr<RecordingCallback>(new RecordingCallback(std::move(on_call)));
}

HResult RecordingCallback::Invoke(std::u16string_view name, std::span<const Variant> args,
                                  Variant& result) {
  if (name != u"call") return kDispUnknownName;
  Call call;
  call.thread = std::this_thread::get_id();
  call.this_was_self = !args.empty() && args[0].dispatch().get() == this;
  if (args.size() > 1) call.result = args[1];
  const Variant value = call.result;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  arrived_.notify_all();
  if (on_call_) on_call_(value);
  result = Variant();
  return hresult::kOk;
}

std::vector<RecordingCallback::Call> RecordingCallback::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void RecordingCallback::WaitForCalls(std::size_t count) const {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [&] { return calls_.size() >= count; });
}

}  // namespace Zerapet::UI
