// A thread's message loop: tasks posted from any thread run on the loop's
// thread, in order; a synchronous send waits until its task has run; a quit
// request ends Run(). Built on GLib's main contexts, so that the GTK window's
// main thread and a headless UI thread run the same kind of loop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace Zerapet::Platform {

class MessageLoop {
 public:
  // The loop of the calling thread, made on first use. On the process's
  // main thread it is GLib's default context, the one GTK runs.
  static MessageLoop& Current();

  virtual ~MessageLoop() = default;

  // Runs tasks until a quit request is taken; answers its exit code.
  virtual int Run() = 0;
  // Queues `task` to run on the loop's thread (PostMessage). Any thread.
  virtual void Post(std::function<void()> task) = 0;
  // Runs `task` on the loop's thread and waits until it has run
  // (SendMessage): at once when called on that thread. The loop's thread
  // runs sent tasks whenever it takes messages, also inside nested pumping
  // (message boxes, PumpUntil). Any thread.
  virtual void Send(const std::function<void()>& task) = 0;
  // Posts a quit request with an exit code (PostQuitMessage).
  virtual void PostQuit(int exit_code) = 0;
  // Takes and dispatches messages until `deadline`. Answers false, without
  // waiting longer, when a quit request was taken; the request then stays
  // pending so that the enclosing Run() still sees it.
  virtual bool PumpUntil(std::chrono::steady_clock::time_point deadline) = 0;
  // True on the loop's own thread.
  virtual bool BelongsToCurrentThread() const = 0;
};

}  // namespace Zerapet::Platform
