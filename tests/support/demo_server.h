// The demonstration's configuration server (examples/demo/server.py) as the run command
// starts it: its standard input is a pipe of ours, its address the first line of its
// output. It makes its own CA in the TLS folder and ends when its input closes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace Zerapet::Testing {

class DemoServer {
 public:
  // Serves `demo_folder` (the folder of server.py, item.xml and installers/), sending
  // installers at `rate` bytes a second.
  DemoServer(const std::filesystem::path& demo_folder, const std::filesystem::path& tls_folder,
             const std::string& rate);
  ~DemoServer();
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  // "https://127.0.0.1:PORT/", empty when the server did not start.
  const std::string& address() const { return address_; }
  // The CA the server's certificate is signed with.
  std::filesystem::path ca_file() const { return tls_folder_ / "ca.pem"; }
  void CloseInput();
  // Whether the server ended on its own within a generous minute.
  bool WaitForExit();

 private:
  std::filesystem::path tls_folder_;
  pid_t pid_ = -1;
  int input_ = -1;
  std::string address_;
};

}  // namespace Zerapet::Testing
