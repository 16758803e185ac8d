#include "app/app_commands.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "app/command_table.h"
#include "platform/process_arguments.h"
#include "platform/self_process.h"
#include "platform/single_instance.h"
#include "ui/async_call_queue.h"

namespace Zerapet::App {
namespace {

constexpr int kQuitExitCode = 0;

// The process-wide state of the application's lifetime.
struct Lifetime {
  std::mutex mutex;
  std::unique_ptr<Platform::SingleInstanceLock> instance_lock;
  Platform::MessageLoop* application_loop = nullptr;
};

Lifetime& TheLifetime() {
  static Lifetime lifetime;
  return lifetime;
}

std::atomic<bool> running{true};

// The program is ending: commands still waiting in the queue are dropped
// (the running one finishes), and the loops end.
void EndRunning() {
  UI::AsyncCallQueue::Instance().DropWaiting();
  Platform::MessageLoop& current = Platform::MessageLoop::Current();
  current.PostQuit(kQuitExitCode);
  running.store(false);
  Platform::MessageLoop* application_loop = nullptr;
  {
    std::lock_guard lock(TheLifetime().mutex);
    application_loop = TheLifetime().application_loop;
  }
  // The quit request went to this thread's loop; the application's loop
  // learns of the cleared flag from the next task it runs: this one.
  if (application_loop != nullptr && application_loop != &current) {
    application_loop->Post([application_loop] {
      if (!IsRunning()) application_loop->PostQuit(kQuitExitCode);
    });
  }
}

}  // namespace

InstanceCheck AcquireSingleInstance(std::string* error) {
  std::lock_guard lock(TheLifetime().mutex);
  if (TheLifetime().instance_lock) return InstanceCheck::kFirst;
  switch (Platform::SingleInstanceLock::TryAcquire(kSingleInstanceName, TheLifetime().instance_lock,
                                                   error)) {
    case Platform::LockOutcome::kAcquired:
      return InstanceCheck::kFirst;
    case Platform::LockOutcome::kHeld:
      return InstanceCheck::kRunning;
    case Platform::LockOutcome::kFailed:
      break;
  }
  return InstanceCheck::kFailed;
}

void ReleaseSingleInstance() {
  std::lock_guard lock(TheLifetime().mutex);
  TheLifetime().instance_lock.reset();
}

bool HoldsSingleInstance() {
  std::lock_guard lock(TheLifetime().mutex);
  return TheLifetime().instance_lock != nullptr;
}

std::optional<std::string> SetAppPathVariable() {
  const auto executable = Platform::OwnExecutablePath();
  if (!executable) return std::nullopt;
  std::string folder = Platform::ExecutableFolder(*executable);
  Platform::SetProcessVariable("AppPath", folder);
  return folder;
}

void SetApplicationLoop(Platform::MessageLoop* loop) {
  std::lock_guard lock(TheLifetime().mutex);
  TheLifetime().application_loop = loop;
}

bool IsRunning() { return running.load(); }

// The single-instance lock stays held until the process ends, so that no
// second instance starts beside one that is still finishing a command.
void QuitApplication() { EndRunning(); }

// The new instance runs on the same environment root (--root) with the same
// page arguments.
void RestartApplication() {
  ReleaseSingleInstance();
  if (const auto executable = Platform::OwnExecutablePath()) {
    Platform::StartDetached(*executable, Platform::RestartArguments());
  }
  EndRunning();
}

// The loop runs until a quit request. A quit on another thread clears the
// flag and posts a task to this loop; that task, the loop's next message,
// finds the flag cleared and ends the loop.
int RunApplicationLoop(Platform::MessageLoop& loop) {
  if (!IsRunning()) return kQuitExitCode;
  return loop.Run();
}

}  // namespace Zerapet::App
