// A one-shot timer on the message loop of the thread that made it: the
// callback runs on that loop once the delay has passed (SetTimer with a
// single expiry).
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace Zerapet::Platform {

class LoopTimer {
 public:
  // The timer belongs to the calling thread's loop (platform/message_loop.h);
  // every member must be called on that thread.
  explicit LoopTimer(std::function<void()> callback);
  ~LoopTimer();
  LoopTimer(const LoopTimer&) = delete;
  LoopTimer& operator=(const LoopTimer&) = delete;

  // Arms the timer to fire once after `delay`; an armed timer keeps its
  // earlier expiry.
  void Start(std::chrono::milliseconds delay);
  // Disarms the timer; nothing runs.
  void Stop();
  bool armed() const { return source_ != nullptr; }

 private:
  static int OnExpiry(void* data);

  std::function<void()> callback_;
  void* context_;  // GMainContext of the creating thread
  void* source_ = nullptr;
};

}  // namespace Zerapet::Platform
