#include "tests/support/http_test_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "common/utf.h"
#include "tests/support/run_process.h"

extern char** environ;

namespace Zerapet::Testing {
namespace {

constexpr const char* kScript = VLM_HTTP_TEST_SERVER_SCRIPT;

bool RunOpenssl(const std::vector<std::string>& args) {
  return RunProcess("/usr/bin/openssl", args).exit_code == 0;
}

}  // namespace

bool MakeTestCertificates(const std::filesystem::path& folder, TestCertificates& made) {
  const auto file = [&folder](const char* name) { return (folder / name).string(); };
  made.ca_file = file("ca.pem");
  made.cert_file = file("server.pem");
  made.key_file = file("server.key");
  const std::string extensions = file("server.ext");
  {
    std::FILE* ext = std::fopen(extensions.c_str(), "w");
    if (ext == nullptr) return false;
    std::fputs("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n", ext);
    std::fclose(ext);
  }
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

HttpTestServer::HttpTestServer(const TestCertificates* certificates,
                               const std::filesystem::path& files)
    : tls_(certificates != nullptr) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<std::string> args = {"/usr/bin/python3", kScript};
  if (certificates != nullptr) {
    args.insert(args.end(), {"--cert", certificates->cert_file.string(), "--key",
                             certificates->key_file.string()});
  }
  if (!files.empty()) args.insert(args.end(), {"--files", files.string()});
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The server is no program of ours: keep the sanitizer preloads away.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string_view(*variable).starts_with("LD_PRELOAD=")) continue;
    variables.emplace_back(*variable);
  }
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(fds[0]);
    return;
  }
  std::string line;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  const int port = line.empty() ? 0 : std::atoi(line.c_str());
  port_ = port > 0 && port < 65536 ? static_cast<std::uint16_t>(port) : 0;
}

HttpTestServer::~HttpTestServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string HttpTestServer::base() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::u16string HttpTestServer::Url(std::string_view path) const {
  return Utf8ToUtf16(base() + std::string(path));
}

}  // namespace Zerapet::Testing
