#include "tests/support/tinyproxy_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace Zerapet::Testing {
namespace {

constexpr const char* kTinyproxy = "/usr/bin/tinyproxy";
constexpr int kStartAttempts = 3;
constexpr auto kStartWait = std::chrono::seconds(10);

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A loopback port nothing listens on right now.
std::uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  std::uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool Accepts(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address = Loopback(port);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

TinyproxyServer::TinyproxyServer(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < kStartAttempts && port_ == 0; ++attempt) {
    if (!Start(folder)) Stop();
  }
}

TinyproxyServer::~TinyproxyServer() { Stop(); }

bool TinyproxyServer::Start(const std::filesystem::path& folder) {
  const std::uint16_t port = FreePort();
  if (port == 0) return false;
  log_ = folder / "tinyproxy.log";
  const std::filesystem::path config = folder / "tinyproxy.conf";
  std::ostringstream text;
  text << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nLogFile \"" << log_.string()
       << "\"\nLogLevel Connect\nMaxClients 20\nAllow 127.0.0.1\n";
  WriteFile(config, text.str());
  WriteFile(log_, "");

  std::vector<std::string> args = {kTinyproxy, "-d", "-c", config.string()};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // tinyproxy is no program of ours: keep the sanitizer preloads away.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string_view(*variable).starts_with("LD_PRELOAD=")) continue;
    variables.emplace_back(*variable);
  }
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  if (posix_spawn(&pid_, kTinyproxy, nullptr, nullptr, argv.data(), envp.data()) != 0) {
    pid_ = -1;
    return false;
  }
  const auto give_up = std::chrono::steady_clock::now() + kStartWait;
  while (std::chrono::steady_clock::now() < give_up) {
    if (Accepts(port)) {
      port_ = port;
      return true;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {  // it ended: the port was taken
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void TinyproxyServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

std::string TinyproxyServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

std::string TinyproxyServer::Log() const { return ReadFile(log_); }

bool TinyproxyServer::Saw(std::string_view text) const {
  std::istringstream lines(Log());
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("Request (file descriptor") != std::string::npos &&
        line.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace Zerapet::Testing
