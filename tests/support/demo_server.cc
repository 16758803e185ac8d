#include "tests/support/demo_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

extern char** environ;

namespace Zerapet::Testing {

namespace fs = std::filesystem;

DemoServer::DemoServer(const fs::path& demo_folder, const fs::path& tls_folder,
                       const std::string& rate)
    : tls_folder_(tls_folder) {
  std::array<int, 2> input{-1, -1};
  std::array<int, 2> output{-1, -1};
  if (pipe(input.data()) != 0 || pipe(output.data()) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  const std::string script = (demo_folder / "server.py").string();
  const std::string tls = tls_folder.string();
  const std::string folder = demo_folder.string();
  std::vector<char*> argv{const_cast<char*>("python3"),
                          const_cast<char*>(script.c_str()),
                          const_cast<char*>("--rate"),
                          const_cast<char*>(rate.c_str()),
                          const_cast<char*>(tls.c_str()),
                          const_cast<char*>(folder.c_str()),
                          nullptr};
  const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  input_ = input[1];
  if (spawned != 0) {
    pid_ = -1;
    close(output[0]);
    return;
  }
  FILE* lines = fdopen(output[0], "r");
  std::array<char, 256> line{};
  if (lines != nullptr && std::fgets(line.data(), line.size(), lines) != nullptr) {
    address_ = line.data();
    if (!address_.empty() && address_.back() == '\n') address_.pop_back();
  }
  if (lines != nullptr) std::fclose(lines);
}

DemoServer::~DemoServer() {
  CloseInput();
  if (pid_ > 0 && !WaitForExit()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void DemoServer::CloseInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

bool DemoServer::WaitForExit() {
  for (int i = 0; i < 600 && pid_ > 0; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return pid_ <= 0;
}

}  // namespace Zerapet::Testing
