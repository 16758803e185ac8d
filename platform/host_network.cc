#include "platform/host_network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace Zerapet::Platform {
namespace {

// The host name buffer Windows callers use; a longer name fails.
constexpr std::size_t kHostNameBufferSize = 155;
constexpr std::size_t kInitialPasswdBufferSize = 1024;
constexpr std::size_t kMaximumPasswdBufferSize = 1 << 20;

struct AddrInfoDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
struct IfAddrsDeleter {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

std::string Ipv4Text(const sockaddr* address) {
  if (address == nullptr || address->sa_family != AF_INET) return {};
  sockaddr_in ipv4{};
  std::memcpy(&ipv4, address, sizeof ipv4);
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text) == nullptr) return {};
  return text;
}

bool IsLoopback(const sockaddr* address) {
  if (address == nullptr || address->sa_family != AF_INET) return false;
  sockaddr_in ipv4{};
  std::memcpy(&ipv4, address, sizeof ipv4);
  return (ntohl(ipv4.sin_addr.s_addr) >> 24) == 127;  // 127.0.0.0/8
}

bool IsAdapterAddress(const ifaddrs* entry) {
  return entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET &&
         entry->ifa_name != nullptr && (entry->ifa_flags & IFF_LOOPBACK) == 0;
}

// The first IPv4 address of the first interface that is not a loopback
// one: what Windows, whose adapter list holds no loopback interface,
// resolves its own name to first.
std::string FirstAdapterIpv4Address() {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return {};
  const std::unique_ptr<ifaddrs, IfAddrsDeleter> owned(interfaces);
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    if (IsAdapterAddress(entry)) return Ipv4Text(entry->ifa_addr);
  }
  return {};
}

}  // namespace

std::string CurrentUserName() {
  std::vector<char> buffer(kInitialPasswdBufferSize);
  while (buffer.size() <= kMaximumPasswdBufferSize) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_name == nullptr) return {};
    return found->pw_name;
  }
  return {};
}

std::string HostIpv4Address() {
  char host_name[kHostNameBufferSize] = {};
  if (gethostname(host_name, sizeof host_name) != 0) return {};
  host_name[kHostNameBufferSize - 1] = '\0';

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* answers = nullptr;
  if (getaddrinfo(host_name, nullptr, &hints, &answers) != 0 || answers == nullptr) return {};
  const std::unique_ptr<addrinfo, AddrInfoDeleter> owned(answers);
  // Windows never resolves its own name to loopback; a Linux host often
  // maps it to 127.0.1.1. Then the first adapter's address is the answer,
  // and the loopback one only when there is no adapter at all.
  if (IsLoopback(answers->ai_addr)) {
    if (std::string adapter = FirstAdapterIpv4Address(); !adapter.empty()) return adapter;
  }
  return Ipv4Text(answers->ai_addr);
}

std::string Ipv4NetmaskOf(std::string_view address) {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return {};
  const std::unique_ptr<ifaddrs, IfAddrsDeleter> owned(interfaces);

  std::string netmask;
  // Only an interface's first IPv4 address counts, as an adapter list
  // reports it.
  std::set<std::string> seen;
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    // Windows' adapter list holds no loopback interface.
    if (!IsAdapterAddress(entry) || !seen.insert(entry->ifa_name).second) continue;
    if (Ipv4Text(entry->ifa_addr) == address) netmask = Ipv4Text(entry->ifa_netmask);
  }
  return netmask;
}

}  // namespace Zerapet::Platform
