#include "platform/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/file_descriptor.h"

namespace Zerapet::Platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct AddrInfoDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// One connection attempt that gives up at `deadline`.
bool ConnectsBefore(const addrinfo& address, steady_clock::time_point deadline) {
  const FileDescriptor socket_fd(socket(
      address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol));
  if (!socket_fd.ok()) return false;
  if (connect(socket_fd.get(), address.ai_addr, address.ai_addrlen) == 0) return true;
  if (errno != EINPROGRESS) return false;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{socket_fd.get(), POLLOUT, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(socket_fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
}

}  // namespace

bool CanConnectTcp(std::string_view host, std::uint16_t port, milliseconds limit) {
  const auto deadline = steady_clock::now() + limit;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* answers = nullptr;
  const std::string name(host.substr(0, host.find('\0')));
  if (name.empty() ||
      getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &answers) != 0) {
    return false;
  }
  const std::unique_ptr<addrinfo, AddrInfoDeleter> owned(answers);
  for (const addrinfo* answer = answers; answer != nullptr; answer = answer->ai_next) {
    if (ConnectsBefore(*answer, deadline)) return true;
  }
  return false;
}

}  // namespace Zerapet::Platform
