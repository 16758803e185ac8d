// Debian's tinyproxy as a real HTTP proxy on a loopback port, with its own
// configuration file and log in a folder of the test. The log tells which
// requests went through it ("GET http://..." and "CONNECT host:port").
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/run_process.h"

namespace Zerapet::Testing {

class TinyproxyServer {
 public:
  // Starts tinyproxy with its files in `folder` and waits until it accepts
  // connections.
  explicit TinyproxyServer(const std::filesystem::path& folder);
  TinyproxyServer(const TinyproxyServer&) = delete;
  TinyproxyServer& operator=(const TinyproxyServer&) = delete;

  bool running() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  // "127.0.0.1:PORT", as ProxyServer names a proxy.
  std::string address() const;

  // Whether the proxy logged a request whose request line holds `text`,
  // e.g. "GET http://127.0.0.1:8000/echo/a " or "CONNECT 127.0.0.1:8443 ".
  bool Saw(std::string_view text) const;
  std::string Log() const;

 private:
  bool Start(const std::filesystem::path& folder);

  std::optional<BackgroundProcess> process_;  // ended when the proxy object goes
  std::uint16_t port_ = 0;
  std::filesystem::path log_;
};

}  // namespace Zerapet::Testing
