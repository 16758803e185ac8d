/*
 * Runs the Python test server as a child process and builds URLs for it, and makes a CA and a
 * server certificate with openssl. For TLS the certificates must exist before the server is
 * constructed, because their paths go on its command line. The port comes from the child's first
 * output line; port 0 marks a failed start, which is what running() tests.
 */
#include "tests/support/http_test_server.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/utf.h"
#include "tests/support/run_process.h"

namespace Zerapet::Testing {
namespace {

constexpr const char* kScript = VLM_HTTP_TEST_SERVER_SCRIPT;

bool RunOpenssl(const std::vector<std::string>& args) {
  return RunProcess("/usr/bin/openssl", args).exit_code == 0;
}

}  // namespace

// The paths in `made` are set before openssl runs, so they are filled in even when the result is
// false and the files may be missing.
bool MakeTestCertificates(const std::filesystem::path& folder, TestCertificates& made) {
  const auto file = [&folder](const char* name) { return (folder / name).string(); };
  made.ca_file = file("ca.pem");
  made.cert_file = file("server.pem");
  made.key_file = file("server.key");
  const std::string extensions = file("server.ext");
  {
    // Clients match an IP address against subjectAltName, not the common name, so the signing step
    // needs this file.
    std::FILE* ext = std::fopen(extensions.c_str(), "w");
    if (ext == nullptr) return false;
    std::fputs("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n", ext);
    std::fclose(ext);
  }
  // The order matters: the CA, then the server's key and request, then the signature that needs
  // both. The first failure ends the chain. -nodes leaves the keys unencrypted, so no passphrase
  // prompt can block the run.
  return RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                     "-nodes", "-keyout", file("ca.key"), "-out", made.ca_file, "-days", "2",
                     "-subj", "/CN=Velmora Test CA"}) &&
         RunOpenssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                     "-keyout", made.key_file, "-out", file("server.csr"), "-subj",
                     "/CN=127.0.0.1"}) &&
         RunOpenssl({"x509", "-req", "-in", file("server.csr"), "-CA", made.ca_file, "-CAkey",
                     file("ca.key"), "-CAcreateserial", "-out", made.cert_file, "-days", "2",
                     "-extfile", extensions});
}

namespace {

// Null `certificates` means plain HTTP, and an empty `files` leaves out --files.
std::vector<std::string> ServerArguments(const TestCertificates* certificates,
                                         const std::filesystem::path& files) {
  std::vector<std::string> args = {"/usr/bin/python3", kScript};
  if (certificates != nullptr) {
    args.insert(args.end(), {"--cert", certificates->cert_file.string(), "--key",
                             certificates->key_file.string()});
  }
  if (!files.empty()) args.insert(args.end(), {"--files", files.string()});
  return args;
}

}  // namespace

// The server prints its port on its first line once it listens.
HttpTestServer::HttpTestServer(const TestCertificates* certificates,
                               const std::filesystem::path& files)
    : process_(ServerArguments(certificates, files), true), tls_(certificates != nullptr) {
  const std::string line = process_.FirstLine();
  const int port = line.empty() ? 0 : std::atoi(line.c_str());
  // The range check comes before the narrowing cast, which would turn 70000 into 4464; text
  // without a number gives 0 from atoi.
  port_ = port > 0 && port < 65536 ? static_cast<std::uint16_t>(port) : 0;
}

std::string HttpTestServer::base() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::u16string HttpTestServer::Url(std::string_view path) const {
  // The path is appended unchanged, so it needs its own leading slash and any escaping.
  return Utf8ToUtf16(base() + std::string(path));
}

}  // namespace Zerapet::Testing
