// The unit of background work run by the asynchronous call queue and by
// threads of their own.
#pragma once

#include <memory>

namespace Zerapet::Model {

class IThreadParameter {
 public:
  virtual ~IThreadParameter() = default;
  // Does the work, on the thread that took the task.
  virtual void Run() = 0;
  // Destroys the task; called once, after Run.
  virtual void Release() { delete this; }
};

struct ThreadParameterReleaser {
  void operator()(IThreadParameter* task) const { task->Release(); }
};

// A task owned until it is released.
using ThreadParameterPtr = std::unique_ptr<IThreadParameter, ThreadParameterReleaser>;

}  // namespace Zerapet::Model
