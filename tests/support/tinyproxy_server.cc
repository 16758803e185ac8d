#include "tests/support/tinyproxy_server.h"

#include <chrono>
#include <sstream>
#include <vector>

#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

constexpr const char* kTinyproxy = "/usr/bin/tinyproxy";
constexpr int kStartAttempts = 3;
constexpr auto kStartWait = std::chrono::seconds(10);

}  // namespace

TinyproxyServer::TinyproxyServer(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < kStartAttempts && port_ == 0; ++attempt) {
    if (!Start(folder)) process_.reset();
  }
}

bool TinyproxyServer::Start(const std::filesystem::path& folder) {
  const std::uint16_t port = FreeLoopbackPort();
  if (port == 0) return false;
  log_ = folder / "tinyproxy.log";
  const std::filesystem::path config = folder / "tinyproxy.conf";
  std::ostringstream text;
  text << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nLogFile \"" << log_.string()
       << "\"\nLogLevel Connect\nMaxClients 20\nAllow 127.0.0.1\n";
  WriteFile(config, text.str());
  WriteFile(log_, "");

  // -d: in the foreground, so that the process started is the proxy.
  process_.emplace(std::vector<std::string>{kTinyproxy, "-d", "-c", config.string()});
  // An end before it accepts connections: the port was taken meanwhile.
  if (!process_->WaitForPort(port, kStartWait)) return false;
  port_ = port;
  return true;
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
