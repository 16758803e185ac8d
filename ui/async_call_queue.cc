#include "ui/async_call_queue.h"

#include <utility>

namespace Zerapet::UI {

AsyncCallQueue& AsyncCallQueue::Instance() {
  static AsyncCallQueue queue;
  return queue;
}

namespace {
// The queue is made during static set-up, before any other code of the
// program can put a task on it.
[[maybe_unused]] const AsyncCallQueue& kQueueMadeAtStartUp = AsyncCallQueue::Instance();
}  // namespace

AsyncCallQueue::~AsyncCallQueue() { WaitIdle(); }

void AsyncCallQueue::Put(Model::ThreadParameterPtr task) {
  if (!task) return;
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  if (worker_running_) return;
  if (worker_.joinable()) worker_.join();
  worker_running_ = true;
  worker_ = std::thread(&AsyncCallQueue::WorkerLoop, this);
}

void AsyncCallQueue::WorkerLoop() {
  // The worker's thread has no COM apartment to enter here; commands that
  // need per-thread set-up do it themselves.
  for (;;) {
    Model::ThreadParameterPtr task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) {
        // Leaving in the same locked step as the emptiness test: a task put
        // after this moment starts a new worker.
        worker_running_ = false;
        idle_.notify_all();
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task->Run();
    task.reset();  // release
  }
}

void AsyncCallQueue::DropWaiting() {
  std::deque<Model::ThreadParameterPtr> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(tasks_);
  }
  // Released outside the lock: a task's release may reach other threads.
}

void AsyncCallQueue::WaitIdle() {
  std::thread finished;
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !worker_running_ && tasks_.empty(); });
    finished = std::move(worker_);
  }
  if (finished.joinable()) finished.join();
}

}  // namespace Zerapet::UI
