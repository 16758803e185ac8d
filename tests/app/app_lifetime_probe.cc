// A program for the application-lifetime tests: each mode runs one way of
// ending (or restarting) in a process of its own and prints what it saw.
//   app_lifetime_probe quit-on-ui | quit-on-worker | quit-with-queue | app-path
//                      | instance
//   app_lifetime_probe            (no arguments) the restart scenario, see
//                                  RunRestart; REPORT names its report file
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "app/app_commands.h"
#include "platform/message_loop.h"
#include "ui/async_call_queue.h"

namespace {

using Zerapet::App::InstanceCheck;
using Zerapet::Platform::MessageLoop;

const char* CheckName(InstanceCheck check) {
  switch (check) {
    case InstanceCheck::kFirst:
      return "first";
    case InstanceCheck::kRunning:
      return "running";
    case InstanceCheck::kFailed:
      break;
  }
  return "failed";
}

// Quits from a task on the UI loop, or from a worker thread while the UI
// loop waits for messages; prints the loop's exit code and the state after.
int RunQuit(bool on_worker) {
  std::cout << "instance=" << CheckName(Zerapet::App::AcquireSingleInstance()) << "\n";
  MessageLoop& loop = MessageLoop::Current();
  Zerapet::App::SetApplicationLoop(&loop);
  std::thread worker;
  if (on_worker) {
    worker = std::thread([] { Zerapet::App::QuitApplication(); });
  } else {
    loop.Post([] { Zerapet::App::QuitApplication(); });
  }
  const int exit_code = Zerapet::App::RunApplicationLoop(loop);
  if (worker.joinable()) worker.join();
  std::cout << "exit=" << exit_code << " running=" << Zerapet::App::IsRunning()
            << " holds=" << Zerapet::App::HoldsSingleInstance() << "\n";
  return 0;
}

class FunctionTask final : public Zerapet::Model::IThreadParameter {
 public:
  explicit FunctionTask(std::function<void()> work) : work_(std::move(work)) {}
  void Run() override { work_(); }

 private:
  std::function<void()> work_;
};

// Quits on the UI loop while a queued command runs and another waits
// behind it; prints what ran and the state after.
int RunQuitWithQueue() {
  std::cout << "instance=" << CheckName(Zerapet::App::AcquireSingleInstance()) << "\n";
  MessageLoop& loop = MessageLoop::Current();
  Zerapet::App::SetApplicationLoop(&loop);
  std::mutex mutex;
  std::string ran;
  const auto record = [&](const char* what) {
    std::lock_guard lock(mutex);
    ran += what;
    ran += "\n";
  };
  auto& queue = Zerapet::UI::AsyncCallQueue::Instance();
  queue.Put(Zerapet::Model::ThreadParameterPtr(new FunctionTask([&] {
    record("running:started");
    loop.Post([] { Zerapet::App::QuitApplication(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Zerapet::App::IsRunning() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    record("running:ended");
  })));
  queue.Put(Zerapet::Model::ThreadParameterPtr(new FunctionTask([&] { record("queued:ran"); })));
  const int exit_code = Zerapet::App::RunApplicationLoop(loop);
  queue.WaitIdle();
  std::cout << ran << "exit=" << exit_code << " running=" << Zerapet::App::IsRunning()
            << " holds=" << Zerapet::App::HoldsSingleInstance() << "\n";
  return 0;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// With no report file yet, this is the first instance: it takes the lock,
// restarts and waits (at most 20 s) for the new instance's report line. The
// new instance (the report file exists) records whether it got the lock and
// how many arguments it was given.
int RunRestart() {
  const char* report_name = std::getenv("REPORT");
  if (report_name == nullptr) return 2;
  const std::filesystem::path report = report_name;
  if (std::filesystem::exists(report)) {
    std::ofstream(report, std::ios::app)
        << "new:" << CheckName(Zerapet::App::AcquireSingleInstance()) << "\n";
    return 0;
  }
  std::ofstream(report) << "old:" << CheckName(Zerapet::App::AcquireSingleInstance()) << "\n";
  Zerapet::App::RestartApplication();
  const int exit_code = Zerapet::App::RunApplicationLoop(MessageLoop::Current());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ReadAll(report).find("new:") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::cout << ReadAll(report) << "exit=" << exit_code << " running=" << Zerapet::App::IsRunning()
            << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return RunRestart();
  const std::string mode = argv[1];
  if (mode == "quit-on-ui") return RunQuit(false);
  if (mode == "quit-on-worker") return RunQuit(true);
  if (mode == "quit-with-queue") return RunQuitWithQueue();
  if (mode == "instance") {
    std::cout << CheckName(Zerapet::App::AcquireSingleInstance()) << "\n";
    return 0;
  }
  if (mode == "app-path") {
    const auto value = Zerapet::App::SetAppPathVariable();
    const char* seen = std::getenv("AppPath");
    std::cout << value.value_or("(none)") << "\n" << (seen != nullptr ? seen : "(unset)") << "\n";
    return 0;
  }
  return 2;
}
