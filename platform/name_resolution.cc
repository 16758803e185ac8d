#include "platform/name_resolution.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Zerapet::Platform {
namespace {

// A DNS reply over UDP fits in 512 bytes and over TCP in 65535; start with
// room for most, and ask again with the size a longer reply announced.
constexpr std::size_t kFirstReplyBytes = 4096;
constexpr std::size_t kLargestReplyBytes = 65535;
constexpr std::uint16_t kARecordBytes = 4;

struct AddrInfoDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// The text up to its first null character, as a C string.
std::string CText(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

Ipv4Address AddressOf(const in_addr& address) {
  Ipv4Address bytes{};
  std::memcpy(bytes.data(), &address.s_addr, bytes.size());
  return bytes;
}

in_addr InAddrOf(const Ipv4Address& address) {
  in_addr result{};
  std::memcpy(&result.s_addr, address.data(), address.size());
  return result;
}

// A resolver state of this call only (res_ninit), closed when it goes.
class ResolverState {
 public:
  ResolverState() : ok_(res_ninit(&state_) == 0) {}
  ~ResolverState() {
    if (ok_) res_nclose(&state_);
  }
  ResolverState(const ResolverState&) = delete;
  ResolverState& operator=(const ResolverState&) = delete;

  bool ok() const { return ok_; }
  res_state get() { return &state_; }

 private:
  struct __res_state state_ {};
  bool ok_;
};

}  // namespace

std::string Ipv4Text(const Ipv4Address& address) {
  return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
         std::to_string(address[2]) + "." + std::to_string(address[3]);
}

std::optional<Ipv4Address> ParseIpv4Literal(std::string_view text) {
  in_addr parsed{};
  if (inet_aton(CText(text).c_str(), &parsed) == 0) return std::nullopt;
  // inet_addr cannot tell the broadcast address from a failure.
  if (parsed.s_addr == INADDR_NONE) return std::nullopt;
  return AddressOf(parsed);
}

std::vector<Ipv4Address> ResolveNameIpv4(std::string_view name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // One answer per address (not one per socket type). No AI_ADDRCONFIG: a
  // machine without an IPv4 address of its own still resolves names.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* answers = nullptr;
  if (getaddrinfo(CText(name).c_str(), nullptr, &hints, &answers) != 0) return {};
  const std::unique_ptr<addrinfo, AddrInfoDeleter> owned(answers);
  std::vector<Ipv4Address> addresses;
  for (const addrinfo* answer = answers; answer != nullptr; answer = answer->ai_next) {
    if (answer->ai_family != AF_INET || answer->ai_addr == nullptr ||
        answer->ai_addrlen < sizeof(sockaddr_in)) {
      continue;
    }
    sockaddr_in ipv4{};
    std::memcpy(&ipv4, answer->ai_addr, sizeof ipv4);
    addresses.push_back(AddressOf(ipv4.sin_addr));
  }
  return addresses;
}

bool HasReverseName(const Ipv4Address& address) {
  sockaddr_in ipv4{};
  ipv4.sin_family = AF_INET;
  ipv4.sin_addr = InAddrOf(address);
  char host[NI_MAXHOST] = {};
  return getnameinfo(reinterpret_cast<const sockaddr*>(&ipv4), sizeof ipv4, host, sizeof host,
                     nullptr, 0, NI_NAMEREQD) == 0;
}

std::optional<Ipv4Address> FirstARecordOf(std::span<const std::uint8_t> message) {
  if (message.size() > kLargestReplyBytes) return std::nullopt;
  ns_msg parsed{};
  if (ns_initparse(message.data(), static_cast<int>(message.size()), &parsed) != 0) {
    return std::nullopt;
  }
  if (ns_msg_getflag(parsed, ns_f_rcode) != ns_r_noerror) return std::nullopt;
  const int count = ns_msg_count(parsed, ns_s_an);
  for (int i = 0; i < count; ++i) {
    ns_rr record{};
    if (ns_parserr(&parsed, ns_s_an, i, &record) != 0) return std::nullopt;
    if (ns_rr_type(record) != ns_t_a || ns_rr_class(record) != ns_c_in ||
        ns_rr_rdlen(record) != kARecordBytes) {
      continue;  // a CNAME on the way, or another kind
    }
    Ipv4Address address{};
    std::memcpy(address.data(), ns_rr_rdata(record), address.size());
    return address;
  }
  return std::nullopt;
}

std::optional<Ipv4Address> QueryFirstARecord(std::string_view name) {
  ResolverState resolver;
  if (!resolver.ok()) return std::nullopt;
  const std::string query_name = CText(name);
  std::vector<std::uint8_t> reply(kFirstReplyBytes);
  for (;;) {
    const int length = res_nquery(resolver.get(), query_name.c_str(), ns_c_in, ns_t_a, reply.data(),
                                  static_cast<int>(reply.size()));
    if (length < 0) return std::nullopt;
    const auto received = static_cast<std::size_t>(length);
    // A reply longer than the buffer is cut: ask again with room for it.
    if (received > reply.size() && reply.size() < kLargestReplyBytes) {
      reply.resize(kLargestReplyBytes);
      continue;
    }
    return FirstARecordOf(std::span(reply).first(std::min(received, reply.size())));
  }
}

}  // namespace Zerapet::Platform
