#include "platform/network_connection.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace Zerapet::Platform {
namespace {

constexpr const char* kIpv4RoutesFile = "/proc/net/route";
constexpr const char* kIpv6RoutesFile = "/proc/net/ipv6_route";

// Route flags of the kernel's tables (RTF_UP, RTF_REJECT).
constexpr std::uint32_t kRouteUp = 0x0001;
constexpr std::uint32_t kRouteReject = 0x0200;

constexpr std::string_view kAnyIpv4 = "00000000";
constexpr std::string_view kAnyIpv6 = "00000000000000000000000000000000";

struct IfAddrsDeleter {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

std::vector<std::string> Fields(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> fields;
  for (std::string field; stream >> field;) fields.push_back(std::move(field));
  return fields;
}

// A hexadecimal field; nothing when it is not one.
bool ParseHex(const std::string& text, std::uint32_t& value) {
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (const char c : text) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value << 4 | digit;
  }
  return true;
}

std::string ReadProcFile(const char* path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

std::set<std::string> DefaultRouteInterfacesIpv4(std::string_view proc_net_route) {
  // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
  std::set<std::string> interfaces;
  std::istringstream lines{std::string(proc_net_route)};
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    const std::vector<std::string> fields = Fields(line);
    std::uint32_t flags = 0;
    if (fields.size() < 8 || !ParseHex(fields[3], flags)) continue;
    if (fields[1] == kAnyIpv4 && fields[7] == kAnyIpv4 && (flags & kRouteUp) != 0 &&
        (flags & kRouteReject) == 0) {
      interfaces.insert(fields[0]);
    }
  }
  return interfaces;
}

std::set<std::string> DefaultRouteInterfacesIpv6(std::string_view proc_net_ipv6_route) {
  // destination prefix-length source source-length next-hop metric refcount
  // use flags interface (no heading)
  std::set<std::string> interfaces;
  std::istringstream lines{std::string(proc_net_ipv6_route)};
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> fields = Fields(line);
    std::uint32_t flags = 0;
    if (fields.size() < 10 || !ParseHex(fields[8], flags)) continue;
    if (fields[0] == kAnyIpv6 && fields[1] == "00" && (flags & kRouteUp) != 0 &&
        (flags & kRouteReject) == 0) {
      interfaces.insert(fields[9]);
    }
  }
  return interfaces;
}

bool HasRoutedAdapter() {
  std::set<std::string> routed = DefaultRouteInterfacesIpv4(ReadProcFile(kIpv4RoutesFile));
  routed.merge(DefaultRouteInterfacesIpv6(ReadProcFile(kIpv6RoutesFile)));
  if (routed.empty()) return false;

  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return false;
  const std::unique_ptr<ifaddrs, IfAddrsDeleter> owned(interfaces);
  constexpr unsigned kWorking = IFF_UP | IFF_RUNNING;
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr || entry->ifa_addr == nullptr) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0 || (entry->ifa_flags & kWorking) != kWorking) {
      continue;
    }
    if (routed.contains(entry->ifa_name)) return true;
  }
  return false;
}

}  // namespace Zerapet::Platform
