// A script callback for tests and vlmctl: its "call" records the result it
// was given and the thread it ran on, and wakes anyone waiting for calls.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "common/variant.h"

namespace Zerapet::UI {

class RecordingCallback final : public IScriptObject,
                                public std::enable_shared_from_this<RecordingCallback> {
 public:
  struct Call {
    Variant result;
    std::thread::id thread;
    bool this_was_self = false;  // the first argument was the callback itself
  };

  // `on_call` (optional) runs inside each call, after it is recorded.
  static std::shared_ptr<RecordingCallback> Make(std::function<void(const Variant&)> on_call = {});

  // "call" (this, result): records; any other name is unknown.
  HResult Invoke(std::u16string_view name, std::span<const Variant> args, Variant& result) override;

  std::vector<Call> calls() const;
  // Waits until at least `count` calls have arrived.
  void WaitForCalls(std::size_t count) const;
  // The callback as the page passes it.
  Variant AsVariant() { return Variant::Dispatch(shared_from_this()); }

 private:
  explicit RecordingCallback(std::function<void(const Variant&)> on_call)
      : on_call_(std::move(on_call)) {}

  std::function<void(const Variant&)> on_call_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Call> calls_;
};

}  // namespace Zerapet::UI
