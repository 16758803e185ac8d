// vlmctl probe [connected | resolve NAME | public [MS] | config [MS]]: the
// network probes, each with the time it took. Without a probe name:
// connected, then the public site and the configuration server with the
// limits the connection check gives them.
//
//   connected: yes flags: 0x00000002 (0 ms)
//   resolve bank.example: 10.0.0.1 10.0.0.2 (3 ms)
//   public site https://www.baidu.com/: 1 (212 ms)
//   configuration server https://...: 0 (1000 ms)
//
// A single probe exits with 0 when its answer is positive (connected, an
// address found, reachable) and 1 otherwise.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "common/utf.h"
#include "net/config_loader.h"
#include "probes/network_probes.h"
#include "tools/vlmctl/vlmctl_context.h"

namespace Zerapet::Vlmctl {
namespace {

constexpr int kNegative = 1;
constexpr int kUsageError = 2;
// The limits of the connection check: the public site first, then the
// configuration server.
constexpr std::uint32_t kPublicSiteLimitMs = 4000;
constexpr std::uint32_t kConfigServerLimitMs = 1000;

constexpr const char* kUsage =
    "usage: vlmctl probe [connected | resolve NAME | public [MS] | config [MS]]\n";

// Runs `probe` and prints " (N ms)" after what it printed.
template <typename Probe>
auto Timed(Context& context, Probe probe) {
  const auto start = std::chrono::steady_clock::now();
  auto answer = probe();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  context.out() << " (" << elapsed.count() << " ms)\n";
  return answer;
}

bool ParseLimit(const std::string& text, std::uint32_t& limit) {
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  limit = static_cast<std::uint32_t>(std::stoul(text));
  return true;
}

bool ProbeConnected(Context& context) {
  // The proxy flag comes from the environment root's Internet settings.
  static_cast<void>(context.Environment());
  return Timed(context, [&context] {
    std::uint32_t flags = 0;
    const bool connected = System::IsInternetConnected(&flags);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", flags);
    context.out() << "connected: " << (connected ? "yes" : "no") << " flags: " << hex;
    return connected;
  });
}

bool ProbeResolve(Context& context, const std::string& name) {
  return Timed(context, [&context, &name] {
    const std::vector<std::string> addresses = System::ResolveHostIPv4(name);
    context.out() << "resolve " << name << ":";
    for (const std::string& address : addresses) context.out() << " " << address;
    if (addresses.empty()) context.out() << " (none)";
    return !addresses.empty();
  });
}

bool ProbePublic(Context& context, std::uint32_t limit) {
  // The site's address is a setting in the environment root.
  static_cast<void>(context.Environment());
  context.out() << "public site " << Utf16ToUtf8(System::PublicSiteUrl()) << ":";
  return Timed(context, [&context, limit] {
    const std::int32_t reachable = System::ProbePublicSite(limit);
    context.out() << " " << reachable;
    return reachable == 1;
  });
}

bool ProbeConfig(Context& context, std::uint32_t limit) {
  context.out() << "configuration server " << Utf16ToUtf8(Network::kDefaultConfigUrl) << ":";
  return Timed(context, [&context, limit] {
    const std::int32_t reachable = System::ProbeConfigServer(limit);
    context.out() << " " << reachable;
    return reachable == 1;
  });
}

int ExitOf(bool positive) { return positive ? 0 : kNegative; }

}  // namespace

int RunProbeCommand(Context& context, Arguments args) {
  if (args.empty()) {
    if (ProbeConnected(context)) {
      ProbePublic(context, kPublicSiteLimitMs);
      ProbeConfig(context, kConfigServerLimitMs);
    }
    return 0;
  }
  const std::string& probe = args[0];
  std::uint32_t limit = 0;
  if (probe == "connected" && args.size() == 1) return ExitOf(ProbeConnected(context));
  if (probe == "resolve" && args.size() == 2) return ExitOf(ProbeResolve(context, args[1]));
  if (probe == "public" && args.size() <= 2) {
    if (args.size() == 1) return ExitOf(ProbePublic(context, kPublicSiteLimitMs));
    if (ParseLimit(args[1], limit)) return ExitOf(ProbePublic(context, limit));
  }
  if (probe == "config" && args.size() <= 2) {
    if (args.size() == 1) return ExitOf(ProbeConfig(context, kConfigServerLimitMs));
    if (ParseLimit(args[1], limit)) return ExitOf(ProbeConfig(context, limit));
  }
  context.err() << kUsage;
  return kUsageError;
}

}  // namespace Zerapet::Vlmctl
