// The process-wide queue of "asyncallc" tasks: one worker thread, started on
// demand and ended when it finds the queue empty, runs the tasks one after
// another in the order they were put.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "ui/thread_parameter.h"

namespace Zerapet::UI {

class AsyncCallQueue {
 public:
  // The process's queue, made empty on first use and kept until exit.
  static AsyncCallQueue& Instance();

  AsyncCallQueue() = default;
  // Waits for a worker that is still running its tasks.
  ~AsyncCallQueue();
  AsyncCallQueue(const AsyncCallQueue&) = delete;
  AsyncCallQueue& operator=(const AsyncCallQueue&) = delete;

  // Appends the task and starts a worker when none runs. Any thread.
  void Put(Model::ThreadParameterPtr task);
  // Waits until the queue is empty and no worker runs (shutdown, tests).
  void WaitIdle();
  // Drops the tasks not yet started (the program is ending); a running task
  // runs on to its end. Any thread.
  void DropWaiting();

 private:
  void WorkerLoop();

  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<Model::ThreadParameterPtr> tasks_;
  bool worker_running_ = false;
  // The last worker started; joined before the next one starts (it has
  // left its loop by then and takes the lock no more).
  std::thread worker_;
};

}  // namespace Zerapet::UI
