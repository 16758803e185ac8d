// The loopback HTTP(S) server of the agent's tests (http_test_server.py) in a
// child process, and a test CA made for it at run time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/run_process.h"

namespace Zerapet::Testing {

// A CA and a server certificate for IP 127.0.0.1 only (so "localhost" is
// another name), made with the openssl program in `folder`.
struct TestCertificates {
  std::filesystem::path ca_file;
  std::filesystem::path cert_file;
  std::filesystem::path key_file;
};
// False when the openssl program failed.
bool MakeTestCertificates(const std::filesystem::path& folder, TestCertificates& made);

class HttpTestServer {
 public:
  // Plain HTTP, or TLS with `certificates`; the files of `files` are served
  // under /files/.
  explicit HttpTestServer(const TestCertificates* certificates = nullptr,
                          const std::filesystem::path& files = {});
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  bool running() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", without a slash.
  std::string base() const;
  std::u16string Url(std::string_view path) const;

 private:
  BackgroundProcess process_;  // ended when the server object goes
  std::uint16_t port_ = 0;
  bool tls_ = false;
};

}  // namespace Zerapet::Testing
